// The SSE2 run grouper: the spreads of a run start for all 16 lengths as a
// running minimum and maximum over 16 values (four shifted steps), and the
// end of a run as the first length whose spread passes the tolerance, found
// with one compare. The medians are the plain ones.
#include "encoder/video/run_grouper.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

namespace {

// Each byte i becomes the least (greatest) of bytes 0 .. i.
inline __m128i RunningMin(__m128i x) {
  const __m128i ones = _mm_set1_epi8(-1);
  x = _mm_min_epu8(x, _mm_or_si128(_mm_slli_si128(x, 1), _mm_srli_si128(ones, 15)));
  x = _mm_min_epu8(x, _mm_or_si128(_mm_slli_si128(x, 2), _mm_srli_si128(ones, 14)));
  x = _mm_min_epu8(x, _mm_or_si128(_mm_slli_si128(x, 4), _mm_srli_si128(ones, 12)));
  return _mm_min_epu8(x, _mm_or_si128(_mm_slli_si128(x, 8), _mm_srli_si128(ones, 8)));
}

inline __m128i RunningMax(__m128i x) {
  x = _mm_max_epu8(x, _mm_slli_si128(x, 1));
  x = _mm_max_epu8(x, _mm_slli_si128(x, 2));
  x = _mm_max_epu8(x, _mm_slli_si128(x, 4));
  return _mm_max_epu8(x, _mm_slli_si128(x, 8));
}

void InitSse2(VexaRunGrouper* g, const uint8_t* scanned) {
  std::memcpy(g->values, scanned, 64);
  std::memset(g->values + 64, scanned[63], 16);
  for (uint32_t p = 0; p < 64; ++p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g->values + p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g->spread[p]),
                     _mm_sub_epi8(RunningMax(x), RunningMin(x)));
  }
  std::memset(g->sortedCount, 0, sizeof g->sortedCount);
}

// Runs of one or two values need no sorting.
inline uint32_t ShortMedian(VexaRunGrouper* g, uint32_t p, uint32_t len) {
  if (len == 1) return g->values[p];
  if (len == 2) return (uint32_t{g->values[p]} + g->values[p + 1]) >> 1;
  return g->Median(p, len);
}

uint32_t GroupSse2(VexaRunGrouper* g, uint32_t t, uint8_t* out) {
  const __m128i tolerance = _mm_set1_epi8(static_cast<char>(t));
  const __m128i zero = _mm_setzero_si128();
  alignas(16) uint8_t grouped[80];  // each run is stored as 16 bytes of its median
  uint32_t next = 256;
  for (uint32_t p = 0; p < 64;) {
    const uint32_t cap = 64 - p < 16 ? 64 - p : 16;
    // Bit i set where spread[p][i] passes t; the run ends at the first i >= 1.
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g->spread[p]));
    const uint32_t within = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(row, tolerance), zero)));
    const uint32_t past = ~within & 0xFFFEu;
    uint32_t len = past ? static_cast<uint32_t>(__builtin_ctz(past)) : 16;
    if (len >= cap) {
      len = cap;
    } else if (g->spread[p][len] < next) {
      next = g->spread[p][len];
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(grouped + p),
                     _mm_set1_epi8(static_cast<char>(ShortMedian(g, p, len))));
    p += len;
  }
  std::memcpy(out, grouped, 64);
  return next;
}

const VexaRunGrouperFunctions kSse2 = {InitSse2, GroupSse2};

}  // namespace

const VexaRunGrouperFunctions* const VexaRunGrouperSse2 = &kSse2;
#else
const VexaRunGrouperFunctions* const VexaRunGrouperSse2 = nullptr;
#endif
