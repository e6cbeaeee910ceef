// The colour of a fill candidate as a kernel family: the mean, rounded
// down, of the two middle values of n samples (n a multiple of 16, at most
// 256). The plain version sorts a copy; the SSE2 version finds the two
// order statistics by halving the value range, counting the samples at or
// below a value sixteen at a time.
#pragma once
#include <cstdint>

struct VexaFillColourFunctions {
  uint32_t (*colour)(const uint8_t* values, uint32_t n);
};

extern const VexaFillColourFunctions VexaFillColourPlain;
// The SSE2 version, when this build has it (null otherwise).
extern const VexaFillColourFunctions* const VexaFillColourSse2;
const VexaFillColourFunctions& VexaFillColourSelect(uint32_t enabledFeatures);
