#include "encoder/video/kernels/block_distance.h"

#include <cstddef>

#include "common/features.h"

uint32_t VexaBlockSad(const uint8_t* a, const uint8_t* b) {
  uint32_t s = 0;
  for (int i = 0; i < 8; ++i) s += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  return s;
}

namespace {

uint32_t SadPlain(const uint8_t* block, const uint8_t* ref, uint32_t pitch, uint32_t limit) {
  uint32_t s = 0;
  for (int y = 0; y < 8; ++y) {
    s += VexaBlockSad(block + 8 * y, ref + static_cast<size_t>(y) * pitch);
    if (s > limit) break;
  }
  return s;
}

uint32_t SsePlain(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint32_t s = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const int d = static_cast<int>(a[i]) - b[i];
    s += static_cast<uint32_t>(d * d);
  }
  return s;
}

uint32_t SadRowPlain(const uint8_t* block, const uint8_t* ref, uint32_t pitch, int left, int right,
                     uint32_t, uint32_t* out) {
  uint32_t least = 0xFFFFFFFFu;
  for (int ox = left; ox <= right; ++ox) {
    out[ox - left] = SadPlain(block, ref + ox, pitch, 0xFFFFFFFFu);
    if (out[ox - left] < least) least = out[ox - left];
  }
  return least;
}

}  // namespace

const VexaBlockDistanceFunctions VexaBlockDistancePlain = {SadPlain, SsePlain, SadRowPlain};

const VexaBlockDistanceFunctions& VexaBlockDistanceSelect(uint32_t enabledFeatures) {
  if ((enabledFeatures & kVexaFeatureSSE2) && VexaBlockDistanceSse2) return *VexaBlockDistanceSse2;
  return VexaBlockDistancePlain;
}
