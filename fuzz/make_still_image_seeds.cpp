// Writes the seeds of the still_image fuzz target: small BMP, PCX and TGA files
// of every depth our savers write.
#include <cstdio>
#include <string>

#include "media/still/codecs.h"

using namespace vexa::still;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_still_image_seeds <folder>\n");
    return 1;
  }
  const std::string dir = argv[1];
  int written = 0;
  // Kind 0 is an 8-bit picture, kind 1 a 24-bit one and kind 2 a 32-bit one with alpha.
  for (int kind = 0; kind < 3; ++kind) {
    Picture p;
    p.Allocate(7, 5, kind == 0);
    p.hasAlpha = kind == 2;
    p.depth = kind == 0 ? 8 : kind == 1 ? 24 : 32;
    p.colours = 256;
    // The palette takes 256 entries of four bytes, each being i * 5 cut to a byte.
    for (uint32_t i = 0; i < 256 * 4; ++i) p.palette[i] = uint8_t(i * 5);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i * 7 / 3);
    const std::string stem = dir + "/p" + std::to_string(p.depth);
    // WriteWholeFile returning 0 counts as one written seed, and each kind adds up to four.
    written += WriteWholeFile((stem + ".bmp").c_str(), EncodeBmp(p)) == 0;
    written += WriteWholeFile((stem + ".pcx").c_str(), EncodePcx(p)) == 0;
    written += WriteWholeFile((stem + ".tga").c_str(), EncodeTga(p, false)) == 0;
    written += WriteWholeFile((stem + "r.tga").c_str(), EncodeTga(p, true)) == 0;
  }
  std::printf("wrote %d seeds\n", written);
  // Success only when all twelve files were written.
  return written == 12 ? 0 : 1;
}
