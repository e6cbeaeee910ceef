// The DirectShow reader's arithmetic: the MPEG frame-rate table, the time
// DSFileGet asks for, and a wide a x b / c.
#pragma once
#include <cstdint>

namespace vexa::ds {

// frame_rate_code of an MPEG sequence header (ISO/IEC 13818-2); false for
// codes outside 1 to 8.
bool MpegFrameRate(uint32_t code, uint32_t* numerator, uint32_t* denominator);

// a x b / c with a 128-bit product, all ones when the result does not fit or c is 0.
uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c);

// The time (100 ns) of frame index: the later of its nominal time by the rate
// and its proportional time in the duration, rounded.
int64_t FrameTime(uint32_t index, uint32_t rateNumerator, uint32_t rateDenominator,
                  int64_t duration, uint32_t frames);

// Frames of a duration (100 ns) at a rate, at least 1.
uint32_t FramesOfDuration(int64_t duration, uint32_t rateNumerator, uint32_t rateDenominator);

}  // namespace vexa::ds
