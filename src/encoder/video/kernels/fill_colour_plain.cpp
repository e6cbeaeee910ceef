/*
 * Finds the plain fill colour by sorting a stack copy of the n samples and averaging the two
 * middle ones. The selector prefers the SSE2 version when it is enabled and built.
 */
#include <cstring>

#include "common/features.h"
#include "encoder/video/kernels/byte_sort.h"
#include "encoder/video/kernels/fill_colour.h"

namespace {

uint32_t ColourPlain(const uint8_t* values, uint32_t n) {
  uint8_t sorted[256];
  std::memcpy(sorted, values, n);
  VexaSortBytes(sorted, n);
  return (uint32_t{sorted[n / 2 - 1]} + sorted[n / 2]) >> 1;
}

}  // namespace

const VexaFillColourFunctions VexaFillColourPlain = {ColourPlain};

const VexaFillColourFunctions& VexaFillColourSelect(uint32_t enabledFeatures) {
  if ((enabledFeatures & kVexaFeatureSSE2) && VexaFillColourSse2) return *VexaFillColourSse2;
  return VexaFillColourPlain;
}
