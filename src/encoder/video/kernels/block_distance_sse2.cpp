// The SSE2 distance kernels: psadbw over two rows at a time, and squared
// errors of absolute byte differences multiplied and added in pairs. Integer
// only, so the sums equal the plain ones exactly.
#include "encoder/video/kernels/block_distance.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstddef>

namespace {

inline __m128i TwoRows(const uint8_t* p, uint32_t pitch) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch)));
}

inline uint32_t Sum(__m128i d) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(d, _mm_srli_si128(d, 8))));
}

// Four rows, then the check against the limit, then the other four.
uint32_t SadSse2(const uint8_t* block, const uint8_t* ref, uint32_t pitch, uint32_t limit) {
  const __m128i* b = reinterpret_cast<const __m128i*>(block);
  const size_t p = pitch;
  __m128i d = _mm_add_epi64(_mm_sad_epu8(_mm_loadu_si128(b), TwoRows(ref, pitch)),
                            _mm_sad_epu8(_mm_loadu_si128(b + 1), TwoRows(ref + 2 * p, pitch)));
  const uint32_t half = Sum(d);
  if (half > limit) return half;
  d = _mm_add_epi64(d, _mm_sad_epu8(_mm_loadu_si128(b + 2), TwoRows(ref + 4 * p, pitch)));
  d = _mm_add_epi64(d, _mm_sad_epu8(_mm_loadu_si128(b + 3), TwoRows(ref + 6 * p, pitch)));
  return Sum(d);
}

// The absolute differences as bytes (the larger minus the smaller, whichever
// way round), widened and squared in pairs.
uint32_t SseSse2(const uint8_t* a, const uint8_t* b, uint32_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (uint32_t i = 0; i < n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i d = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
    const __m128i lo = _mm_unpacklo_epi8(d, zero), hi = _mm_unpackhi_epi8(d, zero);
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
  }
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
}

// Two positions eight apart per psadbw: 16 reference bytes of a row against
// the block row in both halves give the sums at ox (low) and ox + 8 (high).
// Sixteen positions base .. base + 15 go together, eight sums kept over the
// rows; a window of 16 or more is covered by such groups, the last one moved
// back to end at right (a position summed twice gets the same sum). A
// narrower window pairs what it can and sums the rest alone. The least sum is
// kept in the two 16-bit lanes that psadbw fills (a sum is at most 16320);
// the groups' sums are written out only when it is below the limit, and a
// group that has reached the limit part way keeps its partial sums.
uint32_t SadRowSse2(const uint8_t* block, const uint8_t* ref, uint32_t pitch, int left, int right,
                    uint32_t limit, uint32_t* out) {
  const __m128i unused = _mm_set_epi16(0x7FFF, 0x7FFF, 0x7FFF, 0, 0x7FFF, 0x7FFF, 0x7FFF, 0);
  __m128i least = _mm_set1_epi16(0x7FFF);
  uint32_t single = 0xFFFFFFFFu;
  const size_t p = pitch;
  if (right - left + 1 >= 16) {
    // The first two groups wait for the least sum (a window of the search is at
    // most 31 wide); any further ones are written at once.
    __m128i kept[2][8];
    int bases[2], groups = 0;
    for (int base = left;; base += 16) {
      if (base > right - 15) base = right - 15;
      __m128i sums[8];
      for (int j = 0; j < 8; ++j) sums[j] = _mm_setzero_si128();
      const uint8_t* at = ref + base;
      // Row by row, so the eight sums stay in registers. After every two rows
      // a group whose sums have all reached the limit stops: no sum of it can
      // come below the limit.
      __m128i m = unused;
#pragma GCC unroll 1
      for (int y = 0; y < 8; ++y, at += p) {
        const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 8 * y));
        const __m128i row = _mm_unpacklo_epi64(r, r);
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
          sums[j] = _mm_add_epi64(
              sums[j],
              _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + j)), row));
        if (y == 1 || y == 3 || y == 5 || y == 7) {
          // The lanes psadbw leaves 0 take 0x7FFF after the minimum of the eight.
          m = _mm_or_si128(
              _mm_min_epi16(
                  _mm_min_epi16(_mm_min_epi16(sums[0], sums[1]), _mm_min_epi16(sums[2], sums[3])),
                  _mm_min_epi16(_mm_min_epi16(sums[4], sums[5]), _mm_min_epi16(sums[6], sums[7]))),
              unused);
          if (y < 7) {
            const __m128i half = _mm_min_epi16(m, _mm_srli_si128(m, 8));
            if ((static_cast<uint32_t>(_mm_cvtsi128_si32(half)) & 0xFFFF) >= limit) break;
          }
        }
      }
      least = _mm_min_epi16(least, m);
      if (groups < 2) {
        for (int j = 0; j < 8; ++j) kept[groups][j] = sums[j];
        bases[groups++] = base;
      } else {
        for (int j = 0; j < 8; ++j) {
          out[base + j - left] = static_cast<uint32_t>(_mm_cvtsi128_si32(sums[j]));
          out[base + j + 8 - left] =
              static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums[j], 8)));
        }
      }
      if (base == right - 15) break;
    }
    least = _mm_min_epi16(least, _mm_srli_si128(least, 8));
    const uint32_t paired = static_cast<uint32_t>(_mm_cvtsi128_si32(least)) & 0xFFFF;
    if (paired < limit)
      for (int g = 0; g < groups; ++g)
        for (int j = 0; j < 8; ++j) {
          out[bases[g] + j - left] = static_cast<uint32_t>(_mm_cvtsi128_si32(kept[g][j]));
          out[bases[g] + j + 8 - left] =
              static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(kept[g][j], 8)));
        }
    return paired;
  } else {
    __m128i rows[8];
    for (int y = 0; y < 8; ++y) {
      const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 8 * y));
      rows[y] = _mm_unpacklo_epi64(r, r);
    }
    for (int ox = left; ox < left + 8 && ox <= right; ++ox) {
      const uint8_t* at = ref + ox;
      if (ox + 8 <= right) {
        __m128i d = _mm_setzero_si128();
        for (int y = 0; y < 8; ++y)
          d = _mm_add_epi64(
              d,
              _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + y * p)), rows[y]));
        out[ox - left] = static_cast<uint32_t>(_mm_cvtsi128_si32(d));
        out[ox + 8 - left] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(d, 8)));
        least = _mm_min_epi16(least, _mm_or_si128(d, unused));
      } else {
        __m128i d = _mm_setzero_si128();
        for (int y = 0; y < 8; y += 2)
          d = _mm_add_epi64(d, _mm_sad_epu8(TwoRows(at + y * p, pitch),
                                            _mm_unpackhi_epi64(rows[y], rows[y + 1])));
        out[ox - left] = Sum(d);
        if (out[ox - left] < single) single = out[ox - left];
      }
    }
  }
  least = _mm_min_epi16(least, _mm_srli_si128(least, 8));
  const uint32_t paired = static_cast<uint32_t>(_mm_cvtsi128_si32(least)) & 0xFFFF;
  return paired < single ? paired : single;
}

const VexaBlockDistanceFunctions kSse2 = {SadSse2, SseSse2, SadRowSse2};

}  // namespace

const VexaBlockDistanceFunctions* const VexaBlockDistanceSse2 = &kSse2;
#else
const VexaBlockDistanceFunctions* const VexaBlockDistanceSse2 = nullptr;
#endif
