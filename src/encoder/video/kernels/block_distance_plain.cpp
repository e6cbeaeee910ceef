/*
 * Plain forms of the block distance kernels, the 8x8 box sums that feed the row search's lower
 * bounds, and the choice between this table and the SSE2 one. VexaBoxSums fills the box table from
 * a plane. SadRowPlain then compares each position's box sum with the block's own sum before
 * paying for a full sum. VexaBlockDistanceSelect returns the SSE2 table only when the feature word
 * has the SSE2 bit and the build supplied that table.
 */
#include <cstddef>

#include "common/features.h"
#include "encoder/video/kernels/block_distance.h"

uint32_t VexaBlockSad(const uint8_t* a, const uint8_t* b) {
  uint32_t s = 0;
  for (int i = 0; i < 8; ++i) s += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  return s;
}

namespace {

constexpr uint32_t kVexaMaxBoxWidth = 1024;  // columns of the box sums done at once

// The limit is checked only after each whole row, so a returned partial sum can pass limit by up
// to one row's differences (at most 8 x 255).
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

// A sum of absolute differences is never below the difference of the two blocks' sums, so bound is
// a true lower bound. For example, box 900 and blockSum 1000 give 100, and with limit 80 the
// position stores 100 without being summed. Every out entry is written, and the result may be a
// bound at or above limit.
uint32_t SadRowPlain(const uint8_t* block, const uint8_t* ref, uint32_t pitch, int left, int right,
                     uint32_t limit, const uint16_t* box, uint32_t blockSum, uint32_t* out) {
  uint32_t least = 0xFFFFFFFFu;
  for (int ox = left; ox <= right; ++ox) {
    const uint32_t b = box[ox - left];
    const uint32_t bound = b > blockSum ? b - blockSum : blockSum - b;
    const uint32_t s = bound >= limit ? bound : SadPlain(block, ref + ox, pitch, 0xFFFFFFFFu);
    out[ox - left] = s;
    least = s < least ? s : least;
  }
  return least;
}

}  // namespace

const VexaBlockDistanceFunctions VexaBlockDistancePlain = {SadPlain, SsePlain, SadRowPlain};

void VexaBoxSums(const uint8_t* plane, uint32_t width, uint32_t height, uint16_t* box,
                 uint32_t firstRow, uint32_t endRow) {
  if (width < 8 || height < 8) return;
  // The last block row starts at height - 8, so endRow may be at most height - 7.
  if (endRow > height - 7) endRow = height - 7;
  if (firstRow >= endRow) return;
  // Column sums of eight rows, slid down a row at a time; each row of boxes
  // slides eight of them along.
  uint16_t column[kVexaMaxBoxWidth];
  // Chunks advance by 1017 columns and overlap the previous chunk's last seven, so each block
  // start gets its eight columns: width 2000 gives chunks at 0 and 1017. Box sums reach at most 64
  // x 255 = 16320, so they fit in 16 bits.
  for (uint32_t x0 = 0; x0 + 8 <= width; x0 += kVexaMaxBoxWidth - 7) {
    const uint32_t span = width - x0 < kVexaMaxBoxWidth ? width - x0 : kVexaMaxBoxWidth;
    const uint8_t* top = plane + size_t{firstRow} * width + x0;
    for (uint32_t x = 0; x < span; ++x) {
      uint32_t c = 0;
      for (uint32_t r = 0; r < 8; ++r) c += top[size_t{r} * width + x];
      column[x] = static_cast<uint16_t>(c);
    }
    for (uint32_t y = firstRow;; ++y) {
      uint16_t* out = box + size_t{y} * width + x0;
      uint32_t sum = 0;
      for (uint32_t x = 0; x < 8; ++x) sum += column[x];
      out[0] = static_cast<uint16_t>(sum);
      for (uint32_t x = 8; x < span; ++x) {
        sum += column[x] - column[x - 8];
        out[x - 7] = static_cast<uint16_t>(sum);
      }
      // Stopping before the slide keeps the read of row y + 8 inside the plane.
      if (y + 1 >= endRow) break;
      const uint8_t* leave = plane + size_t{y} * width + x0;
      const uint8_t* enter = leave + size_t{8} * width;
      for (uint32_t x = 0; x < span; ++x)
        column[x] = static_cast<uint16_t>(column[x] + enter[x] - leave[x]);
    }
  }
}

const VexaBlockDistanceFunctions& VexaBlockDistanceSelect(uint32_t enabledFeatures) {
  if ((enabledFeatures & kVexaFeatureSSE2) && VexaBlockDistanceSse2) return *VexaBlockDistanceSse2;
  return VexaBlockDistancePlain;
}
