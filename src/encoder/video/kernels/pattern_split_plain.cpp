#include <cstdlib>

#include "common/features.h"
#include "encoder/video/kernels/byte_sort.h"
#include "encoder/video/kernels/pattern_split.h"

void VexaMapPattern(const uint8_t* in, uint32_t n, uint32_t lower, uint32_t upper, uint8_t* out) {
  for (uint32_t i = 0; i < n; ++i) {
    const int s = in[i];
    out[i] = static_cast<uint8_t>(
        std::abs(static_cast<int>(lower) - s) < std::abs(static_cast<int>(upper) - s) ? lower
                                                                                      : upper);
  }
}

bool VexaTryBlockPatternPlain(const uint8_t d[64], uint32_t* lower, uint32_t* upper) {
  if (d[0] == d[63]) return false;
  uint32_t best = 0x7ffffff, prevL = 0x100, prevU = 0x100;
  bool found = false;
  for (uint32_t i = 1; i < 64; ++i) {
    if (d[i] == d[i - 1]) continue;
    const uint32_t U = VexaMedianOfSorted(d + i, 64 - i);
    const uint32_t L = VexaMedianOfSorted(d, i + 1);
    if (L == prevL && U == prevU) continue;
    prevL = L;
    prevU = U;
    uint32_t cost = 0;
    for (uint32_t j = 0; j < i; ++j)
      cost += static_cast<uint32_t>(std::abs(static_cast<int>(L) - d[j]));
    for (uint32_t j = i; j < 64; ++j)
      cost += static_cast<uint32_t>(std::abs(static_cast<int>(U) - d[j]));
    if (cost < best) {
      best = cost;
      *lower = L;
      *upper = U;
      found = true;
      if (cost == 0) break;
    }
  }
  return found;
}

namespace {

// Sum of |v - d[k]| over k = a .. b - 1 of sorted values with prefix sums
// sum[k] = d[0] + ... + d[k - 1], where every value before m is at most v and
// every value from m on at least v.
inline uint32_t SpreadAround(const uint32_t* sum, uint32_t a, uint32_t m, uint32_t b, uint32_t v) {
  return v * (m - a) - (sum[m] - sum[a]) + (sum[b] - sum[m]) - v * (b - m);
}

}  // namespace

bool VexaTryBlockPattern(const uint8_t d[64], uint32_t* lower, uint32_t* upper) {
  if (d[0] == d[63]) return false;
  uint32_t sum[65];
  sum[0] = 0;
  for (uint32_t k = 0; k < 64; ++k) sum[k + 1] = sum[k] + d[k];
  uint32_t best = 0x7ffffff, prevL = 0x100, prevU = 0x100;
  bool found = false;
  for (uint32_t i = 1; i < 64; ++i) {
    if (d[i] == d[i - 1]) continue;
    const uint32_t U = VexaMedianOfSorted(d + i, 64 - i);
    const uint32_t L = VexaMedianOfSorted(d, i + 1);
    if (L == prevL && U == prevU) continue;
    prevL = L;
    prevU = U;
    // A median splits its values at the middle: those before it are at most
    // the median, those from it on at least the median (the lower colour's
    // middle of d[0..i] lies within d[0..i - 1]).
    const uint32_t cost =
        SpreadAround(sum, 0, (i + 1) / 2, i, L) + SpreadAround(sum, i, i + (64 - i) / 2, 64, U);
    if (cost < best) {
      best = cost;
      *lower = L;
      *upper = U;
      found = true;
      if (cost == 0) break;
    }
  }
  return found;
}

namespace {

void MapPatternPlain(const uint8_t* in, uint32_t lower, uint32_t upper, uint8_t* out) {
  VexaMapPattern(in, 64, lower, upper, out);
}

}  // namespace

const VexaPatternFunctions VexaPatternPlain = {VexaTryBlockPattern, MapPatternPlain};

const VexaPatternFunctions& VexaPatternSelect(uint32_t enabledFeatures) {
  if ((enabledFeatures & kVexaFeatureSSE2) && VexaPatternSse2) return *VexaPatternSse2;
  return VexaPatternPlain;
}
