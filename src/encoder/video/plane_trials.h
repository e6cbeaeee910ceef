// The trials of one plane, each an item pass on the worker pool: the motion
// search of every 8x8 block (inter frames), the block trials of every 8x8
// block, and the half-resolution trials of every 16x16 area.
#pragma once
#include <cstdint>

#include "encoder/video/block_distance.h"
#include "encoder/video/block_record.h"

struct VexaWorkerPool;

struct VexaPlaneTrialSetup {
  uint32_t workers;   // 1 to 32, the caller included
  uint32_t features;  // the enabled feature word
  VexaWorkerPool* pool = nullptr;  // kept threads; null: threads made per pass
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
                         uint32_t height, VexaBlockRecord* records, const VexaPlaneTrialSetup& setup);
void VexaRunBlockTrials(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                        uint32_t height, VexaBlockRecord* records, bool key, const uint32_t est[8],
                        const VexaPlaneTrialSetup& setup);
void VexaRunScaledTrials(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                         uint32_t height, VexaBlockRecord* areas, bool key, const uint32_t est[8],
                         const VexaPlaneTrialSetup& setup);

// The motion search of the 8x8 block at (x, y): within plus or minus 15, the
// first offset in scan order with the least sum of absolute differences.
void VexaMotionSearch(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                      uint32_t height, uint32_t x, uint32_t y, uint32_t (*sad)(const uint8_t*,
                      const uint8_t*, uint32_t, uint32_t), int8_t* dx, int8_t* dy);
// The same search, each row of offsets summed whole by the kernel's sadRow
// and then taken in the same order: a sum abandoned past the best so far
// loses to it just as the whole sum does, so the offset found is the same.
void VexaMotionSearchRows(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                          uint32_t height, uint32_t x, uint32_t y,
                          const VexaBlockDistanceFunctions& distance, int8_t* dx, int8_t* dy);
