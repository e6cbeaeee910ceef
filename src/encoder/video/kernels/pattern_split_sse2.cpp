// The SSE2 pattern split: the cost of a split i with colours L and U is the
// sum of absolute differences of the sorted values against a row that holds
// L in the places below i and U from i on, four psadbw per split. The splits,
// medians and the choice are the plain search's.
#include "encoder/video/kernels/pattern_split.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "encoder/video/kernels/byte_sort.h"

namespace {

bool SplitSse2(const uint8_t* d, uint32_t* lower, uint32_t* upper) {
  if (d[0] == d[63]) return false;
  __m128i values[4], places[4];
  for (int r = 0; r < 4; ++r) {
    values[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * r));
    places[r] = _mm_add_epi8(_mm_set_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                             _mm_set1_epi8(static_cast<char>(16 * r)));
  }
  uint32_t best = 0x7ffffff, prevL = 0x100, prevU = 0x100;
  bool found = false;
  for (uint32_t i = 1; i < 64; ++i) {
    if (d[i] == d[i - 1]) continue;
    const uint32_t U = VexaMedianOfSorted(d + i, 64 - i);
    const uint32_t L = VexaMedianOfSorted(d, i + 1);
    if (L == prevL && U == prevU) continue;
    prevL = L;
    prevU = U;
    const __m128i split = _mm_set1_epi8(static_cast<char>(i));
    const __m128i u = _mm_set1_epi8(static_cast<char>(U));
    const __m128i swap = _mm_xor_si128(u, _mm_set1_epi8(static_cast<char>(L)));
    __m128i sum = _mm_setzero_si128();
    for (int r = 0; r < 4; ++r) {
      const __m128i below = _mm_cmpgt_epi8(split, places[r]);
      sum =
          _mm_add_epi64(sum, _mm_sad_epu8(_mm_xor_si128(u, _mm_and_si128(below, swap)), values[r]));
    }
    const uint32_t cost =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(sum, _mm_srli_si128(sum, 8))));
    if (cost < best) {
      best = cost;
      *lower = L;
      *upper = U;
      found = true;
      if (cost == 0) break;
    }
  }
  return found;
}

// |L - s| < |U - s| per byte, the distances as saturated differences both
// ways; where it holds the sample takes L, else U.
void MapSse2(const uint8_t* in, uint32_t lower, uint32_t upper, uint8_t* out) {
  const __m128i l = _mm_set1_epi8(static_cast<char>(lower)),
                u = _mm_set1_epi8(static_cast<char>(upper));
  const __m128i swap = _mm_xor_si128(l, u), zero = _mm_setzero_si128();
  for (int r = 0; r < 4; ++r) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * r));
    const __m128i dl = _mm_or_si128(_mm_subs_epu8(s, l), _mm_subs_epu8(l, s));
    const __m128i du = _mm_or_si128(_mm_subs_epu8(s, u), _mm_subs_epu8(u, s));
    // dl < du exactly where du - dl (saturated) is not 0.
    const __m128i nearer =
        _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(du, dl), zero), _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * r),
                     _mm_xor_si128(u, _mm_and_si128(nearer, swap)));
  }
}

const VexaPatternFunctions kSse2 = {SplitSse2, MapSse2};

}  // namespace

const VexaPatternFunctions* const VexaPatternSse2 = &kSse2;
#else
const VexaPatternFunctions* const VexaPatternSse2 = nullptr;
#endif
