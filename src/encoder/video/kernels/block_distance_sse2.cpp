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

// Distances of 16-bit lanes (all below 2^15).
inline __m128i AbsDiff16(__m128i a, __m128i b) {
  return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
}

// 0 for the 32 lanes before, 0x7FFF for the 32 from the end of a row.
alignas(16) constexpr uint16_t kPastRow[64] = {
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0x7FFF,
    0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF,
    0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF,
    0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF};

inline int LowestBit(uint32_t m) {
  return __builtin_ctz(m);
}

// The bounds of all positions first, eight at a time, and the mask of those
// below the limit: a row without one is done. The others are summed two
// positions eight apart per psadbw (16 reference bytes of a row against the
// block row in both halves give the sums at i, low, and i + 8, high) when
// either bound is below the limit; a position whose partner lies past the
// row is summed alone.
uint32_t SadRowSse2(const uint8_t* block, const uint8_t* ref, uint32_t pitch, int left, int right,
                    uint32_t limit, const uint16_t* box, uint32_t blockSum, uint32_t* out) {
  const int count = right - left + 1;  // 1 to 31
  const __m128i own = _mm_set1_epi16(static_cast<int16_t>(blockSum));
  const __m128i below = _mm_set1_epi16(static_cast<int16_t>(limit < 0x7FFF ? limit : 0x7FFF));
  __m128i bounds[4];
  for (int v = 0; v < 4; ++v) {
    const __m128i past =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPastRow + 32 - count + 8 * v));
    bounds[v] = _mm_or_si128(
        AbsDiff16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(box + 8 * v)), own), past);
  }
  // Bit i: position i's bound is below the limit.
  const uint32_t lower =
      static_cast<uint32_t>(_mm_movemask_epi8(
          _mm_packs_epi16(_mm_cmplt_epi16(bounds[0], below), _mm_cmplt_epi16(bounds[1], below)))) |
      static_cast<uint32_t>(_mm_movemask_epi8(
          _mm_packs_epi16(_mm_cmplt_epi16(bounds[2], below), _mm_cmplt_epi16(bounds[3], below))))
          << 16;
  if (lower == 0) return limit;
  const __m128i zero = _mm_setzero_si128();
  for (int v = 0; v < 4 && 8 * v < count; ++v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * v), _mm_unpacklo_epi16(bounds[v], zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * v + 4),
                     _mm_unpackhi_epi16(bounds[v], zero));
  }
  const uint32_t valid = count == 32 ? 0xFFFFFFFFu : (1u << count) - 1;
  const uint32_t pairs = 0x00FF00FFu & (valid >> 8);  // first positions of pairs
  const uint32_t lone = 0x00FF00FFu & valid & ~pairs;
  __m128i rows[8];
  for (int y = 0; y < 8; ++y) {
    const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 8 * y));
    rows[y] = _mm_unpacklo_epi64(r, r);
  }
  const size_t p = pitch;
  ref += left;
  uint32_t smallest = 0xFFFFFFFFu;
  for (uint32_t m = (lower | lower >> 8) & pairs; m; m &= m - 1) {
    const int i = LowestBit(m);
    const uint8_t* at = ref + i;
    __m128i d = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y)
      d = _mm_add_epi64(
          d, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + y * p)), rows[y]));
    const uint32_t a = static_cast<uint32_t>(_mm_cvtsi128_si32(d));
    const uint32_t c = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(d, 8)));
    out[i] = a;
    out[i + 8] = c;
    smallest = a < smallest ? a : smallest;
    smallest = c < smallest ? c : smallest;
  }
  for (uint32_t m = lower & lone; m; m &= m - 1) {
    const int i = LowestBit(m);
    const uint8_t* at = ref + i;
    __m128i d = _mm_setzero_si128();
    for (int y = 0; y < 8; y += 2)
      d = _mm_add_epi64(
          d, _mm_sad_epu8(TwoRows(at + y * p, pitch), _mm_unpackhi_epi64(rows[y], rows[y + 1])));
    const uint32_t s = Sum(d);
    out[i] = s;
    smallest = s < smallest ? s : smallest;
  }
  return smallest;
}

const VexaBlockDistanceFunctions kSse2 = {SadSse2, SseSse2, SadRowSse2};

}  // namespace

const VexaBlockDistanceFunctions* const VexaBlockDistanceSse2 = &kSse2;
#else
const VexaBlockDistanceFunctions* const VexaBlockDistanceSse2 = nullptr;
#endif
