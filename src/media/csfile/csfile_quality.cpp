// The quality table of Kavrin compression.
#include "media/csfile/csfile.h"

namespace vexa::csfile {
namespace {

constexpr uint32_t kMask8[10] = {0xFF, 0xFE, 0xFE, 0xFC, 0xFC, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0};
constexpr uint32_t kThreshold8[11] = {0, 1, 2, 2, 3, 6, 8, 12, 16, 24, 32};
constexpr uint32_t kMask16[10] = {0xFFFF, 0xFFFC, 0xFFF8, 0xFFF0, 0xFFC0,
                                  0xFF80, 0xFF00, 0xFE00, 0xFC00, 0xF800};
constexpr uint32_t kThreshold16[11] = {0, 4, 8, 16, 64, 128, 256, 512, 1024, 2048, 3072};

}  // namespace

QualityRow KavrinQuality(uint32_t quality, uint32_t bits) {
  // Only the last two decimal digits of quality count: the tens digit picks the table entry and
  // the units digit interpolates.
  const uint32_t q = quality % 100, d = q / 10, u = q % 10;
  const uint32_t* masks = bits == 16 ? kMask16 : kMask8;
  const uint32_t* t = bits == 16 ? kThreshold16 : kThreshold8;
  // The threshold tables hold one entry more than the masks, so d + 1 stays in range; quality 153
  // at 16 bits gives d 5, u 3, mask 0xFF80 and threshold 128 + 128 x 3 / 10 = 166.
  return {masks[d], t[d] + (t[d + 1] - t[d]) * u / 10};
}

}  // namespace vexa::csfile
