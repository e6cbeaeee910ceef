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

// Squared errors of n contiguous bytes (at most 256) against one value.
uint32_t VexaSseConstant(const uint8_t* a, uint32_t n, uint32_t value, const VexaTrialKernels& k);
