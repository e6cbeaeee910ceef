// The SSE2 doubled-block distance: per area the sums of the 2x2 squares
// (taken in the block's scan order) and of the squared samples; per candidate
// sum g (4g - 2 s) over the 64 values plus that constant. Every term is an
// integer well inside 32 bits (|g (4g - 2s)| <= 255 x 2040), so the result
// equals the sample-by-sample sum exactly.
#include "encoder/video/kernels/doubled_distance.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

inline uint32_t SumLanes(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1))));
}

void PrepareSse2(VexaDoubledArea* d, const uint8_t* area, const uint8_t* scan) {
  d->area = area;
  d->scan = scan;
  const __m128i zero = _mm_setzero_si128();
  const __m128i pairs = _mm_set1_epi16(1);
  alignas(16) int16_t sums[64];  // by raster position of the half-size block
  __m128i squares = zero;
  for (int y = 0; y < 8; ++y) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(area + 32 * y));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(area + 32 * y + 16));
    const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
    const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
    squares =
        _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(alo, alo), _mm_madd_epi16(ahi, ahi)));
    squares =
        _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(blo, blo), _mm_madd_epi16(bhi, bhi)));
    // Neighbouring columns summed by pairs, then the two rows.
    const __m128i top = _mm_packs_epi32(_mm_madd_epi16(alo, pairs), _mm_madd_epi16(ahi, pairs));
    const __m128i bottom = _mm_packs_epi32(_mm_madd_epi16(blo, pairs), _mm_madd_epi16(bhi, pairs));
    _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8 * y), _mm_add_epi16(top, bottom));
  }
  d->squares = SumLanes(squares);
  for (int k = 0; k < 64; ++k) d->weights[k] = static_cast<int16_t>(-2 * sums[scan[k]]);
}

uint32_t DistanceSse2(const VexaDoubledArea* d, const uint8_t* values) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (int k = 0; k < 64; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
    const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    const __m128i* w = reinterpret_cast<const __m128i*>(d->weights + k);
    const __m128i tlo = _mm_add_epi16(_mm_slli_epi16(lo, 2), _mm_loadu_si128(w));
    const __m128i thi = _mm_add_epi16(_mm_slli_epi16(hi, 2), _mm_loadu_si128(w + 1));
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(lo, tlo), _mm_madd_epi16(hi, thi)));
  }
  return d->squares + SumLanes(acc);
}

const VexaDoubledDistanceFunctions kSse2 = {PrepareSse2, DistanceSse2};

}  // namespace

const VexaDoubledDistanceFunctions* const VexaDoubledDistanceSse2 = &kSse2;
#else
const VexaDoubledDistanceFunctions* const VexaDoubledDistanceSse2 = nullptr;
#endif
