// The SSE2 fill colour: the k-th smallest sample is the least value v with
// more than k samples at or below it, found in eight halvings of 0..255; the
// next order statistic is the same value when enough samples equal it, else
// the least sample above it.
#include "encoder/video/kernels/fill_colour.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// The samples at or below v (each byte lane counts at most 16 of them).
inline uint32_t AtOrBelow(const __m128i* x, uint32_t vectors, uint32_t v) {
  const __m128i limit = _mm_set1_epi8(static_cast<char>(v)), zero = _mm_setzero_si128();
  __m128i count = zero;
  for (uint32_t i = 0; i < vectors; ++i)
    count = _mm_sub_epi8(count, _mm_cmpeq_epi8(_mm_subs_epu8(_mm_loadu_si128(x + i), limit), zero));
  const __m128i sums = _mm_sad_epu8(count, zero);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(sums, _mm_srli_si128(sums, 8))));
}

uint32_t ColourSse2(const uint8_t* values, uint32_t n) {
  const __m128i* x = reinterpret_cast<const __m128i*>(values);
  const uint32_t vectors = n / 16, k = n / 2 - 1;
  uint32_t lo = 0, hi = 255;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (AtOrBelow(x, vectors, mid) > k) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  uint32_t next = lo;
  if (AtOrBelow(x, vectors, lo) <= k + 1) {  // the next one is the least sample above lo
    const __m128i limit = _mm_set1_epi8(static_cast<char>(lo)), zero = _mm_setzero_si128();
    __m128i least = _mm_set1_epi8(-1);
    for (uint32_t i = 0; i < vectors; ++i) {
      const __m128i v = _mm_loadu_si128(x + i);
      least = _mm_min_epu8(least, _mm_or_si128(v, _mm_cmpeq_epi8(_mm_subs_epu8(v, limit), zero)));
    }
    least = _mm_min_epu8(least, _mm_srli_si128(least, 8));
    least = _mm_min_epu8(least, _mm_srli_si128(least, 4));
    least = _mm_min_epu8(least, _mm_srli_si128(least, 2));
    least = _mm_min_epu8(least, _mm_srli_si128(least, 1));
    next = static_cast<uint32_t>(_mm_cvtsi128_si32(least)) & 0xFF;
  }
  return (lo + next) >> 1;
}

const VexaFillColourFunctions kSse2 = {ColourSse2};

}  // namespace

const VexaFillColourFunctions* const VexaFillColourSse2 = &kSse2;
#else
const VexaFillColourFunctions* const VexaFillColourSse2 = nullptr;
#endif
