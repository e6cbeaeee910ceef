// The SSE2 distance kernels: psadbw over two rows at a time, and squared
// errors in 16-bit differences multiplied and added in pairs. Integer only, so
// the sums equal the plain ones exactly.
#include "encoder/video/block_distance.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

namespace {

// Two 8-byte reference rows in one register; memcpy allows any alignment.
inline __m128i TwoRows(const uint8_t* p, uint32_t pitch) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + pitch, 8);
  return _mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a));
}

// The block is 64 contiguous bytes, so 16 of them are two rows; psadbw leaves one sum per 64-bit
// half. Once the sum passes limit the loop stops, and the partial sum (already above limit) is
// returned.
uint32_t SadSse2(const uint8_t* block, const uint8_t* ref, uint32_t pitch, uint32_t limit) {
  uint32_t s = 0;
  for (int y = 0; y < 8; y += 2) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * y));
    const __m128i r = TwoRows(ref + static_cast<size_t>(y) * pitch, pitch);
    const __m128i d = _mm_sad_epu8(b, r);
    s += static_cast<uint32_t>(_mm_cvtsi128_si32(d)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(d, 8)));
    if (s > limit) break;
  }
  return s;
}

// Bytes are widened to 16 bits, subtracted, and madd adds squared pairs into 32-bit lanes; the
// loop steps 16 bytes at a time.
uint32_t SseSse2(const uint8_t* a, const uint8_t* b, uint32_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (uint32_t i = 0; i < n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(lo, lo));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(hi, hi));
  }
  // 0x4E swaps the 64-bit halves and 0xB1 swaps neighbouring lanes, so every lane ends with the
  // total.
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
}

const VexaBlockDistanceFunctions kSse2 = {SadSse2, SseSse2};

}  // namespace

const VexaBlockDistanceFunctions* const VexaBlockDistanceSse2 = &kSse2;
#else
// Null tells the caller there are no SSE2 kernels in this build.
const VexaBlockDistanceFunctions* const VexaBlockDistanceSse2 = nullptr;
#endif
