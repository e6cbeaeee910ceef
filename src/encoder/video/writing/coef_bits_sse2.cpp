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
// first group is square 0 (the DC left out); the heads are squares 1, 5 and
// 4, whose quadrants are the top right, bottom right and bottom left ones:
// the three heads take three lanes of one register.
#include "encoder/video/writing/coef_bits.h"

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

// The even and the odd lanes of a and b: [a0, a2, b0, b2] and [a1, a3, b1, b3].
inline __m128i Evens(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0x88));
}
inline __m128i Odds(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0xDD));
}

// Sum and maximum of four 32-bit lanes (values below 2^15 for the maximum).
inline uint32_t SumLanes(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1))));
}
inline __m128i MaxLanes(__m128i v) {
  v = _mm_max_epi16(v, _mm_shuffle_epi32(v, 0x4E));
  return _mm_max_epi16(v, _mm_shuffle_epi32(v, 0xB1));
}

uint32_t CoefBitsSse2(const int16_t* coef) {
  const __m128i* c = reinterpret_cast<const __m128i*>(coef);
  const __m128i zero = _mm_setzero_si128();
  const PairStats s0 =
      Stats(_mm_and_si128(_mm_loadu_si128(c), _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0)),
            _mm_loadu_si128(c + 1));
  const PairStats s1 = Stats(_mm_loadu_si128(c + 2), _mm_loadu_si128(c + 3));
  const PairStats s2 = Stats(_mm_loadu_si128(c + 4), _mm_loadu_si128(c + 5));
  const PairStats s3 = Stats(_mm_loadu_si128(c + 6), _mm_loadu_si128(c + 7));
  // G is at most 16, so 16-bit maxima of the 32-bit lanes are exact.
  const __m128i gTop = _mm_max_epi16(s0.largest, s1.largest);
  const __m128i gBottom = _mm_max_epi16(s2.largest, s3.largest);
  const __m128i largest = MaxLanes(_mm_max_epi16(gTop, gBottom));
  if (_mm_cvtsi128_si32(largest) == 0) return 4;
  auto w = [zero](const PairStats& s) {
    const __m128i g3 = _mm_add_epi32(_mm_add_epi32(s.largest, s.largest), s.largest);
    return _mm_sub_epi32(_mm_add_epi32(g3, s.nonZero), _mm_cmpgt_epi32(s.largest, zero));
  };
  const __m128i wTop = _mm_add_epi32(w(s0), w(s1)), wBottom = _mm_add_epi32(w(s2), w(s3));
  // Quadrants in the lane order top right, bottom right, bottom left (lane 3 empty).
  const __m128i gq[2] = {_mm_unpackhi_epi64(gTop, gBottom), _mm_unpacklo_epi64(gBottom, zero)};
  const __m128i wq[2] = {_mm_unpackhi_epi64(wTop, wBottom), _mm_unpacklo_epi64(wBottom, zero)};
  const __m128i m2 = _mm_max_epi16(Evens(gq[0], gq[1]), Odds(gq[0], gq[1]));
  const __m128i W = _mm_add_epi32(Evens(wq[0], wq[1]), Odds(wq[0], wq[1]));
  // Their heads, squares 1, 5 and 4, in the same order (lane 3 cleared below).
  const __m128i gh = _mm_shuffle_epi32(_mm_unpacklo_epi32(s0.largest, s1.largest), 0x1E);
  const __m128i zh = _mm_shuffle_epi32(_mm_unpacklo_epi32(s0.nonZero, s1.nonZero), 0x1E);
  const __m128i m = _mm_max_epi16(gh, m2);
  __m128i t = _mm_add_epi32(_mm_slli_epi32(m, 2), _mm_add_epi32(zh, W));
  t = _mm_add_epi32(t, _mm_add_epi32(_mm_add_epi32(m2, m2), m2));
  t = _mm_sub_epi32(t, _mm_add_epi32(_mm_cmpgt_epi32(m, zero), _mm_cmpgt_epi32(m2, zero)));
  t = _mm_and_si128(t, _mm_set_epi32(0, -1, -1, -1));
  const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(s0.nonZero));
  return 4 + 6 * static_cast<uint32_t>(_mm_cvtsi128_si32(largest)) + first + SumLanes(t);
}

const VexaCoefBitsFunctions kSse2 = {CoefBitsSse2};

}  // namespace

const VexaCoefBitsFunctions* const VexaCoefBitsSse2 = &kSse2;
#else
const VexaCoefBitsFunctions* const VexaCoefBitsSse2 = nullptr;
#endif
