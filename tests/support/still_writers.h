// Test-side writers of still-image forms our savers never make: TIFF files
// that are tiled, planar-separate or 16 bits per sample (uncompressed), and
// PNG files of 8 or 16 bits per sample with or without a gamma chunk (stored
// deflate blocks). The bytes come out whole; tests cut them to damage them.
#pragma once
#include <cstdint>
#include <vector>

namespace vexatest {

struct TiffLayout {
  uint32_t width = 0, height = 0;
  uint16_t bitsPerSample = 8;  // 8 or 16
  uint16_t samples = 4;        // 3: RGB; 4: RGB and an extra alpha sample
  uint16_t extraSample = 2;    // 1 associated alpha, 2 unassociated alpha
  bool tiled = false;          // 16 x 16 tiles, else one strip per plane
  bool planar = false;         // one plane per sample, else samples interleaved
};

// rgba: top-down pixels of 4 bytes R, G, B, A (A unused with 3 samples);
// a 16-bit sample stores the byte v as v x 257.
std::vector<uint8_t> TiffFile(const TiffLayout& layout, const std::vector<uint8_t>& rgba);

struct PngLayout {
  uint32_t width = 0, height = 0;
  uint8_t bitDepth = 8;    // 8 or 16
  uint8_t colourType = 2;  // 0 grey, 2 RGB, 4 grey and alpha, 6 RGBA
  uint32_t gamma = 0;      // the gAMA value (gamma x 100000); 0: no gAMA chunk
  bool srgb = false;       // an sRGB chunk
};

// samples: top-down, the layout's channels per pixel, each a value of the
// layout's bit depth.
std::vector<uint8_t> PngFile(const PngLayout& layout, const std::vector<uint16_t>& samples);

}  // namespace vexatest
