// The resampler as it runs on frames: output columns in blocks whose
// horizontal sums for every source row stay in cache, each source row read
// once per block. Each sum adds the same terms in the same order as the
// reference (ResampleApplyPlain), so the bytes are the same; with SSE2 the
// two halves of a pixel's four channels go through one register each.
#include <algorithm>
#include <cstring>
#include <vector>

#include "media/resample/resample.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa::media {
namespace {

constexpr uint64_t kBlockBudget = 1 << 20;  // bytes of horizontal sums per block

struct Scratch {
  std::vector<double> sums;    // source rows x block columns x 4
  std::vector<double> pixels;  // one source row as doubles, 4 per pixel
  std::vector<double> accumulators;
};

inline void Accumulate(double* acc, double w, const double* c) {
#if defined(__SSE2__)
  const __m128d wv = _mm_set1_pd(w);
  _mm_storeu_pd(acc, _mm_add_pd(_mm_loadu_pd(acc), _mm_mul_pd(wv, _mm_loadu_pd(c))));
  _mm_storeu_pd(acc + 2, _mm_add_pd(_mm_loadu_pd(acc + 2), _mm_mul_pd(wv, _mm_loadu_pd(c + 2))));
#else
  for (int ch = 0; ch < 4; ++ch) acc[ch] += w * c[ch];
#endif
}

inline void StorePixel(uint8_t* d, const double* s) {
#if defined(__SSE2__)
  // Adding 0.499999 and converting rounds to nearest, ties to even (the
  // default mode); the two packs clamp to 0 .. 255, which is what the rule's
  // bounds at 0 and 254.5 give.
  const __m128d half = _mm_set1_pd(0.499999);
  const __m128i lo = _mm_cvtpd_epi32(_mm_add_pd(_mm_loadu_pd(s), half));
  const __m128i hi = _mm_cvtpd_epi32(_mm_add_pd(_mm_loadu_pd(s + 2), half));
  const __m128i words = _mm_unpacklo_epi64(lo, hi);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), _mm_setzero_si128());
  const uint32_t v = uint32_t(_mm_cvtsi128_si32(bytes));
  std::memcpy(d, &v, 4);
#else
  for (int ch = 0; ch < 4; ++ch) d[ch] = ResampleRound(s[ch]);
#endif
}

}  // namespace

void ResampleApply(ResamplePlan* plan, uint8_t* destination, int32_t destinationPitch,
                   const uint8_t* sourceBase, int32_t sourcePitch, ResamplePixelReader reader) {
  thread_local Scratch scratch;
  const uint32_t newWidth = plan->newWidth, rows = plan->sourceHeight;
  const uint32_t block =
      uint32_t(std::clamp<uint64_t>(kBlockBudget / (uint64_t(rows) * 32), 1, newWidth));
  scratch.sums.resize(size_t(rows) * block * 4);
  scratch.pixels.resize(size_t(plan->sourceWidth) * 4);
  scratch.accumulators.resize(size_t(block) * 4);
  double* const sums = scratch.sums.data();
  double* const pixels = scratch.pixels.data();
  double* const acc = scratch.accumulators.data();

  for (uint32_t x0 = 0; x0 < newWidth; x0 += block) {
    const uint32_t x1 = std::min(newWidth, x0 + block), n = x1 - x0;
    int32_t lo = INT32_MAX, hi = -1;
    for (uint32_t x = x0; x < x1; ++x) {
      const ResampleContribution* h = plan->horizontal + uint64_t(x) * plan->horizontalStride;
      for (uint32_t k = 0; k < plan->horizontalCounts[x]; ++k)
        lo = std::min(lo, h[k].index), hi = std::max(hi, h[k].index);
    }
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* row = sourceBase + int64_t(y) * sourcePitch;
      for (int32_t i = lo; i <= hi; ++i) {
        const uint32_t p =
            reader == ResampleRead32 ? ResampleRead32(row, uint32_t(i)) : reader(row, uint32_t(i));
        double* d = pixels + size_t(i) * 4;
        d[0] = double(p & 255), d[1] = double((p >> 8) & 255), d[2] = double((p >> 16) & 255),
        d[3] = double(p >> 24);
      }
      double* out = sums + size_t(y) * n * 4;
      for (uint32_t x = x0; x < x1; ++x) {
        const ResampleContribution* h = plan->horizontal + uint64_t(x) * plan->horizontalStride;
        double* s = out + size_t(x - x0) * 4;
        s[0] = s[1] = s[2] = s[3] = 0;
        for (uint32_t k = 0; k < plan->horizontalCounts[x]; ++k)
          Accumulate(s, h[k].weight, pixels + size_t(h[k].index) * 4);
      }
    }
    for (uint32_t y = 0; y < plan->newHeight; ++y) {
      const ResampleContribution* v = plan->vertical + uint64_t(y) * plan->verticalStride;
      std::fill(acc, acc + size_t(n) * 4, 0.0);
      for (uint32_t k = 0; k < plan->verticalCounts[y]; ++k) {
        const double w = v[k].weight;
        const double* src = sums + size_t(v[k].index) * n * 4;
        for (uint32_t x = 0; x < n; ++x) Accumulate(acc + size_t(x) * 4, w, src + size_t(x) * 4);
      }
      uint8_t* d = destination + int64_t(y) * destinationPitch + uint64_t(x0) * 4;
      for (uint32_t x = 0; x < n; ++x) StorePixel(d + size_t(x) * 4, acc + size_t(x) * 4);
    }
  }
}

}  // namespace vexa::media
