// SSE2 shared row writers: 16 source bytes per step, then the plain tail.
#include <emmintrin.h>

#include <cstring>

#include "decoder/convert/row_copies.h"

// Copies 16 bytes per unaligned load and store, then the rest byte by byte, giving the same result
// as VexaRowCopyBytes.
uint8_t* VexaRowCopyBytesSse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                              const uint8_t* end) {
  for (; start + 16 <= end; start += 16, dest += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(start)));
  for (; start < end; ++start, ++dest) *dest = *start;
  return dest;
}

// Unpacking a 16-byte block with itself interleaves elements of kBytes width, so each pixel
// appears twice. With kBytes = 4, pixels p0..p3 become p0 p0 p1 p1 in low and p2 p2 p3 p3 in high,
// 32 bytes in all.
template <uint32_t kBytes>
uint8_t* VexaRowDoublePixelsSse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                                 const uint8_t* end) {
  static_assert(kBytes == 1 || kBytes == 2 || kBytes == 4);
  for (; start + 16 <= end; start += 16, dest += 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    __m128i low, high;
    if constexpr (kBytes == 1) {
      low = _mm_unpacklo_epi8(v, v);
      high = _mm_unpackhi_epi8(v, v);
    } else if constexpr (kBytes == 2) {
      low = _mm_unpacklo_epi16(v, v);
      high = _mm_unpackhi_epi16(v, v);
    } else {
      low = _mm_unpacklo_epi32(v, v);
      high = _mm_unpackhi_epi32(v, v);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16), high);
  }
  // The tail matches the plain writer: whole pixels are doubled and a piece shorter than kBytes is
  // dropped.
  for (; start + kBytes <= end; start += kBytes, dest += 2 * kBytes) {
    std::memcpy(dest, start, kBytes);
    std::memcpy(dest + kBytes, start, kBytes);
  }
  return dest;
}

// Explicit instantiations for the three sizes the header declares extern.
template uint8_t* VexaRowDoublePixelsSse2<1>(VexaRowContext*, uint8_t*, const uint8_t*,
                                             const uint8_t*);
template uint8_t* VexaRowDoublePixelsSse2<2>(VexaRowContext*, uint8_t*, const uint8_t*,
                                             const uint8_t*);
template uint8_t* VexaRowDoublePixelsSse2<4>(VexaRowContext*, uint8_t*, const uint8_t*,
                                             const uint8_t*);
