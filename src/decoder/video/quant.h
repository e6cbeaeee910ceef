// The quantiser tables of the video bitstream, shared by the decoder and the
// encoder: by quantiser index q (0 to 15) an intra and an inter table of 64
// values by natural position (row * 8 + column).
#pragma once
#include <cstdint>

enum VexaQuantKind : uint32_t { kVexaQuantIntra = 0, kVexaQuantInter = 1 };

// Dequantisation: d[p] = (C[p] * table[p]) >> 11.
extern const uint32_t (&VexaDequantTables)[2][16][64];
// Quantisation (encoder side): 524288 / f rounded as the rule says.
extern const uint32_t (&VexaQuantTables)[2][16][64];

// The double-precision factor f of the rule, for the tests and the encoder.
double VexaQuantFactor(VexaQuantKind kind, uint32_t q, uint32_t p);
