// A box of the reduction: a run of the colour list with its mean, error and
// cached best split.
#pragma once
#include <cstdint>

#include "media/palette/palette.h"

namespace vexa::media::detail {

struct PaletteSplit {
  uint32_t insideCount = 0;  // 0: no split
  uint32_t cut = 0;          // 0-511
  uint32_t insideMean = 0, outsideMean = 0;
  int64_t insideError = 0, outsideError = 0;
};

struct PaletteBox {
  uint32_t start = 0, count = 0;
  uint32_t mean = 0;  // red << 16 | green << 8 | blue, 8-bit each
  int64_t error = 0;
  PaletteSplit split;
};

// Sums of a set of colours: the weight, per 6-bit component the first moment,
// and the second moments weighted 30 : 58 : 12. A set's error against a mean
// follows from these exactly: sum c (x - m)^2 = sum c x^2 - 2 m sum c x + m^2 sum c.
struct Moments {
  static constexpr uint64_t kWeight[3] = {30, 58, 12};
  uint64_t weight = 0;
  uint64_t s1[3] = {0, 0, 0};
  uint64_t s2 = 0;
  void Add(uint32_t key, uint64_t count) {
    const uint64_t c[3] = {key >> 12, (key >> 6) & 63, key & 63};
    weight += count;
    for (int i = 0; i < 3; ++i) s1[i] += count * c[i];
    s2 += count * (30 * c[0] * c[0] + 58 * c[1] * c[1] + 12 * c[2] * c[2]);
  }
  void Add(const Moments& o) {
    weight += o.weight;
    for (int i = 0; i < 3; ++i) s1[i] += o.s1[i];
    s2 += o.s2;
  }
  Moments Minus(const Moments& o) const {
    Moments r = *this;
    r.weight -= o.weight;
    for (int i = 0; i < 3; ++i) r.s1[i] -= o.s1[i];
    r.s2 -= o.s2;
    return r;
  }
  // The weighted mean of each component times 4, truncated, packed.
  uint32_t Mean() const {
    uint32_t m = 0;
    for (int i = 0; i < 3; ++i) m |= uint32_t(s1[i] * 4 / weight) << (16 - 8 * i);
    return m;
  }
  // Sum of count x (30 dr^2 + 58 dg^2 + 12 db^2) against mean / 4.
  int64_t Error(uint32_t mean) const {
    uint64_t e = s2;
    for (int i = 0; i < 3; ++i) {
      const uint64_t m = ((mean >> (16 - 8 * i)) & 255) / 4;
      e += kWeight[i] * (m * m * weight - 2 * m * s1[i]);
    }
    return int64_t(e);
  }
};

// The limits of cut k (0-511): red, green and blue, each k mod 64 or 63 when
// bit 6, 7 or 8 of k is set.
inline void CutLimits(uint32_t k, uint32_t limits[3]) {
  for (int i = 0; i < 3; ++i) limits[i] = (k & (64u << i)) ? 63 : k % 64;
}
inline bool Inside(uint32_t key, const uint32_t limits[3]) {
  return (key >> 12) <= limits[0] && ((key >> 6) & 63) <= limits[1] && (key & 63) <= limits[2];
}

}  // namespace vexa::media::detail
