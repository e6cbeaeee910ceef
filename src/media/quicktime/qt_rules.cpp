/*
 * Frame counting for a visual track that has no video media, and fitting a 64-bit rate ratio into
 * two 32-bit fields. Both are plain arithmetic with no toolbox calls, and results are clamped or
 * scaled down instead of being allowed to overflow.
 */
#include "media/quicktime/qt_rules.h"

#include <numeric>

#include "media/quicktime/qt_toolbox.h"

namespace vexa::qt {

uint32_t FramesWithoutVideoMedia(int32_t firstStep, uint32_t sampleCount, uint32_t duration,
                                 uint32_t timeScale, uint32_t rateNumerator,
                                 uint32_t rateDenominator) {
  // A zero time scale would divide by zero below, so the sample count is kept as it is.
  if (timeScale == 0) return sampleCount;
  uint64_t frames = sampleCount;
  if (firstStep == kNoTime) {
    if (rateNumerator == 0 || rateDenominator == 0) rateNumerator = 15, rateDenominator = 1;
    // Example: duration 6000 at time scale 600 with the default 15/1 gives 6000 * 15 / 600 = 150
    // frames.
    frames = uint64_t(duration) * rateNumerator / (uint64_t(timeScale) * rateDenominator);
  } else if (firstStep == 1) {
    // Example: duration 600 at time scale 600 gives 18000000 / 600600 = 29 frames.
    frames = uint64_t(duration) * 30000 / (uint64_t(timeScale) * 1001);
  }
  return frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(frames);
}

void FitRate(uint64_t numerator, uint64_t denominator, uint32_t* outNumerator,
             uint32_t* outDenominator) {
  constexpr uint64_t kMax = 0xFFFFFFFFu;
  // Reducing by the common divisor loses nothing; the halving below only runs if the reduced
  // values still do not fit, and it keeps the ratio only approximately.
  if (numerator > kMax || denominator > kMax) {
    if (uint64_t g = std::gcd(numerator, denominator); g > 1) numerator /= g, denominator /= g;
  }
  while (numerator > kMax || denominator > kMax) numerator >>= 1, denominator >>= 1;
  *outNumerator = uint32_t(numerator);
  *outDenominator = uint32_t(denominator);
}

}  // namespace vexa::qt
