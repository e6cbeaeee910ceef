/*
 * Block copies, 2:1 scaling, run grouping and residue for 8x8 blocks held as 64 contiguous
 * raster-order bytes, with plane positions given by a start pointer and pitch. VexaHalveBlock and
 * VexaDoubleBlock convert between a 16x16 area and an 8x8 block. VexaGroupRuns returns the next
 * tolerance, so a caller can step t through only the values that change the grouping.
 */
#include "encoder/video/kernels/block_helpers.h"

#include <algorithm>
#include <cstring>

void VexaReadBlock(const uint8_t* at, uint32_t pitch, uint8_t out[64]) {
  for (int y = 0; y < 8; ++y) std::memcpy(out + 8 * y, at + static_cast<size_t>(y) * pitch, 8);
}

void VexaWriteBlock(const uint8_t in[64], uint8_t* at, uint32_t pitch) {
  for (int y = 0; y < 8; ++y) std::memcpy(at + static_cast<size_t>(y) * pitch, in + 8 * y, 8);
}

void VexaHalveBlock(const uint8_t* area, uint32_t pitch, uint8_t out[64]) {
  for (int y = 0; y < 8; ++y) {
    const uint8_t* r0 = area + static_cast<size_t>(2 * y) * pitch;
    const uint8_t* r1 = r0 + pitch;
    for (int x = 0; x < 8; ++x) {
      uint32_t a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], d = r1[2 * x + 1];
      // The two middle values of four: the sum less the largest and the smallest.
      const uint32_t hi = std::max(std::max(a, b), std::max(c, d));
      const uint32_t lo = std::min(std::min(a, b), std::min(c, d));
      // Dropping the extremes keeps a single outlier out: 10, 20, 30 and 200 give (260 - 200 - 10)
      // >> 1 = 25.
      out[8 * y + x] = static_cast<uint8_t>((a + b + c + d - hi - lo) >> 1);
    }
  }
}

void VexaDoubleBlock(const uint8_t in[64], uint8_t* area, uint32_t pitch) {
  for (int y = 0; y < 8; ++y) {
    uint8_t row[16];
    for (int x = 0; x < 8; ++x) row[2 * x] = row[2 * x + 1] = in[8 * y + x];
    std::memcpy(area + static_cast<size_t>(2 * y) * pitch, row, 16);
    std::memcpy(area + static_cast<size_t>(2 * y + 1) * pitch, row, 16);
  }
}

// Runs grow greedily from the left. A run ended by the 16-value cap or by the block's end does not
// lower next.
uint32_t VexaGroupRuns(const uint8_t in[64], uint32_t t, uint8_t out[64]) {
  uint32_t next = 256;
  for (uint32_t p = 0; p < 64;) {
    uint32_t lo = in[p], hi = in[p], len = 1;
    while (len < 16 && p + len < 64) {
      const uint32_t v = in[p + len];
      const uint32_t nlo = std::min(lo, v), nhi = std::max(hi, v);
      if (nhi - nlo > t) {
        // With t = 5, the values 10, 12, 20 end a run at spread 10, so next is at most 10, the
        // smallest t that would take 20 into the run.
        next = std::min(next, nhi - nlo);
        break;
      }
      lo = nlo;
      hi = nhi;
      ++len;
    }
    uint8_t sorted[16];
    for (uint32_t i = 0; i < len; ++i) {  // insertion sort: at most 16 values
      uint32_t j = i;
      for (; j > 0 && sorted[j - 1] > in[p + i]; --j) sorted[j] = sorted[j - 1];
      sorted[j] = in[p + i];
    }
    const uint8_t median = len & 1
                               ? sorted[len / 2]
                               : static_cast<uint8_t>((sorted[len / 2 - 1] + sorted[len / 2]) >> 1);
    std::memset(out + p, median, len);
    p += len;
  }
  return next;
}

void VexaBlockResidue(const uint8_t* src, uint32_t srcPitch, const uint8_t* pred,
                      uint32_t predPitch, int8_t out[64]) {
  // The difference wraps modulo 256: src 200 and pred 10 give 190, stored as -66.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      out[8 * y + x] =
          static_cast<int8_t>(static_cast<uint8_t>(src[static_cast<size_t>(y) * srcPitch + x] -
                                                   pred[static_cast<size_t>(y) * predPitch + x]));
}
