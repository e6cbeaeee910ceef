// Writes the seeds of the flic, rla and avi_riff fuzz targets with our own
// writers (run by hand: make_format_seeds <fuzz/seeds folder>).
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "avi_clip.h"
#include "avi_writer.h"
#include "media/flic/flic.h"
#include "media/rla/rla.h"
#include "rla_writer.h"
#include "temp_dir.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string root = argv[1];
  // Flic: a small clip with a moving picture and a palette change, at two sizes.
  for (auto [w, h, n] : {std::tuple<uint32_t, uint32_t, const char*>{16, 9, "small.flc"},
                         {320, 200, "classic.flc"}}) {
    QELOFlic* f = QELOFlicCreate((root + "/flic/" + n).c_str(), w, h, -3336);
    if (!f) return 1;
    std::vector<uint8_t> pixels(w * h), palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 5);
    for (uint32_t frame = 0; frame < 4; ++frame) {
      for (uint32_t i = 0; i < w * h; ++i)
        pixels[i] = static_cast<uint8_t>((i % w + frame * 3) / 4 + i / w);
      if (frame == 2) palette[30] ^= 0xFF;
      QELOFlicPutNext(f, pixels.data(), palette.data());
    }
    QELOFlicClose(f);
  }
  // RLA: plain, and RPF files with depth and coordinates, and with normals.
  for (const char* program : {"plain", "(ZU)", "(N)"}) {
    vexatest::RlaImage im;
    im.width = 7;
    im.height = 5;
    im.matte = program[0] == '(';
    im.program = program;
    im.colour = [](uint32_t x, uint32_t y, int c) {
      return static_cast<uint8_t>(x * 9 + y * 3 + c);
    };
    const uint32_t bits = RlaParseChannels(program);
    im.auxiliary = [bits](uint32_t y) {
      std::vector<std::vector<uint8_t>> ch;
      const uint32_t n = (bits & 1 ? 4 : 0) + (bits & 8 ? 8 : 0) + (bits & 16 ? 4 : 0);
      for (uint32_t k = 0; k < n; ++k)
        ch.push_back(std::vector<uint8_t>(7, static_cast<uint8_t>(0x40 + k + y)));
      return ch;
    };
    const std::vector<uint8_t> file = vexatest::BuildRla(im);
    const std::string name =
        root + "/rla/" + (program[0] == '(' ? std::string(program + 1, 1) : "plain") + ".rla";
    if (!vexatest::WriteFileBytes(name, file.data(), file.size())) return 1;
  }
  // AVI: 8-bit with palette changes and sound, and 24-bit.
  vexa::avi::AviSelectBackend(vexa::avi::AviRiffBackend());
  if (!vexatest::WriteAviClip(root + "/avi_riff/p8.avi", vexatest::MakeAviClip(6, 4, 8, 5, 8000))
           .empty())
    return 1;
  if (!vexatest::WriteAviClip(root + "/avi_riff/rgb24.avi", vexatest::MakeAviClip(5, 3, 24, 3, 0))
           .empty())
    return 1;
  // The standard 'rec ' interleave with its index, whole and cut inside its
  // third frame.
  vexatest::RawAvi rec;
  rec.width = 4;
  rec.height = 2;
  rec.frames = 4;
  rec.soundRate = 8000;
  rec.recLists = true;
  const std::vector<uint8_t> interleaved = vexatest::BuildRawAvi(rec);
  const std::vector<vexatest::ChunkPlace> chunks = vexatest::WalkRiff(interleaved);
  size_t third = 0, lists = 0;
  for (const vexatest::ChunkPlace& c : chunks)
    if (c.id == "LIST rec " && ++lists == 3) third = c.start + 20;
  if (!third ||
      !vexatest::WriteFileBytes(root + "/avi_riff/rec.avi", interleaved.data(),
                                interleaved.size()) ||
      !vexatest::WriteFileBytes(root + "/avi_riff/rec_cut.avi", interleaved.data(), third))
    return 1;
  std::printf("seeds written\n");
  return 0;
}
