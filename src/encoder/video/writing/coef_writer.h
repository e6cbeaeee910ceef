// The writing side of a block's inline coefficient and residue data: the
// writer answers every question of the decoder's position-list passes from
// the bit lengths of the values, and a counter walks the same passes to tell,
// without writing, how many bits the data takes.
#pragma once
#include <cstdint>

#include "decoder/video/bit_reader.h"
#include "encoder/video/writing/bit_writer.h"

// Writes coefficients 1 to 63 (natural positions) as the decoder's
// VexaReadDctCoeffs reads them: the 4-bit plane count N, then the passes.
// Magnitudes must be below 32768.
void VexaWriteDctCoeffs(const int16_t coef[64], VexaBitWriter& w);
// The bits VexaWriteDctCoeffs writes for coef (the plane count included).
// Counted in closed form from each group's largest bit length and number of
// non-zero values (coef_bits.cpp); VexaCoefBitsByPasses walks the passes and
// is the reference it must equal.
uint32_t VexaCoefBits(const int16_t coef[64]);
uint32_t VexaCoefBitsByPasses(const int16_t coef[64]);

// The changes a residue of 64 signed values needs (one per set magnitude bit);
// the 7-bit change count n in front of its data is this minus 1 (0 for none).
uint32_t VexaResidueChangeCount(const int8_t residue[64]);
// Writes the residue data (natural positions) for change count n: the 3-bit
// plane field, then the planes, ending as the decoder does after n + 1
// changes or after the last plane. Returns the changes made. Residue blocks
// are never chosen by the encoder; the writer serves tests and completeness.
uint32_t VexaWriteResidue(const int8_t residue[64], VexaBitWriter& w, uint32_t n);
// Reads residue data back (change count n) into a block by natural position.
void VexaResidueBlock(int16_t block[64], VexaBitReader& r, uint32_t n);
