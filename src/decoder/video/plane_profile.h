// A profiled form of the plane decoder for the benchmarks: processor cycles
// spent reading bundle chunks and in the coefficient readers with the inverse
// DCT; the rest of a plane's time is painting.
#pragma once
#include <cstdint>

#include "decoder/video/frame.h"

#if defined(__i386__) || defined(__x86_64__)
#include <x86intrin.h>
inline uint64_t VexaProfileClock() {
  return __rdtsc();
}
#else
inline uint64_t VexaProfileClock() {
  return 0;
}
#endif

struct VexaPlaneProfile {
  uint64_t bundleCycles;
  uint64_t idctCycles;
};

uint32_t VexaDecodePlaneProfiled(uint8_t* dst, uint32_t width, const uint8_t* ref, uint32_t height,
                                 uint32_t pitch, const uint8_t* data, uint32_t size, uint32_t start,
                                 uint8_t* map, uint32_t mapPitch, uint32_t step,
                                 uint8_t* const bundleBuffers[kVexaBundleCount],
                                 uint32_t movieFlags, uint32_t* unchanged,
                                 VexaPlaneProfile* profile);
