// Block helpers shared by the trials and the plane encoder: copies between a
// plane and 64 contiguous bytes, the half-resolution forms of a 16x16 area,
// the run grouping of the Run blocks, and the motion residue.
#pragma once
#include <cstdint>

void VexaReadBlock(const uint8_t* at, uint32_t pitch, uint8_t out[64]);
void VexaWriteBlock(const uint8_t in[64], uint8_t* at, uint32_t pitch);
// 16x16 area to 8x8: each value the mean, rounded down, of the two middle
// values of its 2x2 group.
void VexaHalveBlock(const uint8_t* area, uint32_t pitch, uint8_t out[64]);
// 8x8 to 16x16, every sample as a 2x2 square.
void VexaDoubleBlock(const uint8_t in[64], uint8_t* area, uint32_t pitch);
// Groups 64 scan-ordered values into runs of at most 16 whose spread (max -
// min) stays within t, each value replaced by its run's median (the middle
// value, or the mean rounded down of the two middle ones). Returns the next
// tolerance that changes the grouping: the smallest spread that ended a run
// (256 when none did).
uint32_t VexaGroupRuns(const uint8_t in[64], uint32_t t, uint8_t out[64]);
// Source minus prediction as 64 signed bytes, wrapping.
void VexaBlockResidue(const uint8_t* src, uint32_t srcPitch, const uint8_t* pred,
                      uint32_t predPitch, int8_t out[64]);
