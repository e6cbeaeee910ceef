/*
 * Decodes one plane for the tests by sizing every scratch area the decoder's plane reader needs
 * and calling VexaDecodePlane with pitch equal to width. The bundle buffers and the map are zeroed
 * vectors that live only for this call. Only the decoded pixels come back, and the end offset is
 * written through end.
 */
#include "plane_decode.h"

#include <cstddef>

#include "decoder/video/plane.h"

std::vector<uint8_t> DecodeTestPlane(const uint8_t* data, uint32_t size, const uint8_t* ref,
                                     uint32_t width, uint32_t height, uint32_t step,
                                     uint32_t* end) {
  // Filled with 0xC3 rather than zero, so any pixel the decoder does not write keeps that byte.
  std::vector<uint8_t> dst(size_t{width} * height, 0xC3);
  uint32_t sizes[kVexaBundleCount];
  // The row width in steps is rounded up to a multiple of 16: width 20 at step 1 gives (35 & ~15)
  // = 32.
  VexaBundleBufferSizes((width * step + 15) & ~15u, sizes);
  std::vector<std::vector<uint8_t>> buffers(kVexaBundleCount);
  uint8_t* bundles[kVexaBundleCount];
  for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
    buffers[k].assign(sizes[k], 0);
    bundles[k] = buffers[k].data();
  }
  // For width 16 at step 1 the map pitch is 16 / 8 + 2 = 4; the row count follows the same rule on
  // height.
  const uint32_t mapPitch = width * step / 8 + 2;
  std::vector<uint8_t> map(size_t{mapPitch} * (height * step / 8 + 2), 0);
  uint32_t unchanged = 0;
  *end = VexaDecodePlane(dst.data(), width, ref, height, width, data, size, 0, map.data(), mapPitch,
                         step, bundles, 0, &unchanged);
  return dst;
}
