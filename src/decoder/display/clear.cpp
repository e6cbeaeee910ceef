/*
 * Writes black in a surface's pixel format, by whole-row fills or a repeated 4-byte pair word, and
 * reports the bytes the same plane layout spans.
 */
#include "decoder/display/clear.h"

#include <cstring>

#include "decoder/convert/pixel_formats.h"

namespace {

void PutWordLe(uint8_t* p, uint32_t v, uint32_t bytes) {
  // Bytes go least significant first whatever the host order, so 0x80008000 lands as 00 80 00 80.
  for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

void ClearPacked(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t rows, uint32_t pair) {
  for (uint32_t y = 0; y < rows; ++y) {
    // The 64-bit product keeps a negative or large pitch from wrapping in 32 bits.
    uint8_t* row = pixels + int64_t(y) * pitch;
    uint32_t x = 0;
    for (; x + 2 <= width; x += 2) PutWordLe(row + 2 * x, pair, 4);
    // An odd last pixel gets only the low 16 bits of the pair word.
    if (x < width) PutWordLe(row + 2 * x, pair & 0xFFFF, 2);
  }
}

}  // namespace

bool VexaClearPixels(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t rows, uint32_t format,
                     uint32_t bytesPerPixel) {
  switch (format) {
    case kVexaPalette8:
    case kVexaBgr24:
    case kVexaBgr32:
    case kVexaRgb555:
    case kVexaRgb565:
    case kVexaRgb655:
    case kVexaRgb664:
      for (uint32_t y = 0; y < rows; ++y)
        std::memset(pixels + int64_t(y) * pitch, 0, size_t(width) * bytesPerPixel);
      return true;
    case kVexaYuy2:
      ClearPacked(pixels, pitch, width, rows, 0x80008000u);
      return true;
    case kVexaUyvy:
      ClearPacked(pixels, pitch, width, rows, 0x00800080u);
      return true;
    case kVexaYv12: {
      for (uint32_t y = 0; y < rows; ++y) std::memset(pixels + int64_t(y) * pitch, 16, width);
      // The chroma planes follow the luma rows directly at half the pitch; 2 * (rows / 2) rows
      // cover both planes, so 5 rows give 2 rows per plane.
      uint8_t* chroma = pixels + int64_t(rows) * pitch;
      int32_t half = pitch / 2;
      for (uint32_t y = 0; y < 2 * (rows / 2); ++y)  // both planes, rows / 2 rows each
        std::memset(chroma + int64_t(y) * half, 128, width / 2);
      return true;
    }
    default:
      return false;
  }
}

uint64_t VexaSurfaceBytes(uint32_t format, uint32_t pitch, uint32_t rows) {
  uint64_t bytes = uint64_t(pitch) * rows;
  // Example: pitch 640 and rows 480 give 307200 plus 2 * 320 * 240, 460800 bytes in all.
  if (format == kVexaYv12) bytes += 2 * (uint64_t(pitch / 2) * (rows / 2));
  return bytes;
}
