// The distance kernels of the block search: the sum of absolute differences
// of an 8x8 block against a reference position (abandoned once it passes a
// limit) and the sum of squared errors of contiguous blocks. A plain and an
// SSE2 version give identical results.
#pragma once
#include <cstdint>

struct VexaBlockDistanceFunctions {
  // block: 64 contiguous bytes; ref: the 8x8 block at pitch. Adds row sums and
  // stops as soon as the partial sum exceeds limit (returning that partial
  // sum, above limit); otherwise the whole sum.
  uint32_t (*sad)(const uint8_t* block, const uint8_t* ref, uint32_t pitch, uint32_t limit);
  // Squared errors of n contiguous bytes, n a multiple of 16 (64 or 256).
  uint32_t (*sse)(const uint8_t* a, const uint8_t* b, uint32_t n);
  // Sums of absolute differences of the block against every position
  // ref + ox for ox = left .. right; each position's 8x8 block must lie in
  // the plane, no byte right of ref + right + 7 is read. Only sums below
  // limit need be exact: the others may be any value not below it. Returns
  // the least of the sums (exact when below limit); when that is below
  // limit, out[ox - left] holds the sums so (else what out holds is not
  // defined).
  uint32_t (*sadRow)(const uint8_t* block, const uint8_t* ref, uint32_t pitch, int left, int right,
                     uint32_t limit, uint32_t* out);
};

extern const VexaBlockDistanceFunctions VexaBlockDistancePlain;
// The SSE2 versions, when this build has them (null otherwise).
extern const VexaBlockDistanceFunctions* const VexaBlockDistanceSse2;
const VexaBlockDistanceFunctions& VexaBlockDistanceSelect(uint32_t enabledFeatures);

// Sum of absolute differences of one row of 8 bytes.
uint32_t VexaBlockSad(const uint8_t* a, const uint8_t* b);
