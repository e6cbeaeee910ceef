#include "encoder/video/writing/plane_write.h"

#include <cstring>

#include "encoder/video/writing/plane_encoder.h"

static_assert(sizeof(VexaBundleSpend) == sizeof(VexaPlaneBundleTotals));

namespace {

void Spend(const VexaPlaneBundleTotals& totals, VexaBundleSpend* spend) {
  std::memcpy(spend->values, totals.values, sizeof(spend->values));
  std::memcpy(spend->bits, totals.bits, sizeof(spend->bits));
}

}  // namespace

uint32_t VexaWritePlane(uint8_t* output, uint32_t outputBytes, uint8_t* work, uint32_t workBytes,
                        uint8_t* recon, const VexaBlockRecord* records, const uint8_t* source,
                        const uint8_t* reference, uint32_t width, uint32_t height,
                        VexaBundleSpend* spend) {
  VexaPlaneBundleTotals totals{};
  const uint32_t size = VexaEncodePlane(output, outputBytes, work, workBytes, recon, records,
                                        source, reference, width, height, &totals);
  Spend(totals, spend);
  return size;
}

uint32_t VexaWritePlaneRowPairs(uint32_t height) {
  return VexaPlaneRowPairs(height);
}

void VexaPrepareWritePlaneRows(uint8_t* work, uint32_t workBytes, uint8_t* recon,
                               const VexaBlockRecord* records, const uint8_t* source,
                               const uint8_t* reference, uint32_t width, uint32_t height,
                               uint32_t firstPair, uint32_t endPair) {
  VexaPreparePlaneRows(work, workBytes, recon, records, source, reference, width, height, firstPair,
                       endPair);
}

uint32_t VexaWritePreparedPlane(uint8_t* output, uint32_t outputBytes, uint8_t* work,
                                uint32_t workBytes, uint8_t* recon, const VexaBlockRecord* records,
                                const uint8_t* source, const uint8_t* reference, uint32_t width,
                                uint32_t height, VexaBundleSpend* spend) {
  VexaPlaneBundleTotals totals{};
  const uint32_t size = VexaEncodePreparedPlane(output, outputBytes, work, workBytes, recon,
                                                records, source, reference, width, height, &totals);
  Spend(totals, spend);
  return size;
}

uint32_t VexaWritePlaneOutputBound(uint32_t width, uint32_t height) {
  return VexaPlaneOutputBound(width, height);
}

uint32_t VexaWritePlaneWorkBytes(uint32_t width, uint32_t height) {
  return VexaPlaneWorkBytes(width, height);
}
