/*
 * Codes one plane with only Raw and Skip blocks. In a non-key plane, each 8 x 8 block that matches
 * the reference is marked Skip and every other block is marked Raw. The records, source and
 * reference then go to VexaEncodePlane with a work buffer sized by VexaPlaneWorkBytes.
 */
#include "standin_plane.h"

#include <cstring>
#include <vector>

#include "decoder/video/tables.h"
#include "encoder/video/writing/plane_encoder.h"

namespace {

bool BlockEquals(const uint8_t* a, const uint8_t* b, uint32_t pitch) {
  for (uint32_t r = 0; r < 8; ++r)
    if (std::memcmp(a + r * pitch, b + r * pitch, 8) != 0) return false;
  return true;
}

}  // namespace

uint32_t StandinEncodePlane(uint8_t* output, uint32_t outputBytes, uint8_t* recon,
                            const uint8_t* reference, const uint8_t* source, uint32_t w, uint32_t h,
                            uint32_t key) {
  // Blocks cover w / 8 by h / 8, and source and reference are read with w as their pitch.
  std::vector<VexaBlockRecord> records((w / 8) * (h / 8));
  for (uint32_t by = 0; by < h / 8; ++by)
    for (uint32_t bx = 0; bx < w / 8; ++bx) {
      VexaBlockRecord& r = records[by * (w / 8) + bx];
      // Every field other than chosenType stays zero.
      std::memset(&r, 0, sizeof r);
      const size_t at = static_cast<size_t>(by) * 8 * w + bx * 8;
      r.chosenType =
          !key && BlockEquals(source + at, reference + at, w) ? kVexaBlockSkip : kVexaBlockRaw;
    }
  std::vector<uint8_t> work(VexaPlaneWorkBytes(w, h));
  return VexaEncodePlane(output, outputBytes, work.data(), static_cast<uint32_t>(work.size()),
                         recon, records.data(), source, reference, w, h, nullptr);
}
