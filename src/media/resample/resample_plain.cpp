// The reference resampler: for each output column, the horizontal sums of
// every source row into the column buffer, then the vertical sums of each
// output row. Every sum adds its terms one by one in contribution order.
#include "media/resample/resample.h"

namespace vexa::media {

void ResampleApplyPlain(ResamplePlan* plan, uint8_t* destination, int32_t destinationPitch,
                        const uint8_t* sourceBase, int32_t sourcePitch,
                        ResamplePixelReader reader) {
  for (uint32_t x = 0; x < plan->newWidth; ++x) {
    const ResampleContribution* h = plan->horizontal + uint64_t(x) * plan->horizontalStride;
    const uint32_t hn = plan->horizontalCounts[x];
    for (uint32_t y = 0; y < plan->sourceHeight; ++y) {
      const uint8_t* row = sourceBase + int64_t(y) * sourcePitch;
      double b = 0, g = 0, r = 0, a = 0;
      for (uint32_t k = 0; k < hn; ++k) {
        const uint32_t p = reader(row, uint32_t(h[k].index));
        const double w = h[k].weight;
        b += w * double(p & 255);
        g += w * double((p >> 8) & 255);
        r += w * double((p >> 16) & 255);
        a += w * double(p >> 24);
      }
      double* c = plan->column + uint64_t(y) * 4;
      c[0] = b, c[1] = g, c[2] = r, c[3] = a;
    }
    for (uint32_t y = 0; y < plan->newHeight; ++y) {
      const ResampleContribution* v = plan->vertical + uint64_t(y) * plan->verticalStride;
      const uint32_t vn = plan->verticalCounts[y];
      double s[4] = {0, 0, 0, 0};
      for (uint32_t k = 0; k < vn; ++k) {
        const double* c = plan->column + uint64_t(v[k].index) * 4;
        for (int ch = 0; ch < 4; ++ch) s[ch] += v[k].weight * c[ch];
      }
      const uint32_t word = ResampleRound(s[0]) | ResampleRound(s[1]) << 8 |
                            ResampleRound(s[2]) << 16 | uint32_t(ResampleRound(s[3])) << 24;
      uint8_t* d = destination + int64_t(y) * destinationPitch + uint64_t(x) * 4;
      d[0] = uint8_t(word), d[1] = uint8_t(word >> 8), d[2] = uint8_t(word >> 16),
      d[3] = uint8_t(word >> 24);
    }
  }
}

}  // namespace vexa::media
