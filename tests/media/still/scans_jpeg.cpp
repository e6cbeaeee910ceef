/*
 * Writes a 32 x 32 grey progressive JPEG whose script gives each of the 64 coefficients its own
 * first scan and then one refinement scan per bit. With refinements 2 that is 64 x 3 = 192 scans,
 * and with 4 it is 320.
 */
#include "scans_jpeg.h"

#if !defined(_WIN32)
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>  // needs size_t and FILE first
// clang-format on

#include <vector>

namespace vexatest {

bool WriteManyScanJpeg(const std::string& name, int refinements) {
  std::vector<jpeg_scan_info> script;
  for (int k = 0; k < 64; ++k) {
    // First scan of coefficient k alone, keeping only the bits above bit `refinements`.
    script.push_back({1, {0, 0, 0, 0}, k, k, 0, refinements});
    // Each refinement adds the single bit a - 1.
    for (int a = refinements; a > 0; --a) script.push_back({1, {0, 0, 0, 0}, k, k, a, a - 1});
  }
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = 32;
  c.image_height = 32;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  // libjpeg reads the script through this pointer while compressing, so `script` must live until
  // jpeg_finish_compress.
  c.scan_info = script.data();
  c.num_scans = int(script.size());
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(32);
  for (uint32_t y = 0; y < 32; ++y) {
    // This stays within a byte: at most 31 * 4 + 31 * 3 = 217.
    for (uint32_t x = 0; x < 32; ++x) row[x] = uint8_t(x * 4 + y * 3);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

}  // namespace vexatest
#endif
