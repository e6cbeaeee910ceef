// A generated moving clip for the frame-pipeline tests and benchmarks: a
// gradient background that pans, a textured square that moves across it, a
// flat area and a little noise, in Y, Cr and Cb planes (and alpha).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TestClipFrame {
  std::vector<uint8_t> planes[4];  // Y, Cr, Cb, alpha
};

inline TestClipFrame MakeTestClipFrame(uint32_t width, uint32_t height, uint32_t cw, uint32_t ch,
                                       uint32_t t) {
  TestClipFrame f;
  uint32_t seed = 12345u + t * 7919u;
  auto noise = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 7;
  };
  auto sample = [&](uint32_t x, uint32_t y, uint32_t scale) -> uint8_t {
    x *= scale;
    y *= scale;
    const uint32_t sx = 8 + 3 * t, sy = 6 + 2 * t, side = 24;
    if (x >= sx && x < sx + side && y >= sy && y < sy + side)
      return static_cast<uint8_t>(((x - sx) / 3 + (y - sy) / 3) & 1 ? 210 : 40);
    if (x > width * 3 / 4 && y > height / 2) return 90;
    return static_cast<uint8_t>(30 + (x + 2 * t) + y / 2 + noise());
  };
  f.planes[0].resize(size_t{width} * height);
  f.planes[3].resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      f.planes[0][size_t{y} * width + x] = sample(x, y, 1);
      f.planes[3][size_t{y} * width + x] =
          static_cast<uint8_t>(x < width / 2 ? 255 : (x * 4) & 255);
    }
  for (uint32_t k = 1; k < 3; ++k) {
    f.planes[k].resize(size_t{cw} * ch);
    for (uint32_t y = 0; y < ch; ++y)
      for (uint32_t x = 0; x < cw; ++x)
        f.planes[k][size_t{y} * cw + x] = static_cast<uint8_t>(
            k == 1 ? 128 + (sample(x, y, 2) >> 3) : 160 - (sample(x, y, 2) >> 4));
  }
  return f;
}
