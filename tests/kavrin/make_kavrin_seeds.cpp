// Writes the fuzz seeds of the older-format decoder: the golden stream and
// small streams of the test-side writer (both versions, the three
// geometries, a ring frame, palette records, raw, compressed and Vexa-sound
// chunks, one stream large enough to be read frame by frame).
// Run: make_kavrin_seeds <folder>.
#include <cstdio>
#include <string>

#include "golden.h"
#include "kavrin/kavin.h"
#include "kavrin_writer.h"
#include "temp_dir.h"

using vexatest::KavrinWriter;

namespace {

// Paints frame f of a w x h picture in three vertical bands. The left third is a two-colour check
// of 9 and 11 that shifts with f. The middle third takes values below 23 that change with x, y and
// f. The right third is 5, except on rows where y/2 is odd (2, 3, 6, 7 and so on), which take x/2
// + f.
std::vector<uint8_t> Picture(uint32_t w, uint32_t h, int f) {
  std::vector<uint8_t> p(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t v = 5;
      if (x < w / 3)
        v = (x + y + f) % 4 < 2 ? 9 : 11;
      else if (x < 2 * w / 3)
        v = static_cast<uint8_t>((x * 31 + y * 17 + f * 7) % 23);
      else if (y / 2 % 2)
        v = static_cast<uint8_t>(x / 2 + f);
      p[y * w + x] = v;
    }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  int made = 0;
  // A seed counts as made only when its bytes are non-empty and the write reports success, so an
  // empty Build result leaves the count short.
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    made +=
        !bytes.empty() && vexatest::WriteFileBytes(dir + "/" + name, bytes.data(), bytes.size());
  };
  write("golden.kvn", GoldenKavrinStream());

  // Builds 256 colour triples whose components all stay within 0..63 (the largest, i/4, is 63 at i
  // = 255).
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 256; ++i)
    rgb.insert(rgb.end(), {uint8_t(i % 64), uint8_t(63 - i % 64), uint8_t(i / 4)});
  std::vector<uint8_t> pcm;
  // Builds 96 unsigned 8-bit samples around 128. Since i*13 % 40 spans 0..39, the values range
  // from 108 to 147.
  for (int i = 0; i < 96; ++i) pcm.push_back(static_cast<uint8_t>(128 + (i * 13 % 40) - 20));
  // The four clips cover both magics, layouts 0, 2 and 4, and the ring frame both present and
  // absent.
  const struct {
    const char* name;
    uint32_t magic, layout;
    bool ring;
  } clips[] = {{"kvn2_plain.kvn", vexatest::kKvn2, 0, false},
               {"kvn2_interlaced_ring.kvn", vexatest::kKvn2, 2, true},
               {"kvn4_doubled.kvn", vexatest::kKvn4, 4, false},
               {"kvn4_plain_ring.kvn", vexatest::kKvn4, 0, true}};
  for (const auto& c : clips) {
    KavrinWriter w;
    w.magic = c.magic, w.layout = c.layout, w.ring = c.ring;
    w.width = 24, w.codedRows = 16;
    // The sample rate is ORed into the low bits of each track word, next to the sound,
    // compression, stereo and 16-bit flags.
    w.trackWords[0] = kKavinTrackSound | 11025;
    w.trackWords[1] = kKavinTrackSound | kKavinTrackCompressed | kKavinTrackStereo | 8000;
    w.trackWords[2] = kKavinTrackSound | kKavinTrackCompressed | kKavinTrack16Bit | 8000;
    for (int f = 0; f < 3; ++f) {
      vexatest::KavrinFrame fr{Picture(24, 16, f), {}, {}};
      if (f == 0) fr.paletteRecord = vexatest::NewColourRecord(rgb);
      if (f == 2)
        fr.paletteRecord =
            vexatest::PaletteRecord({0x85, 0x41, 0x10, 0x3F, 0x20, 0x01, 0xFF, 0xF5});
      // The raw chunk grows by one byte per frame (20, 21, 22 bytes), while track 2 gets 40 bytes,
      // which is 20 16-bit samples.
      fr.chunks[0] = vexatest::RawChunk(std::vector<uint8_t>(pcm.begin(), pcm.begin() + 20 + f));
      fr.chunks[1] = vexatest::CompressedChunk(pcm, true, false);
      fr.chunks[2] = vexatest::CompressedChunk(std::vector<uint8_t>(pcm.begin(), pcm.begin() + 40),
                                               false, true);
      w.frames.push_back(fr);
    }
    write(c.name, w.Build());
  }
  {  // Vexa sound: frames of a silent-ish pattern are decoded whatever they hold.
    KavrinWriter w;
    w.width = w.codedRows = 8;
    w.trackWords[0] =
        kKavinTrackSound | kKavinTrackCompressed | kKavinTrack16Bit | kKavinTrackDct | 22050;
    for (int f = 0; f < 2; ++f) {
      vexatest::KavrinFrame fr{Picture(8, 8, f), {}, {}};
      std::vector<uint8_t> frames(64);
      for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<uint8_t>(i * 7 + f);
      fr.chunks[0] = vexatest::VexaSoundChunk(600, frames);
      w.frames.push_back(fr);
    }
    write("vexa_sound.kvn", w.Build());
  }
  {  // More than 10 KB of frames: read frame by frame.
    KavrinWriter w;
    // Five frames of 64*48 = 3,072 bytes make 15,360 bytes. The shift by f + 9 gives each frame a
    // different hashed picture.
    w.width = 64, w.codedRows = 48;
    for (int f = 0; f < 5; ++f) {
      vexatest::KavrinFrame fr{std::vector<uint8_t>(64 * 48), {}, {}};
      for (size_t i = 0; i < fr.picture.size(); ++i)
        fr.picture[i] = static_cast<uint8_t>((i * 2654435761u) >> (f + 9));
      w.frames.push_back(fr);
    }
    write("frame_by_frame.kvn", w.Build());
  }
  std::printf("%d seeds\n", made);
  // Exits with 0 only when all seven seeds were written: golden, the four clips, the Vexa sound
  // seed and the frame-by-frame seed.
  return made == 7 ? 0 : 1;
}
