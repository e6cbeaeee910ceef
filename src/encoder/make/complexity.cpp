// The complexity estimates that share a window's budget among its pictures.
// Both are Shannon entropies in 1/65536 bit per plane sample, computed in
// integers so every build gives the same numbers:
//   VexaPlaneEntropy: of the plane's 256-bin sample histogram;
//   VexaChangedPixelEntropy: of the histogram of the non-zero differences to
//     the picture before, times the share of samples that changed (a picture
//     that changes little is cheap, whatever its changes look like).
#include <cstring>

#include "encoder/make/compressor.h"

uint64_t VexaLog2Fixed(uint64_t x) {
  if (x <= 1) return 0;
  uint32_t whole = 63 - static_cast<uint32_t>(__builtin_clzll(x));
  // The mantissa as 1.31 fixed point: [2^31, 2^32).
  uint64_t m = whole >= 31 ? x >> (whole - 31) : x << (31 - whole);
  uint64_t fraction = 0;
  for (int bit = 15; bit >= 0; --bit) {
    m = (m * m) >> 31;  // squares the mantissa: its log2 doubles
    if (m >= (uint64_t{1} << 32)) {
      fraction |= uint64_t{1} << bit;
      m >>= 1;
    }
  }
  return (static_cast<uint64_t>(whole) << 16) | fraction;
}

namespace {

// Sum of n log2 n over the bins, in 1/65536 units.
template <size_t N>
uint64_t WeightedLogs(const uint32_t (&bins)[N]) {
  uint64_t sum = 0;
  for (uint32_t n : bins)
    if (n > 1) sum += n * VexaLog2Fixed(n);
  return sum;
}

}  // namespace

uint32_t VexaPlaneEntropy(const uint8_t* plane, uint32_t bytes) {
  if (bytes == 0) return 0;
  uint32_t bins[256] = {};
  for (uint32_t i = 0; i < bytes; ++i) ++bins[plane[i]];
  const uint64_t total = static_cast<uint64_t>(bytes) * VexaLog2Fixed(bytes);
  const uint64_t logs = WeightedLogs(bins);
  return total > logs ? static_cast<uint32_t>((total - logs) / bytes) : 0;
}

uint32_t VexaChangedPixelEntropy(const uint8_t* plane, const uint8_t* previous, uint32_t bytes) {
  if (bytes == 0) return 0;
  uint32_t bins[511] = {};
  uint32_t changed = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    const int d = static_cast<int>(plane[i]) - static_cast<int>(previous[i]);
    if (d == 0) continue;
    ++bins[d + 255];
    ++changed;
  }
  const uint64_t total = static_cast<uint64_t>(changed) * VexaLog2Fixed(changed);
  const uint64_t logs = WeightedLogs(bins);
  return total > logs ? static_cast<uint32_t>((total - logs) / bytes) : 0;
}

uint32_t VexaFrameComplexity(const VexaCompressor* c, uint8_t* const planes[4],
                             uint8_t* const before[4], bool key) {
  const uint32_t yp = c->paddedWidth * c->paddedHeight, cp = c->chromaWidth * c->chromaHeight;
  const uint32_t bytes[4] = {yp, cp, cp, yp};
  const bool coded[4] = {true, !c->gray, !c->gray, c->alpha != 0};
  uint32_t sum = 0;
  for (int k = 0; k < 4; ++k) {
    if (!coded[k]) continue;
    sum += key ? VexaPlaneEntropy(planes[k], bytes[k])
               : VexaChangedPixelEntropy(planes[k], before[k], bytes[k]);
  }
  return key ? (3 * sum) >> 1 : sum;
}
