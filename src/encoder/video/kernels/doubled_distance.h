// The squared errors of a half-size block, given in a scan order and painted
// doubled, against its 16x16 source area: the run candidates' distortion. The
// plain version paints the block and compares it sample by sample; the SSE2
// version expands the sum once per area, sum (g - a)^2 over each 2x2 square
// = 4g^2 - 2g (sum of a) + (sum of a^2), so a candidate costs a
// multiply-add per value.
#pragma once
#include <cstdint>

struct VexaDoubledArea {
  const uint8_t* area;  // 16x16 contiguous samples
  const uint8_t* scan;  // the half-size block's scan: position k holds raster scan[k]
  int16_t weights[64];  // by scan position: -2 x the sum of the square's four samples
  uint32_t squares;     // the sum of the area's squared samples
};

struct VexaDoubledDistanceFunctions {
  void (*prepare)(VexaDoubledArea* d, const uint8_t* area, const uint8_t* scan);
  // values: the 64 samples of the half-size block in scan order.
  uint32_t (*distance)(const VexaDoubledArea* d, const uint8_t* values);
};

extern const VexaDoubledDistanceFunctions VexaDoubledDistancePlain;
// The SSE2 version, when this build has it (null otherwise).
extern const VexaDoubledDistanceFunctions* const VexaDoubledDistanceSse2;
const VexaDoubledDistanceFunctions& VexaDoubledDistanceSelect(uint32_t enabledFeatures);
