// Test-side writers of still-image forms our savers never make: TIFF files
// that are tiled (of any tile size), planar-separate, in several strips, grey of 1 to 16 bits,
// CMYK or 16 bits per sample (uncompressed, or pieces a codec made), and PNG
// files of 8 or 16 bits per sample with or without a gamma chunk (stored
// deflate blocks). The directory comes first and the pixel data last, so a
// file cut short keeps its directory; the bytes come out whole and tests cut
// them to damage them.
#pragma once
#include <cstdint>
#include <vector>

namespace vexatest {

struct TiffLayout {
  uint32_t width = 0, height = 0;
  uint16_t bitsPerSample = 8;        // 8 or 16; 1, 2 or 4 with one sample
  uint16_t samples = 4;              // colour samples, then an extra alpha sample
  uint16_t extraSample = 2;          // 1 associated alpha, 2 unassociated alpha
  uint16_t photometric = 2;          // 1 grey (0 is black), 2 RGB, 5 CMYK, 6 YCbCr
  uint16_t compression = 1;          // 1 none; others only with pieces
  uint16_t subsampling[2] = {2, 2};  // YCbCr only
  uint32_t rowsPerStrip = 0;         // 0: one strip per plane
  bool tiled = false;                // tiles, else strips
  uint32_t tileWidth = 16, tileLength = 16;
  bool planar = false;       // one plane per sample, else samples interleaved
  uint16_t orientation = 1;  // the Orientation tag, written when not 1
};

// rgba: top-down pixels of 4 bytes R, G, B, A (C, M, Y, K for CMYK; grey is
// the first byte, its top bits below 8 bits; A unused without an extra
// sample); a 16-bit sample stores the byte v as v x 257.
std::vector<uint8_t> TiffFile(const TiffLayout& layout, const std::vector<uint8_t>& rgba);
// Its uncompressed pixel data: one piece per strip or tile, in the file's
// order (per plane, then per strip or tile).
std::vector<std::vector<uint8_t>> TiffPieces(const TiffLayout& layout,
                                             const std::vector<uint8_t>& rgba);
// The file around pieces of pixel data (those above, or what a codec made of
// them); the pieces are the file's last bytes.
std::vector<uint8_t> TiffFileOfPieces(const TiffLayout& layout,
                                      const std::vector<std::vector<uint8_t>>& pieces);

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
