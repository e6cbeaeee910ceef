// A scalar model of the copy to pixels, written per destination pixel from
// the formulas (not from the converters' pointer walk): the reference of the
// copy and row tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace model {

struct Rgb {
  int r, g, b;
};

// Plain arithmetic: 0..255 per channel before reduction, with the indexes
// y + d + 4v - 2, y + d - u - 2v + 1, y + d + 5u - 1 (d per channel).
Rgb PlainColour(int Y, int U, int V, int dR, int dG, int dB);
// Vector arithmetic: 12-bit values (0..4095) after the bias words wR, wG, wB.
Rgb VectorColour(int Y, int U, int V, int wR, int wG, int wB);

// Output bytes of one pixel of an RGB-type format (0-12); phase is the row's
// dither phase, odd the pixel's x parity. alpha is the alpha byte (ignored
// unless withAlpha).
std::vector<uint8_t> PixelBytes(uint32_t format, bool vector, int Y, int U, int V, int A,
                                bool withAlpha, int phase, int odd);

struct Frame {
  uint32_t width, height;  // decoded
  uint32_t pitch, chromaPitch;
  std::vector<uint8_t> y, v, u, a;  // a empty: no alpha plane
};

struct Copy {
  uint32_t format, mode;  // mode 7 acts as 0
  bool grey, swap, alphaAsPicture, vector;
  uint32_t x, y, w, h;  // decoded source rectangle (already inside the frame)
  int32_t pitch;
  uint32_t destHeight, destX, destY;
  // Optional changed-block map: pixels of unchanged blocks are not written
  // (nor, for YV12, any chroma).
  const uint8_t* map = nullptr;
  uint32_t mapPitch = 0;
};

// Writes the expected bytes into buffer (the destination's lowest address is
// buffer.data() + base).
void ModelCopy(const Frame& f, const Copy& c, std::vector<uint8_t>& buffer, size_t base);

}  // namespace model
