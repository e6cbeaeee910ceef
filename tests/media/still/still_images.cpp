/*
 * Builds bottom-up test pictures and reads them back as packed B, G, R, A words, so that images of
 * different depths can be compared channel by channel. The two makers allocate through allocimage
 * and store top-down row y at (height - 1 - y) * pitch. PixelAt undoes that flip, so every y here
 * counts from the top. CompareImages and MeanDifference walk the first image's size and read both
 * images through PixelAt, so the second image must be at least that large.
 */
#include "still_images.h"

#include <cstdlib>
#include <cstring>

namespace vexatest {

void MakePatternImage(QELImage* image, uint32_t width, uint32_t height, uint32_t bits) {
  allocimage(image, width, height, bits);
  // All 256 entries are set whatever the depth, so entry i is blue i*7, green 255-i and red
  // i*3+11, each mod 256. For example, entry 1 is 7, 254, 14. Byte 3 stays zero.
  for (uint32_t i = 0; i < 256; ++i) {
    image->palette[i * 4] = uint8_t(i * 7);
    image->palette[i * 4 + 1] = uint8_t(255 - i);
    image->palette[i * 4 + 2] = uint8_t(i * 3 + 11);
    image->palette[i * 4 + 3] = 0;
  }
  // For example, 1 bit gives 2 colours and 4 bits give 16; true colour gives 0.
  image->colours = bits <= 8 ? 1u << bits : 0;
  for (uint32_t y = 0; y < height; ++y) {
    // With height 13, top row y 0 lands in memory row 12.
    uint8_t* row = image->pixels + size_t(height - 1 - y) * image->pitch;
    for (uint32_t x = 0; x < width; ++x) {
      // The product term keeps neighbouring pixels from repeating in their low bits; for x 3, y 2
      // this gives 111 + 22 + 1 = 134.
      const uint32_t v = x * 37 + y * 11 + (x / 3) * (y / 2);
      switch (bits) {
        // The 32-bit case writes alpha at byte 3 and then falls into the 24-bit writes, whose
        // stride bits/8 is 4 here and 3 for 24.
        case 32:
          row[x * 4 + 3] = uint8_t(x * 5 + y * 13);
          [[fallthrough]];
        case 24:
          row[x * (bits / 8)] = uint8_t(v);
          row[x * (bits / 8) + 1] = uint8_t(x * 9 + y);
          row[x * (bits / 8) + 2] = uint8_t((x / 4) * 40 + y * 3);
          break;
        case 8:
          row[x] = uint8_t(v);
          break;
        case 4:
          // Even x takes the high nibble and odd x the low one. The bits are ORed in, so the row
          // must start zeroed.
          row[x / 2] |= uint8_t((x & 1) ? v & 15 : (v & 15) << 4);
          break;
        default:
          // Any other depth, 1 included, packs the most significant bit first.
          row[x / 8] |= uint8_t((v & 1) << (7 - (x & 7)));
      }
    }
  }
}

void MakeGradientImage(QELImage* image, uint32_t width, uint32_t height) {
  allocimage(image, width, height, 24);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = image->pixels + size_t(height - 1 - y) * image->pitch;
    for (uint32_t x = 0; x < width; ++x) {
      // Blue ramps across the width (x 36 of 37 gives 248) and green down the height. Red rises by
      // 2 per step of x + y.
      row[x * 3] = uint8_t(x * 255 / width);
      row[x * 3 + 1] = uint8_t(y * 255 / height);
      row[x * 3 + 2] = uint8_t(128 + (x + y) * 2);
    }
  }
}

uint32_t PixelAt(const QELImage& image, uint32_t x, uint32_t y) {
  // Same flip as the makers, so y counts from the top.
  const uint8_t* row = image.pixels + size_t(image.height - 1 - y) * image.pitch;
  uint32_t index;
  switch (image.bits) {
    case 32:
      // Only this depth fills the top byte; true colour and palette lookups leave alpha zero.
      return row[x * 4] | row[x * 4 + 1] << 8 | row[x * 4 + 2] << 16 |
             uint32_t(row[x * 4 + 3]) << 24;
    case 24:
      return row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
    case 8:
      index = row[x];
      break;
    case 4:
      // Mirrors the nibble order of MakePatternImage.
      index = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
      break;
    default:
      index = (row[x / 8] >> (7 - (x & 7))) & 1;
  }
  const uint8_t* c = image.palette + index * 4;
  return c[0] | c[1] << 8 | c[2] << 16;
}

// The tolerance is inclusive, so a difference equal to it passes. The first failing channel
// returns text such as "pixel 3,4 channel 1: 200 vs 198".
std::string CompareImages(const QELImage& a, const QELImage& b, bool withAlpha, int tolerance) {
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      const uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
      for (int c = 0; c < (withAlpha ? 4 : 3); ++c) {
        const int d = std::abs(int((p >> (c * 8)) & 255) - int((q >> (c * 8)) & 255));
        if (d > tolerance)
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " +
                 std::to_string(c) + ": " + std::to_string((p >> (c * 8)) & 255) + " vs " +
                 std::to_string((q >> (c * 8)) & 255);
      }
    }
  return "";
}

double MeanDifference(const QELImage& a, const QELImage& b) {
  double sum = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      const uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int((p >> (c * 8)) & 255) - int((q >> (c * 8)) & 255));
    }
  // Dividing by three channels per pixel gives a mean between 0 and 255.
  return sum / (3.0 * a.width * a.height);
}

}  // namespace vexatest
