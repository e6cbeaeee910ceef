// The QuickTime readers' arithmetic, apart from the toolbox calls.
#pragma once
#include <cstdint>

namespace vexa::qt {

// Frame count of a visual track whose movie has no "vide" media: by the
// track's first next interesting time from 0 (kNoTime: the caller's rate, 15/1
// when either value is 0; exactly 1: 30000/1001; otherwise the sample count).
uint32_t FramesWithoutVideoMedia(int32_t firstStep, uint32_t sampleCount, uint32_t duration,
                                 uint32_t timeScale, uint32_t rateNumerator,
                                 uint32_t rateDenominator);

// The ratio of two 64-bit products as it stands when both fit 32 bits, else
// reduced (then scaled down) until they do.
void FitRate(uint64_t numerator, uint64_t denominator, uint32_t* outNumerator,
             uint32_t* outDenominator);

}  // namespace vexa::qt
