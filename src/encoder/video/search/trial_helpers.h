// Small pieces shared by the 8x8 and the 16x16 trials.
#pragma once
#include <cstdint>

#include "encoder/video/search/block_trials.h"

inline VexaBlockCandidate VexaMakeCandidate(uint32_t rate, uint32_t distortion, uint32_t parameter,
                                            uint32_t type) {
  VexaBlockCandidate c;
  c.rate = rate;
  c.distortion = distortion;
  c.parameter = static_cast<uint16_t>(parameter);
  c.type = static_cast<uint8_t>(type);
  return c;
}

// The middle value of n sorted values, or the mean rounded down of the two.
inline uint32_t VexaMedianOfSorted(const uint8_t* sorted, uint32_t n) {
  return n & 1 ? sorted[n / 2] : (uint32_t{sorted[n / 2 - 1]} + sorted[n / 2]) >> 1;
}

// Each sample as the nearer of the two colours (ties to the upper).
void VexaMapPattern(const uint8_t* in, uint32_t n, uint32_t lower, uint32_t upper, uint8_t* out);
// Squared errors of n contiguous bytes (at most 256) against one value.
uint32_t VexaSseConstant(const uint8_t* a, uint32_t n, uint32_t value, const VexaTrialKernels& k);
