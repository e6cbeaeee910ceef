/*
 * Measures how far 64 candidate values, placed by a scan order and doubled into a 256-sample
 * block, lie from a 256-sample area. Prepare only stores the area and scan pointers, so it must
 * run before Distance reads them.
 */
#include "common/features.h"
#include "encoder/video/kernels/block_distance.h"
#include "encoder/video/kernels/block_helpers.h"
#include "encoder/video/kernels/doubled_distance.h"

namespace {

void PreparePlain(VexaDoubledArea* d, const uint8_t* area, const uint8_t* scan) {
  d->area = area;
  d->scan = scan;
}

uint32_t DistancePlain(const VexaDoubledArea* d, const uint8_t* values) {
  uint8_t raster[64], doubled[256];
  // scan[k] is the raster position of the k-th value, so the values arrive in scan order and scan
  // must cover 0 to 63.
  for (uint32_t k = 0; k < 64; ++k) raster[d->scan[k]] = values[k];
  VexaDoubleBlock(raster, doubled, 16);
  return VexaBlockDistancePlain.sse(doubled, d->area, 256);
}

}  // namespace

const VexaDoubledDistanceFunctions VexaDoubledDistancePlain = {PreparePlain, DistancePlain};

const VexaDoubledDistanceFunctions& VexaDoubledDistanceSelect(uint32_t enabledFeatures) {
  if ((enabledFeatures & kVexaFeatureSSE2) && VexaDoubledDistanceSse2)
    return *VexaDoubledDistanceSse2;
  return VexaDoubledDistancePlain;
}
