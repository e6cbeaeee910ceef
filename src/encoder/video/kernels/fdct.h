// The encoder's forward transform and quantisers: the integer forward DCT of
// an 8x8 block (of samples, or of a signed motion residue) whose outputs keep
// the scale of the factorisation, and the quantisation with VexaQuantTables
// that undoes that scale. A plain and an SSE2 version give identical results.
#pragma once
#include <cstdint>

// Transform block: 64 signed 32-bit values by natural position.
void VexaFdct(const uint8_t samples[64], int32_t out[64]);
void VexaFdctSigned(const int8_t residue[64], int32_t out[64]);
// coef[p] = (F[p] * Q[p] + 2^29 - 1) >> 30 in 64 bits, kept as a signed
// 16-bit value; Q is table q (0 to 15) of VexaQuantTables.
void VexaQuantIntra(uint32_t q, int16_t coef[64], const int32_t transform[64]);
void VexaQuantInter(uint32_t q, int16_t coef[64], const int32_t transform[64]);

// The versions as a table, chosen once from the enabled feature word.
struct VexaFdctFunctions {
  void (*fdct)(const uint8_t*, int32_t*);
  void (*fdctSigned)(const int8_t*, int32_t*);
  // table: 64 quantisation values by natural position. True when some AC
  // coefficient (position 1 to 63) is not 0.
  bool (*quant)(const uint32_t* table, int16_t* coef, const int32_t* transform);
};
extern const VexaFdctFunctions VexaFdctPlain;
// The SSE2 versions, when this build has them (null otherwise).
extern const VexaFdctFunctions* const VexaFdctSse2;
const VexaFdctFunctions& VexaFdctSelect(uint32_t enabledFeatures);
