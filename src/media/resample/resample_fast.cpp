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
};

// Four channel sums kept in registers; each term is added in turn, as in
// the reference.
struct Sum4 {
#if defined(__SSE2__)
  __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
  void Add(double w, const double* c) {
    const __m128d wv = _mm_set1_pd(w);
    low = _mm_add_pd(low, _mm_mul_pd(wv, _mm_loadu_pd(c)));
    high = _mm_add_pd(high, _mm_mul_pd(wv, _mm_loadu_pd(c + 2)));
  }
  void Store(double* out) const {
    _mm_storeu_pd(out, low);
    _mm_storeu_pd(out + 2, high);
  }
#else
  double s[4] = {0, 0, 0, 0};
  void Add(double w, const double* c) {
    for (int ch = 0; ch < 4; ++ch) s[ch] += w * c[ch];
  }
  void Store(double* out) const {
    for (int ch = 0; ch < 4; ++ch) out[ch] = s[ch];
  }
#endif
};

// Pixels (B, G, R, A bytes) to four doubles each.
inline void ToDoubles(const uint8_t* src, int32_t count, double* out) {
  for (int32_t i = 0; i < count; ++i, src += 4, out += 4) {
#if defined(__SSE2__)
    int32_t word;
    std::memcpy(&word, src, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    _mm_storeu_pd(out, _mm_cvtepi32_pd(wide));
    _mm_storeu_pd(out + 2, _mm_cvtepi32_pd(_mm_srli_si128(wide, 8)));
#else
    for (int ch = 0; ch < 4; ++ch) out[ch] = double(src[ch]);
#endif
  }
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
  double* const sums = scratch.sums.data();
  double* const pixels = scratch.pixels.data();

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
      if (reader == ResampleRead32) {
        ToDoubles(row + size_t(lo) * 4, hi - lo + 1, pixels + size_t(lo) * 4);
      } else {
        for (int32_t i = lo; i <= hi; ++i) {
          const uint32_t p = reader(row, uint32_t(i));
          ToDoubles(reinterpret_cast<const uint8_t*>(&p), 1, pixels + size_t(i) * 4);
        }
      }
      double* out = sums + size_t(y) * n * 4;
      for (uint32_t x = x0; x < x1; ++x) {
        const ResampleContribution* h = plan->horizontal + uint64_t(x) * plan->horizontalStride;
        Sum4 s;
        for (uint32_t k = 0; k < plan->horizontalCounts[x]; ++k)
          s.Add(h[k].weight, pixels + size_t(h[k].index) * 4);
        s.Store(out + size_t(x - x0) * 4);
      }
    }
    for (uint32_t y = 0; y < plan->newHeight; ++y) {
      const ResampleContribution* v = plan->vertical + uint64_t(y) * plan->verticalStride;
      const uint32_t count = plan->verticalCounts[y];
      uint8_t* d = destination + int64_t(y) * destinationPitch + uint64_t(x0) * 4;
      for (uint32_t x = 0; x < n; ++x) {
        Sum4 s;
        for (uint32_t k = 0; k < count; ++k)
          s.Add(v[k].weight, sums + (size_t(v[k].index) * n + x) * 4);
        double total[4];
        s.Store(total);
        StorePixel(d + size_t(x) * 4, total);
      }
    }
  }
}

}  // namespace vexa::media
