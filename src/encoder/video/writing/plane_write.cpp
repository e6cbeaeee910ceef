/*
 * Wraps the plane encoder for the frame pipeline. VexaWritePlane copies the encoder's per-bundle
 * totals into the rate model's VexaBundleSpend, and the bound and work-size queries pass straight
 * through.
 */
#include "encoder/video/writing/plane_write.h"

#include <cstring>

#include "encoder/video/writing/plane_encoder.h"

// The two report types must match in size for the arrays to be copied across directly.
static_assert(sizeof(VexaBundleSpend) == sizeof(VexaPlaneBundleTotals));

uint32_t VexaWritePlane(uint8_t* output, uint32_t outputBytes, uint8_t* work, uint32_t workBytes,
                        uint8_t* recon, const VexaBlockRecord* records, const uint8_t* source,
                        const uint8_t* reference, uint32_t width, uint32_t height,
                        VexaBundleSpend* spend) {
  // Zeroed, so spend reads 0 when the encoder returns before filling the totals; spend itself must
  // not be null.
  VexaPlaneBundleTotals totals{};
  const uint32_t size = VexaEncodePlane(output, outputBytes, work, workBytes, recon, records,
                                        source, reference, width, height, &totals);
  std::memcpy(spend->values, totals.values, sizeof(spend->values));
  std::memcpy(spend->bits, totals.bits, sizeof(spend->bits));
  return size;
}

uint32_t VexaWritePlaneOutputBound(uint32_t width, uint32_t height) {
  return VexaPlaneOutputBound(width, height);
}

uint32_t VexaWritePlaneWorkBytes(uint32_t width, uint32_t height) {
  return VexaPlaneWorkBytes(width, height);
}
