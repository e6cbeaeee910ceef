// Writes the fuzz seeds of the movie open: small files of the container
// builder, valid and malformed. Run: make_movie_seeds <folder>.
#include <cstdio>
#include <string>

#include "container_builder.h"
#include "temp_dir.h"

using vexatest::ContainerBuilder;

// Builds six seed files with the container builder and writes them into the folder given as the
// first argument: a plain movie, one with two sound tracks and alpha planes, one with a longer
// index, one with the other magic, one with a bad index and one cut short. Each malformed seed
// starts from the plain build. It returns 2 without a folder, and 1 unless all six were written.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  int made = 0;
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    // Each successful write adds one to the count checked at the end.
    made += vexatest::WriteFileBytes(dir + "/" + name, bytes.data(), bytes.size());
  };
  ContainerBuilder plain;
  plain.width = 16, plain.height = 16;
  // Frame sizes are 40, 52, 64, 76 and 88, and only the first is marked as a key frame.
  for (int i = 0; i < 5; ++i) plain.AddFrame(40 + 12 * i, i == 0);
  write("plain.vxa", plain.Build());

  ContainerBuilder sound;
  sound.width = 24, sound.height = 8;
  sound.headerFlags = 0x100000 | 0x40000000;
  sound.tracks = {{400, 0xC0000000 | 22050, 1}, {400, 0x10000000 | 11025, 2}};
  for (int i = 0; i < 4; ++i) {
    auto& f = sound.AddFrame(0);
    vexatest::AppendAudioPacket(f.bytes, 300, std::vector<uint8_t>(10 + i, 0x33));
    // Odd frames carry an empty second packet and even frames a 6-byte one, so both packet kinds
    // appear.
    if (i % 2)
      vexatest::AppendEmptyPacket(f.bytes);
    else
      vexatest::AppendAudioPacket(f.bytes, 100, std::vector<uint8_t>(6, 0x44));
    const std::vector<uint8_t> alpha(8, 1), y(24, 2), c(8, 3);
    vexatest::AppendPlaneData(f.bytes, &alpha, y, c, c);
  }
  write("sound_alpha.vxa", sound.Build());

  ContainerBuilder growing = plain;
  // An index length of 12 for five frames leaves room for frames not yet written.
  growing.indexLength = 12;
  write("growing.vxa", growing.Build());

  ContainerBuilder old = plain;
  old.magic = 0x68415856;  // "VXAh"
  old.headerFlags = 0x20000;
  write("old_gray.vxa", old.Build());

  auto bad = plain.Build();
  // Copying the word at index+4 into index+8 makes two index words equal.
  vexatest::PutWord(bad, plain.IndexOffset() + 8, vexatest::GetWord(bad, plain.IndexOffset() + 4));
  write("bad_index.vxa", bad);
  auto cut = plain.Build();
  // Dropping the last 30 bytes cuts off the end of the final frame.
  cut.resize(cut.size() - 30);
  write("cut.vxa", cut);
  std::printf("%d seeds\n", made);
  return made == 6 ? 0 : 1;
}
