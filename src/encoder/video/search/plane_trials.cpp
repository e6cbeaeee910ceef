/*
 * Runs each trial stage of one plane as a pass on the worker pool. Each pass builds one
 * VexaPlaneTrials task, and its item functions map an item number to an 8x8 block or a 16x16 area
 * in raster order and write into that item's record. For inter frames the motion search runs
 * first, and its dx, dy are then read by the block trials. The search runs either plain or after a
 * pass that fills box sums of the reference. Key frames skip the search, and the trials zero the
 * vector. Both searches share one clipped range, one scan order and one tie rule.
 */
#include "encoder/video/search/plane_trials.h"

#include <algorithm>
#include <cstddef>

#include "common/memory.h"
#include "encoder/video/kernels/block_helpers.h"
#include "encoder/video/search/block_trials.h"
#include "encoder/workers/worker_pool.h"

namespace {

// blocks and areas both point at the given records, so one task serves either the 8x8 or the 16x16
// passes. The kernel tables come from the feature word, and box stays null except for the motion
// pass that has scratch.
VexaPlaneTrials MakeTask(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                         uint32_t height, VexaBlockRecord* records, bool key, const uint32_t* est,
                         uint32_t features, uint16_t* box = nullptr) {
  return {
      plane, reference, width, height, records, records, key, est, VexaTrialKernelsSelect(features),
      box};
}

// The abandoning search, for a pass without box sums.
void PlainMotionItem(void* arg, uint32_t i) {
  // Item i is block (i % perRow, i / perRow) in raster order: with width 64 there are 8 blocks per
  // row, so item 10 is the block at x = 16, y = 8.
  const VexaPlaneTrials& t = *static_cast<VexaPlaneTrials*>(arg);
  const uint32_t perRow = t.width / 8;
  VexaBlockRecord& r = t.blocks[i];
  VexaMotionSearch(t.plane, t.reference, t.width, t.height, 8 * (i % perRow), 8 * (i / perRow),
                   t.kernels.distance->sad, &r.dx, &r.dy);
}

}  // namespace

uint32_t VexaBoxSumsItems(uint32_t height) {
  // There is one box-sum row position for each row where an 8-row block fits, height - 7 of them,
  // split into items of kVexaBoxRowsPerItem rows and rounded up. Height 64 gives 57 positions and
  // 2 items; below 8 rows there are none.
  return height < 8 ? 0 : (height - 7 + kVexaBoxRowsPerItem - 1) / kVexaBoxRowsPerItem;
}

void VexaBoxSumsItem(void* arg, uint32_t i) {
  const VexaPlaneTrials& t = *static_cast<VexaPlaneTrials*>(arg);
  const uint32_t first = i * kVexaBoxRowsPerItem;
  // The last item's range can pass the last row position: with height 64, item 1 asks for rows 32
  // to 64 of the 57.
  VexaBoxSums(t.reference, t.width, t.height, t.box, first, first + kVexaBoxRowsPerItem);
}

void VexaMotionItem(void* arg, uint32_t i) {
  const VexaPlaneTrials& t = *static_cast<VexaPlaneTrials*>(arg);
  const uint32_t perRow = t.width / 8;
  VexaBlockRecord& r = t.blocks[i];
  // This reads box sums of the whole reference, so it must run in a pass that starts after the
  // VexaBoxSumsItem pass has returned.
  VexaMotionSearchRows(t.plane, t.reference, t.box, t.width, t.height, 8 * (i % perRow),
                       8 * (i / perRow), *t.kernels.distance, &r.dx, &r.dy);
}

void VexaBlockTrialItem(void* arg, uint32_t i) {
  const VexaPlaneTrials& t = *static_cast<VexaPlaneTrials*>(arg);
  const uint32_t perRow = t.width / 8;
  const uint32_t x = 8 * (i % perRow), y = 8 * (i / perRow);
  VexaBlockRecord& r = t.blocks[i];
  const size_t at = size_t{y} * t.width + x;
  uint8_t S[64], C[64], M[64];
  int8_t residue[64];
  VexaReadBlock(t.plane + at, t.width, S);
  // Key frames have no reference. The vector is reset, and C, M and residue are zeroed so the
  // trials read defined values.
  if (t.key) {
    r.dx = r.dy = 0;
    std::fill_n(C, 64, 0);
    std::fill_n(M, 64, 0);
    std::fill_n(residue, 64, 0);
  } else {
    VexaReadBlock(t.reference + at, t.width, C);
    // This requires dx, dy from the motion search of this plane and reference, whose clipping
    // keeps the moved block inside the plane. For example, at = 8 * width + 16 with dx = -3, dy =
    // 2 reads from row 10, column 13.
    const ptrdiff_t moved =
        static_cast<ptrdiff_t>(at) + static_cast<ptrdiff_t>(r.dy) * t.width + r.dx;
    VexaReadBlock(t.reference + moved, t.width, M);
    VexaBlockResidue(S, 8, M, 8, residue);
  }
  VexaBlockCandidate list[kVexaBlockTrialCapacity];
  const uint32_t n = VexaTryBlock(S, C, M, residue, t.key, t.est, t.kernels, list);
  VexaStoreBlockCandidates(&r, list, n, t.est);
}

void VexaScaledTrialItem(void* arg, uint32_t i) {
  const VexaPlaneTrials& t = *static_cast<VexaPlaneTrials*>(arg);
  // width / 16 drops a trailing 8-column strip when the padded width is an odd multiple of 8:
  // width 72 gives 4 areas per row, covering columns 0 to 63.
  const uint32_t perRow = t.width / 16;
  const uint32_t x = 16 * (i % perRow), y = 16 * (i / perRow);
  const size_t at = size_t{y} * t.width + x;
  uint8_t A[256], C[256], H[64];
  for (uint32_t row = 0; row < 16; ++row) {
    std::copy_n(t.plane + at + size_t{row} * t.width, 16, A + 16 * row);
    // For key frames C is left unset; VexaTryScaledBlock reads it only when key is false.
    if (!t.key) std::copy_n(t.reference + at + size_t{row} * t.width, 16, C + 16 * row);
  }
  VexaHalveBlock(A, 16, H);
  VexaBlockCandidate list[kVexaAreaTrialCapacity];
  const uint32_t n = VexaTryScaledBlock(A, C, H, t.key, t.est, t.kernels, list);
  VexaStoreScaledCandidates(&t.areas[i], list, n, t.est);
}

void VexaMotionSearch(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                      uint32_t height, uint32_t x, uint32_t y,
                      uint32_t (*sad)(const uint8_t*, const uint8_t*, uint32_t, uint32_t),
                      int8_t* dx, int8_t* dy) {
  constexpr int kRange = 15;
  // The offsets are clipped so the moved block stays inside the plane: with width 64, x = 56 gives
  // left = -15 and right = 0, while x = 0 gives left = 0 and right = 15.
  const int top = std::max(-kRange, -static_cast<int>(y));
  const int bottom = std::min(kRange, static_cast<int>(height) - static_cast<int>(y) - 8);
  const int left = std::max(-kRange, -static_cast<int>(x));
  const int right = std::min(kRange, static_cast<int>(width) - static_cast<int>(x) - 8);
  uint8_t block[64];
  VexaReadBlock(plane + size_t{y} * width + x, width, block);
  // This starts above any sum of 64 absolute differences (at most 64 x 255 = 16320), so the first
  // position tried becomes the best. It is passed to sad as the bound at which it may stop
  // summing.
  uint32_t best = 0x7ffffff;
  int bestX = 0, bestY = 0;
  // dy: 0 .. bottom, then top .. -1; dx likewise within each row.
  const int rows = bottom - top + 1, cols = right - left + 1;
  for (int iy = 0; iy < rows; ++iy) {
    // With bottom = 3 and top = -2, oy runs 0, 1, 2, 3, -2, -1. Offset zero is therefore tried
    // first, and since only a strictly smaller sum replaces the best, it wins every tie.
    const int oy = iy <= bottom ? iy : top + (iy - bottom - 1);
    const uint8_t* refRow =
        reference + static_cast<ptrdiff_t>(static_cast<int>(y) + oy) * width + x;
    for (int ix = 0; ix < cols; ++ix) {
      const int ox = ix <= right ? ix : left + (ix - right - 1);
      const uint32_t s = sad(block, refRow + ox, width, best);
      if (s < best) {
        best = s;
        bestX = ox;
        bestY = oy;
        // A perfect match ends the search only at a horizontal offset divisible by 4. An exact
        // match elsewhere is kept, and because no later sum is below zero, the rest of the scan
        // leaves it unchanged.
        if (s == 0 && (ox & 3) == 0) {
          *dx = static_cast<int8_t>(bestX);
          *dy = static_cast<int8_t>(bestY);
          return;
        }
      }
    }
  }
  *dx = static_cast<int8_t>(bestX);
  *dy = static_cast<int8_t>(bestY);
}

void VexaMotionSearchRows(const uint8_t* plane, const uint8_t* reference, const uint16_t* box,
                          uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                          const VexaBlockDistanceFunctions& distance, int8_t* dx, int8_t* dy) {
  constexpr int kRange = 15;
  const int top = std::max(-kRange, -static_cast<int>(y));
  const int bottom = std::min(kRange, static_cast<int>(height) - static_cast<int>(y) - 8);
  const int left = std::max(-kRange, -static_cast<int>(x));
  const int right = std::min(kRange, static_cast<int>(width) - static_cast<int>(x) - 8);
  uint8_t block[64];
  VexaReadBlock(plane + size_t{y} * width + x, width, block);
  uint32_t blockSum = 0;
  for (uint32_t i = 0; i < 64; ++i) blockSum += block[i];
  // blockSum feeds sadRow's box-sum bound. sums holds one entry per horizontal offset, cols being
  // at most 31 of its 32 slots.
  uint32_t best = 0x7ffffff, sums[2 * kRange + 2];
  int bestX = 0, bestY = 0;
  const int rows = bottom - top + 1, cols = right - left + 1;
  for (int iy = 0; iy < rows; ++iy) {
    const int oy = iy <= bottom ? iy : top + (iy - bottom - 1);
    const ptrdiff_t at = static_cast<ptrdiff_t>(static_cast<int>(y) + oy) * width + x;
    // Positions of sums the best or more (bounded or abandoned) cannot
    // replace it, and a row of them is passed over.
    if (distance.sadRow(block, reference + at, width, left, right, best, box + at + left, blockSum,
                        sums) >= best)
      continue;
    for (int ix = 0; ix < cols; ++ix) {
      const int ox = ix <= right ? ix : left + (ix - right - 1);
      // sums is indexed from left, so ox = left is entry 0. Taking the entries in
      // VexaMotionSearch's order keeps ties and the early end resolved the same way.
      const uint32_t s = sums[ox - left];
      if (s < best) {
        best = s;
        bestX = ox;
        bestY = oy;
        if (s == 0 && (ox & 3) == 0) {
          *dx = static_cast<int8_t>(bestX);
          *dy = static_cast<int8_t>(bestY);
          return;
        }
      }
    }
  }
  *dx = static_cast<int8_t>(bestX);
  *dy = static_cast<int8_t>(bestY);
}

void VexaRunMotionSearch(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                         uint32_t height, VexaBlockRecord* records,
                         const VexaPlaneTrialSetup& setup) {
  uint16_t* box = setup.boxSums;
  void* own = nullptr;
  // The scratch is width x height + 32 entries of 2 bytes each: 640x480 needs (307200 + 32) x 2 =
  // 614464 bytes. Sizes at or above 0x7FFFFFFF bytes get no scratch.
  const uint64_t boxBytes = (uint64_t{width} * height + 32) * 2;
  if (!box && boxBytes < 0x7FFFFFFFu)
    box = static_cast<uint16_t*>(own = utilmalloc(static_cast<uint32_t>(boxBytes)));
  VexaPlaneTrials task =
      MakeTask(plane, reference, width, height, records, false, nullptr, setup.features, box);
  const uint32_t blocks = (width / 8) * (height / 8);
  try {
    // Each VexaRunPool call returns after all its items, so every box sum is written before the
    // first motion item starts. Without scratch, the plain search runs instead.
    if (box) {
      VexaRunPool(VexaBoxSumsItems(height), setup.workers, VexaBoxSumsItem, &task, setup.pool);
      VexaRunPool(blocks, setup.workers, VexaMotionItem, &task, setup.pool);
    } else {
      VexaRunPool(blocks, setup.workers, PlainMotionItem, &task, setup.pool);
    }
  } catch (...) {  // an item out of memory: the pass is given up
    // own stays null when the caller supplied setup.boxSums, so only scratch made here is
    // released, on both the throwing and the normal path.
    utilfree(own);
    throw;
  }
  utilfree(own);
}

void VexaRunBlockTrials(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                        uint32_t height, VexaBlockRecord* records, bool key, const uint32_t est[8],
                        const VexaPlaneTrialSetup& setup) {
  VexaPlaneTrials task =
      MakeTask(plane, reference, width, height, records, key, est, setup.features);
  VexaRunPool((width / 8) * (height / 8), setup.workers, VexaBlockTrialItem, &task, setup.pool);
}

void VexaRunScaledTrials(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                         uint32_t height, VexaBlockRecord* areas, bool key, const uint32_t est[8],
                         const VexaPlaneTrialSetup& setup) {
  VexaPlaneTrials task = MakeTask(plane, reference, width, height, areas, key, est, setup.features);
  VexaRunPool((width / 16) * (height / 16), setup.workers, VexaScaledTrialItem, &task, setup.pool);
}

void VexaFullPlaneTrials(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                         uint32_t height, VexaBlockRecord* records, bool key, const uint32_t est[8],
                         const VexaPlaneTrialSetup& setup) {
  // The motion search fills dx, dy of every record before the block trials read them.
  if (!key) VexaRunMotionSearch(plane, reference, width, height, records, setup);
  VexaRunBlockTrials(plane, reference, width, height, records, key, est, setup);
}

void VexaHalfPlaneTrials(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                         uint32_t height, VexaBlockRecord* areas, bool key, const uint32_t est[8],
                         const VexaPlaneTrialSetup& setup) {
  // areas holds one record per 16x16 area, (width / 16) x (height / 16) of them.
  VexaRunScaledTrials(plane, reference, width, height, areas, key, est, setup);
}
