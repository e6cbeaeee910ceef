// The distance kernels of the block search: the sum of absolute differences
// of an 8x8 block against a reference position (abandoned once it passes a
// limit), the same over a row of positions (passing over those that a lower
// bound rules out) and the sum of squared errors of contiguous blocks. A
// plain and an SSE2 version give identical results.
#pragma once
#include <cstdint>

struct VexaBlockDistanceFunctions {
  // block: 64 contiguous bytes; ref: the 8x8 block at pitch. Adds row sums and
  // stops as soon as the partial sum exceeds limit (returning that partial
  // sum, above limit); otherwise the whole sum.
  uint32_t (*sad)(const uint8_t* block, const uint8_t* ref, uint32_t pitch, uint32_t limit);
  // Squared errors of n contiguous bytes, n a multiple of 16 (64 or 256).
  uint32_t (*sse)(const uint8_t* a, const uint8_t* b, uint32_t n);
  // Sums of absolute differences of the block against the positions ref + ox,
  // ox = left .. right (at most 31), for a search that takes only sums below
  // limit. box[ox - left] is the sum of the reference's 8x8 block at the
  // position (32 entries are read) and blockSum the block's own: their
  // distance bounds the position's sum from below, and a position whose
  // bound is limit or more may get its bound in place of its sum
  // (out[ox - left]). Returns the smallest sum below limit, or a value of
  // limit or more when there is none (out may then be left unwritten). Each
  // position's block must lie in the plane; no byte right of ref + right + 7
  // is read.
  uint32_t (*sadRow)(const uint8_t* block, const uint8_t* ref, uint32_t pitch, int left, int right,
                     uint32_t limit, const uint16_t* box, uint32_t blockSum, uint32_t* out);
};

extern const VexaBlockDistanceFunctions VexaBlockDistancePlain;
// The SSE2 versions, when this build has them (null otherwise).
extern const VexaBlockDistanceFunctions* const VexaBlockDistanceSse2;
const VexaBlockDistanceFunctions& VexaBlockDistanceSelect(uint32_t enabledFeatures);

// Sum of absolute differences of one row of 8 bytes.
uint32_t VexaBlockSad(const uint8_t* a, const uint8_t* b);

// The sum of every 8x8 block of a plane: box[y * width + x] for the block at
// (x, y), x <= width - 8 and y <= height - 8 (the rest is not written), for
// the rows y from firstRow below endRow. The search reads up to 32 entries
// from a position: give the box room for width x height + 32 entries.
void VexaBoxSums(const uint8_t* plane, uint32_t width, uint32_t height, uint16_t* box,
                 uint32_t firstRow = 0, uint32_t endRow = 0xFFFFFFFFu);
