/*
 * Writes a 16 x 16 CMYK JPEG with libjpeg: the four inks of kCmykInks fill four 8 x 8 blocks,
 * stored inverted and coded as YCCK with an Adobe marker. WriteCmykJpeg returns false when the
 * file cannot be opened or closed.
 */
#include "cmyk_jpeg.h"

#if !defined(_WIN32)
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>  // needs size_t and FILE first
// clang-format on

#include <vector>

namespace vexatest {

bool WriteCmykJpeg(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  // This must follow jpeg_set_defaults, which picks the coded colour space from in_color_space and
  // would undo it.
  jpeg_set_colorspace(&c, JCS_YCCK);
  jpeg_set_quality(&c, 100, TRUE);
  c.write_Adobe_marker = TRUE;
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(16 * 4);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      // The block picks the ink, e.g. x 12, y 3 gives 0 * 2 + 1 = 1, full ink at top right.
      const Ink& ink = kCmykInks[(y / 8) * 2 + x / 8];
      // Inverted so that 255 means no ink.
      row[x * 4] = uint8_t(255 - ink.c), row[x * 4 + 1] = uint8_t(255 - ink.m);
      row[x * 4 + 2] = uint8_t(255 - ink.y), row[x * 4 + 3] = uint8_t(255 - ink.k);
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

}  // namespace vexatest
#endif
