// Writes the seeds of the video_frame fuzz target: assembled frames of every
// picture size and layout the target knows, with its configuration bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "../../../fuzz/video_frame_fuzz.h"
#include "plane_assembler.h"
#include "plane_content.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: video_seed_writer <folder>\n");
    return 2;
  }
  int written = 0;
  const uint8_t configs[] = {0,
                             kVexaFuzzTwoBuffers,
                             kVexaFuzzHeaderAlpha | kVexaFuzzMovieAlpha,
                             kVexaFuzzHeaderAlpha,
                             kVexaFuzzOldLayout | kVexaFuzzTwoBuffers,
                             kVexaFuzzGrey};
  // 8 sizes × 6 configurations × 2 key states give 96 seed files.
  for (uint8_t size = 0; size < 8; ++size)
    for (uint8_t config : configs)
      for (int key = 0; key < 2; ++key) {
        const VexaFuzzPicture pic = kVexaFuzzPictures[size];
        // Luma is rounded up to a multiple of 8. Chroma takes half the size, rounded up, then also
        // rounded to 8; a width of 13 gives 16 for luma and 8 for chroma.
        const uint32_t yw = (pic.width + 7) & ~7u, yh = (pic.height + 7) & ~7u;
        const uint32_t cw = ((pic.width + 1) / 2 + 7) & ~7u, ch = ((pic.height + 1) / 2 + 7) & ~7u;
        const uint32_t seed = size * 100u + config + static_cast<uint32_t>(key);
        vexatest::PlaneSpec y = vexatest::MixedPlane(yw, yh, seed, key != 0);
        // The alpha plane always gets true as its fourth argument, whatever the key state.
        vexatest::PlaneSpec a = vexatest::MixedPlane(yw, yh, seed + 1, true);
        vexatest::PlaneSpec c1 = vexatest::MixedPlane(cw, ch, seed + 2, key != 0);
        vexatest::PlaneSpec c2 = vexatest::MixedPlane(cw, ch, seed + 3, key != 0);
        const bool old = config & kVexaFuzzOldLayout;
        for (vexatest::PlaneSpec* p : {&y, &a, &c1, &c2}) p->oldColors = old;
        vexatest::FrameSpec frame;
        // Only the header-alpha flag attaches the alpha plane; the movie-alpha flag alone does
        // not.
        frame.alpha = config & kVexaFuzzHeaderAlpha ? &a : nullptr;
        frame.y = &y;
        frame.chroma1 = config & kVexaFuzzGrey ? nullptr : &c1;
        frame.chroma2 = config & kVexaFuzzGrey ? nullptr : &c2;
        frame.old = old;
        // The first byte carries both the size, which fits the low three bits for 0 to 7, and the
        // configuration flags. The second byte carries the key state.
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(size | config),
                                      static_cast<uint8_t>(key)};
        const std::vector<uint8_t> data = vexatest::AssembleFrame(frame);
        bytes.insert(bytes.end(), data.begin(), data.end());
        const std::string name = std::string(argv[1]) + "/frame_" + std::to_string(size) + "_" +
                                 std::to_string(config) + "_" + std::to_string(key) + ".bin";
        FILE* f = std::fopen(name.c_str(), "wb");
        // A failed open stops the run with status 1, and the files written so far stay in the
        // folder.
        if (!f) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ++written;
      }
  std::printf("%d seeds\n", written);
  return 0;
}
