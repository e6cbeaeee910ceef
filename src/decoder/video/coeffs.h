// The readers of a block's inline coefficient and residue data, shared by the
// decoder and the encoder's reconstruction. Both walk the position list of
// position_list.h (the encoder's writers walk the same); values are found
// plane by plane.
#pragma once
#include <cstdint>

#include "decoder/video/bit_reader.h"

// Reads the coefficient data and stores coefficients 1 to 63 at their natural
// positions (0 where not met); coef[0] is left as the caller set it. Returns
// the plane count N (0: no coefficient beyond the DC).
uint32_t VexaReadDctCoeffs(VexaBitReader& r, int16_t coef[64]);
// Reads the residue data into 64 signed bytes in scan order, which the caller
// has zeroed; stops after n + 1 changes.
void VexaReadResidue(VexaBitReader& r, int8_t residue[64], uint32_t n);
// dst = src + residue (scan index k at natural position VexaCoefScan[k]), modulo 256.
void VexaAddResidue(uint8_t* dst, const uint8_t* src, VexaBitReader& r, uint32_t n, uint32_t pitch);
// The same with separate pitches; dst and src may be the same block.
void VexaAddResidueTo(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch,
                      VexaBitReader& r, uint32_t n);
