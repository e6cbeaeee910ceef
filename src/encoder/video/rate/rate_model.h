// The cost model of one plane kind, its word layout and the routines that
// keep it: the estimates from the recent history of each bundle, the
// colour-value estimate from the plane's changed-pixel statistic, the
// observations the plane encoder reports and the end-of-frame correction.
#pragma once
#include <cstdint>

#include "encoder/video/rate/bundle_spend.h"

// Plane kinds, in the order of every four-element array of the frame coder.
enum : uint32_t { kVexaPlaneY = 0, kVexaPlaneCr = 1, kVexaPlaneCb = 2, kVexaPlaneAlpha = 3 };

// The 83-word cost model of one plane kind: estimates r0..r7 in 1/256 bit,
// then the history groups.
struct VexaRateModel {
  uint32_t words[83];
};
static_assert(sizeof(VexaRateModel) == 83 * 4);

// Words 0-7: the estimates r0..r7 in 1/256 bit.
enum VexaRateEstimate : uint32_t {
  kVexaRateBlockType = 0,     // r0: one block-type value
  kVexaRateSubBlockType = 1,  // r1: one sub-block-type value
  kVexaRateColor = 2,         // r2: one colour value
  kVexaRatePattern = 3,       // r3: the eight pattern bytes of a block
  kVexaRateMotion = 4,        // r4: one motion vector
  kVexaRateIntraDc = 5,       // r5: one intra DC value
  kVexaRateInterDc = 6,       // r6: one inter DC value
  kVexaRateRun = 7,           // r7: one run-length value
};

// First word of the group of estimate e. A history group is min, max, A[0..3]
// (bit totals, A[0] newest), B[0..3] (value counts plus one); r2's group is
// min, max, correction, offset, divisor.
inline constexpr uint32_t VexaRateGroup(uint32_t e) {
  return e < 2 ? 8 + 10 * e : e == 2 ? 28 : 33 + 10 * (e - 3);
}
inline constexpr uint32_t kVexaRateMin = 0, kVexaRateMax = 1, kVexaRateA = 2, kVexaRateB = 6;
inline constexpr uint32_t kVexaRateCorrection = 30, kVexaRateOffset = 31, kVexaRateDivisor = 32;

// Starting values of the four models (Y, Cr, Cb, alpha).
void VexaRateModelStart(VexaRateModel models[4]);
// Recomputes r0, r1 and r3..r7 from the histories and shifts them.
void VexaRateModelEstimate(VexaRateModel* model);

// Recomputes r2 from the plane's changed pixels (against the reference, or
// none for a key frame): the entropy in 1/256 bit per counted pixel plus the
// correction learnt from the last frame.
void VexaPlaneStatistic(const uint8_t* plane, VexaRateModel* model, const uint8_t* reference,
                        uint32_t width, uint32_t rows);
// The same in pieces, for bands of rows side by side: the counted pixels of
// rows firstRow .. endRow - 1 added into hist (hist[256]: their number), each
// band remembering the pixel before it; then r2 and its words from the counts
// of all rows.
void VexaPlaneStatisticCounts(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                              uint32_t firstRow, uint32_t endRow, uint32_t hist[257]);
void VexaPlaneStatisticFinish(VexaRateModel* model, const uint32_t hist[257], uint32_t rows);
// Feeds the model with what one plane cost (bundles of more than 10 values).
void VexaRateModelObserve(VexaRateModel* model, const VexaBundleSpend& spend);
// End of frame: the correction becomes the observed cost per colour value
// minus this frame's entropy estimate.
void VexaRateModelFeedback(VexaRateModel* model);
