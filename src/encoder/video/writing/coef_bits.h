// The coefficient bit counter as a kernel family: the plain closed form
// (VexaCoefBits, coef_bits.cpp) and an SSE2 version that finds each group's
// largest bit length and non-zero count eight coefficients at a time. Both
// give what VexaWriteDctCoeffs writes for the block.
#pragma once
#include <cstdint>

struct VexaCoefBitsFunctions {
  // coef: 64 coefficients by natural position (the DC at 0 is not counted).
  uint32_t (*bits)(const int16_t* coef);
};

extern const VexaCoefBitsFunctions VexaCoefBitsPlain;
// The SSE2 version, when this build has it (null otherwise).
extern const VexaCoefBitsFunctions* const VexaCoefBitsSse2;
const VexaCoefBitsFunctions& VexaCoefBitsSelect(uint32_t enabledFeatures);
