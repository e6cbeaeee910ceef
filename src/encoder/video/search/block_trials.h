// The trials of one 8x8 block and of one 16x16 area at half resolution: every
// way the bitstream can code it, each with its rate (1/256 bit, priced with
// the plane's rate-model estimates) and its distortion (sum of squared errors
// against the source), reduced to a short list from cheap to exact.
#pragma once
#include <cstdint>

#include "decoder/video/idct.h"
#include "encoder/video/kernels/block_distance.h"
#include "encoder/video/kernels/doubled_distance.h"
#include "encoder/video/kernels/fdct.h"
#include "encoder/video/kernels/fill_colour.h"
#include "encoder/video/kernels/pattern_split.h"
#include "encoder/video/kernels/run_grouper.h"
#include "encoder/video/rate/block_record.h"
#include "encoder/video/writing/coef_bits.h"

// The kernel versions a pass uses. Every family chooses its version by the
// feature word's SSE2 bit alone, so there are two tables, each filled once on
// first use; the enabled feature word picks one.
struct VexaTrialKernels {
  const VexaFdctFunctions* fdct;
  const VexaIdctFunctions* idct;
  const VexaBlockDistanceFunctions* distance;
  const VexaCoefBitsFunctions* coefBits;
  const VexaRunGrouperFunctions* runGrouper;
  const VexaPatternFunctions* pattern;
  const VexaDoubledDistanceFunctions* doubled;
  const VexaFillColourFunctions* fillColour;
};
const VexaTrialKernels& VexaTrialKernelsSelect(uint32_t enabledFeatures);

// Longest trial lists before reduction.
inline constexpr uint32_t kVexaBlockTrialCapacity = 40;
inline constexpr uint32_t kVexaAreaTrialCapacity = 320;

// The trials of an 8x8 block: S the source block, C the co-located block of
// the current reconstruction, M the motion-compensated one, residue S - M
// (C, M and residue unused for key frames). est: the estimates r0..r7.
// Returns the reduced list's length.
uint32_t VexaTryBlock(const uint8_t S[64], const uint8_t C[64], const uint8_t M[64],
                      const int8_t residue[64], bool key, const uint32_t est[8],
                      const VexaTrialKernels& k, VexaBlockCandidate list[kVexaBlockTrialCapacity]);
// The trials stored in a record: thinned to 32, rates plus r0.
void VexaStoreBlockCandidates(VexaBlockRecord* record, VexaBlockCandidate* list, uint32_t n,
                              const uint32_t est[8]);

// The half-resolution trials of a 16x16 area: A the source area and C the
// co-located reference area (16x16 contiguous each), H the halved area.
// Returns the staircase's length (0: the area offers no half-resolution choice).
uint32_t VexaTryScaledBlock(const uint8_t A[256], const uint8_t C[256], const uint8_t H[64],
                            bool key, const uint32_t est[8], const VexaTrialKernels& k,
                            VexaBlockCandidate list[kVexaAreaTrialCapacity]);
// The area trials stored in a record: thinned to 31, rates plus 2 r0 + r1.
void VexaStoreScaledCandidates(VexaBlockRecord* record, VexaBlockCandidate* list, uint32_t n,
                               const uint32_t est[8]);
