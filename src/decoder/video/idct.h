// The exact integer inverse DCT of the video bitstream in its three forms,
// shared by the decoder and the encoder's reconstruction. Arithmetic wraps
// in 32 bits; results are never clamped (samples wrap modulo 256).
#pragma once
#include <cstdint>

// Coefficients by natural position (row * 8 + column); table is a
// dequantisation table of VexaDequantTables.
void VexaIdctPut(const int16_t coef[64], const uint32_t table[64], uint8_t* dst, uint32_t pitch);
// The same samples, each written as a 2x2 square of a 16x16 area.
void VexaIdctPutDoubled(const int16_t coef[64], const uint32_t table[64], uint8_t* dst,
                        uint32_t pitch);
// Inter table q: dst = src + result, modulo 256. dst and src may be the same block.
void VexaIdctAdd(const int16_t coef[64], uint32_t q, uint8_t* dst, uint32_t dstPitch,
                 const uint8_t* src, uint32_t srcPitch);

// The 64 row results (before the modulo 256) of the transform: the reference
// every form is built on.
void VexaIdctResults(const int16_t coef[64], const uint32_t table[64], int32_t out[64]);

// The forms as a table, so a vector version can stand in for the plain one.
struct VexaIdctFunctions {
  void (*put)(const int16_t*, const uint32_t*, uint8_t*, uint32_t);
  void (*putDoubled)(const int16_t*, const uint32_t*, uint8_t*, uint32_t);
  void (*add)(const int16_t*, uint32_t, uint8_t*, uint32_t, const uint8_t*, uint32_t);
};
extern const VexaIdctFunctions VexaIdctPlain;
// The SSE2 forms, when this build has them (null otherwise).
extern const VexaIdctFunctions* const VexaIdctSse2;
// The forms for an enabled-feature word (plain unless kVexaFeatureSSE2 is set and available).
const VexaIdctFunctions& VexaIdctSelect(uint32_t enabledFeatures);
