// The SSE2 coefficient bit counter. The coefficient scan takes the AC values
// in groups of four that are 2x2 squares of the block, so each group's
// largest bit length G and non-zero count Z come from two rows at a time:
// 16 groups, one per 2x2 square, in natural square order (square 4k + j at
// rows 2k, 2k + 1 and columns 2j, 2j + 1).
//
// The closed form of the plain counter, summed out: with w = 3G + Z + [G > 0]
// for a group, a quadrant of the block (four squares) standing for the 16
// indexes that follow its head group h, m2 the quadrant's largest G, W the
// sum of its w and m = max(G of h, m2), each of the three heads adds
//   [m > 0] + 4m + Z of h + [m2 > 0] + 3 m2 + W,
// and the block takes 4 + 6 L + Z of the first group + those three, where L
// is the largest G of the block (4 alone when every AC value is 0). The
// first group is square 0 (the DC left out); the heads are squares 1, 4 and
// 5, whose quadrants are the top right, bottom left and bottom right ones.
#include "encoder/video/coef_bits.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Per 32-bit lane j of row pair k: G and Z of square 4k + j.
struct PairStats {
  __m128i largest, nonZero;
};

inline PairStats Stats(__m128i a0, __m128i a1) {
  const __m128i zero = _mm_setzero_si128();
  // Magnitudes: -32768 stays 0x8000, which is its magnitude as unsigned.
  a0 = _mm_max_epi16(a0, _mm_sub_epi16(zero, a0));
  a1 = _mm_max_epi16(a1, _mm_sub_epi16(zero, a1));
  __m128i m = _mm_or_si128(a0, a1);
  m = _mm_and_si128(_mm_or_si128(m, _mm_srli_epi32(m, 16)), _mm_set1_epi32(0xFFFF));
  // Bit length from the exponent of the (exact) float: 0 stays 0.
  const __m128i e = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(m)), 23);
  const __m128i g = _mm_and_si128(_mm_sub_epi32(e, _mm_set1_epi32(126)), _mm_cmpgt_epi32(m, zero));
  // Zero counts as -1 per value, summed over the square by pairs.
  const __m128i zeros = _mm_add_epi16(_mm_cmpeq_epi16(a0, zero), _mm_cmpeq_epi16(a1, zero));
  const __m128i z = _mm_add_epi32(_mm_set1_epi32(4), _mm_madd_epi16(zeros, _mm_set1_epi16(1)));
  return {g, z};
}

uint32_t CoefBitsSse2(const int16_t* coef) {
  const __m128i* c = reinterpret_cast<const __m128i*>(coef);
  const __m128i noDc = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
  alignas(16) int32_t G[16], Z[16];
  __m128i any = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    __m128i r0 = _mm_loadu_si128(c + 2 * k);
    if (k == 0) r0 = _mm_and_si128(r0, noDc);
    const PairStats s = Stats(r0, _mm_loadu_si128(c + 2 * k + 1));
    _mm_store_si128(reinterpret_cast<__m128i*>(G + 4 * k), s.largest);
    _mm_store_si128(reinterpret_cast<__m128i*>(Z + 4 * k), s.nonZero);
    any = _mm_or_si128(any, s.largest);
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF) return 4;
  int32_t largest = 0;
  for (int i = 0; i < 16; ++i) largest = G[i] > largest ? G[i] : largest;
  auto w = [&](int i) { return 3 * G[i] + Z[i] + (G[i] > 0); };
  auto head = [&](int h, int q0) {
    // Quadrant squares q0, q0 + 1, q0 + 4, q0 + 5.
    const int32_t a = G[q0] > G[q0 + 1] ? G[q0] : G[q0 + 1];
    const int32_t b = G[q0 + 4] > G[q0 + 5] ? G[q0 + 4] : G[q0 + 5];
    const int32_t m2 = a > b ? a : b;
    const int32_t m = G[h] > m2 ? G[h] : m2;
    return (m > 0) + 4 * m + Z[h] + (m2 > 0) + 3 * m2 + w(q0) + w(q0 + 1) + w(q0 + 4) + w(q0 + 5);
  };
  return static_cast<uint32_t>(4 + 6 * largest + Z[0] + head(1, 2) + head(4, 8) + head(5, 10));
}

const VexaCoefBitsFunctions kSse2 = {CoefBitsSse2};

}  // namespace

const VexaCoefBitsFunctions* const VexaCoefBitsSse2 = &kSse2;
#else
const VexaCoefBitsFunctions* const VexaCoefBitsSse2 = nullptr;
#endif
