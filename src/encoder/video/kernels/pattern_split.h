// The colour split of a pattern block as a kernel family: the plain search
// (VexaTryBlockPattern, pattern_split_plain.cpp) and an SSE2 version that
// costs each split with four sums of absolute differences instead of 64
// steps; and the mapping of the samples to the two colours.
#pragma once
#include <cstdint>

struct VexaPatternFunctions {
  // sorted: 64 values ascending. The best split into a lower and an upper
  // colour (medians of the two sides); false when all values are equal.
  bool (*split)(const uint8_t* sorted, uint32_t* lower, uint32_t* upper);
  // VexaMapPattern of 64 samples: each the nearer colour (ties to the upper).
  void (*map)(const uint8_t* in, uint32_t lower, uint32_t upper, uint8_t* out);
};

extern const VexaPatternFunctions VexaPatternPlain;
// The SSE2 version, when this build has it (null otherwise).
extern const VexaPatternFunctions* const VexaPatternSse2;
const VexaPatternFunctions& VexaPatternSelect(uint32_t enabledFeatures);

// The pattern of a sorted block: the best split into a lower and an upper
// colour (medians of the two sides). False when all values are equal. The
// costs of the splits come from prefix sums; the plain version adds every
// distance and is the reference of the tests.
bool VexaTryBlockPattern(const uint8_t sorted[64], uint32_t* lower, uint32_t* upper);
bool VexaTryBlockPatternPlain(const uint8_t sorted[64], uint32_t* lower, uint32_t* upper);
// Each sample as the nearer of the two colours (ties to the upper).
void VexaMapPattern(const uint8_t* in, uint32_t n, uint32_t lower, uint32_t upper, uint8_t* out);
