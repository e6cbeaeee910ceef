// The trials of one plane, each an item pass on the worker pool: the motion
// search of every 8x8 block (inter frames), the block trials of every 8x8
// block, and the half-resolution trials of every 16x16 area. The frame
// pipeline runs the same items within one staged pass of all planes.
#pragma once
#include <cstdint>

#include "encoder/video/kernels/block_distance.h"
#include "encoder/video/rate/block_record.h"
#include "encoder/video/search/block_trials.h"

struct VexaWorkerPool;

struct VexaPlaneTrialSetup {
  uint32_t workers;                // 1 to 32, the caller included
  uint32_t features;               // the enabled feature word
  VexaWorkerPool* pool = nullptr;  // kept threads; null: threads made per pass
  // Scratch of width x height + 32 entries for the motion search's box sums
  // of the reference (null: the search makes its own).
  uint16_t* boxSums = nullptr;
};

// Width and height are the padded sizes (multiples of 8); every plane at pitch
// = width. reference: the plane's current reconstruction (unused when key).
// est: the plane model's estimates r0..r7.
void VexaFullPlaneTrials(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                         uint32_t height, VexaBlockRecord* records, bool key, const uint32_t est[8],
                         const VexaPlaneTrialSetup& setup);
void VexaHalfPlaneTrials(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                         uint32_t height, VexaBlockRecord* areas, bool key, const uint32_t est[8],
                         const VexaPlaneTrialSetup& setup);

void VexaRunMotionSearch(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                         uint32_t height, VexaBlockRecord* records,
                         const VexaPlaneTrialSetup& setup);
void VexaRunBlockTrials(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                        uint32_t height, VexaBlockRecord* records, bool key, const uint32_t est[8],
                        const VexaPlaneTrialSetup& setup);
void VexaRunScaledTrials(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                         uint32_t height, VexaBlockRecord* areas, bool key, const uint32_t est[8],
                         const VexaPlaneTrialSetup& setup);

// One plane's trial items, for a pass of the caller's making: the task all of
// them read (nothing of it changes during the pass), and the items.
struct VexaPlaneTrials {
  const uint8_t* plane;
  const uint8_t* reference;
  uint32_t width, height;
  VexaBlockRecord* blocks;  // 8x8 records: motion search and block trials
  VexaBlockRecord* areas;   // 16x16 records: half-size trials
  bool key;
  const uint32_t* est;  // the model's estimates, read by the trials
  VexaTrialKernels kernels;
  uint16_t* box;  // box sums of the reference: written by VexaBoxSumsItem, read by the search
};
// Rows of box sums per item of VexaBoxSumsItem.
inline constexpr uint32_t kVexaBoxRowsPerItem = 32;
uint32_t VexaBoxSumsItems(uint32_t height);
// Items of one plane's box sums (task: the VexaPlaneTrials).
void VexaBoxSumsItem(void* trials, uint32_t item);
void VexaMotionItem(void* trials, uint32_t block);
void VexaBlockTrialItem(void* trials, uint32_t block);
void VexaScaledTrialItem(void* trials, uint32_t area);

// The motion search of the 8x8 block at (x, y): within plus or minus 15, the
// first offset in scan order with the least sum of absolute differences.
void VexaMotionSearch(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                      uint32_t height, uint32_t x, uint32_t y,
                      uint32_t (*sad)(const uint8_t*, const uint8_t*, uint32_t, uint32_t),
                      int8_t* dx, int8_t* dy);
// The same search, each row of offsets summed by the kernel's sadRow against
// the best so far and then taken in the same order: a position is passed over
// when the distance of its reference block's sum (box, VexaBoxSums of the
// reference) from the block's sum is already the best or more, since its sum
// of absolute differences is at least that, and a row with no sum below the
// best changes nothing; so the offset found is the same.
void VexaMotionSearchRows(const uint8_t* plane, const uint8_t* reference, const uint16_t* box,
                          uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                          const VexaBlockDistanceFunctions& distance, int8_t* dx, int8_t* dy);
