#include "encoder/video/rate/plane_entropy.h"

#include "encoder/video/writing/code_table.h"

uint32_t VexaEntropyPerSample(const uint32_t hist[257]) {
  if (!hist[256]) return 0;
  return static_cast<uint32_t>(uint64_t{VexaEntropyBytes(hist)} * 2048 / hist[256]);
}

void VexaPlaneEntropyCounts(const uint8_t* plane, uint32_t bytes, uint32_t hist[257]) {
  for (uint32_t i = 0; i < bytes; ++i) ++hist[plane[i]];
  hist[256] += bytes;
}

void VexaChangedPixelCounts(const uint8_t* plane, const uint8_t* previous, uint32_t bytes,
                            uint32_t hist[257]) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint8_t d = static_cast<uint8_t>(plane[i] - previous[i]);
    if (d) {
      ++hist[d];
      ++n;
    }
  }
  hist[256] += n;
}

uint32_t VexaPlaneEntropy(const uint8_t* plane, uint32_t bytes) {
  uint32_t hist[257] = {};
  VexaPlaneEntropyCounts(plane, bytes, hist);
  return VexaEntropyPerSample(hist);
}

uint32_t VexaChangedPixelEntropy(const uint8_t* plane, const uint8_t* previous, uint32_t bytes) {
  uint32_t hist[257] = {};
  VexaChangedPixelCounts(plane, previous, bytes, hist);
  return VexaEntropyPerSample(hist);
}
