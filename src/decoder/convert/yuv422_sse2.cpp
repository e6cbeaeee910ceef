// SSE2 4:2:2 rows: 8 pixels interleaved per step.
#include "decoder/convert/sse2_common.h"
#include "decoder/convert/yuv422.h"

namespace {

// lone and pair match the plain converter. group writes eight pixels in one 16-byte store, and the
// walk runs it twice for each 16-pixel step.
template <bool kUyvy>
uint32_t Convert(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  auto lone = [](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*, uint8_t* d,
                 int odd) {
    d[kUyvy ? 0 : 1] = odd ? *v : *u;
    d[kUyvy ? 1 : 0] = *y;
  };
  auto pair = [](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*, uint8_t* d) {
    if (kUyvy) {
      d[0] = *u, d[1] = y[0], d[2] = *v, d[3] = y[1];
    } else {
      d[0] = y[0], d[1] = *u, d[2] = y[1], d[3] = *v;
    }
  };
  auto group = [](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*,
                  uint8_t* d) {
    __m128i yy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y));
    // Interleaving the U and V bytes gives U0 V0 U1 V1. Interleaving that with luma gives Y0 U0 Y1
    // V0 for YUY2, or U0 Y0 V0 Y1 for UYVY.
    __m128i uv = _mm_unpacklo_epi8(Load4(u), Load4(v));
    __m128i px = kUyvy ? _mm_unpacklo_epi8(uv, yy) : _mm_unpacklo_epi8(yy, uv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), px);
  };
  return WalkRowSse2<2, false>(ctx, n, x, lone, pair, group);
}

// Four pairs at once; see the plain writer for the byte pattern.
template <bool kUyvy>
uint8_t* Double(uint8_t* dest, const uint8_t* start, const uint8_t* end) {
  // Per 32-bit pair for YUY2, keepFirst drops byte 2 and the shifted luma byte 0 fills it, giving
  // b0 b1 b0 b3; keepSecond drops byte 0, giving b2 b1 b2 b3. For UYVY the masks give b0 b1 b2 b1
  // and b0 b3 b2 b3.
  const __m128i keepFirst = _mm_set1_epi32(kUyvy ? 0x00FFFFFF : static_cast<int>(0xFF00FFFFu));
  const __m128i keepSecond =
      _mm_set1_epi32(kUyvy ? static_cast<int>(0xFFFF00FFu) : static_cast<int>(0xFFFFFF00u));
  const __m128i lumaByte = _mm_set1_epi32(kUyvy ? 0xFF00 : 0xFF);
  for (; start + 16 <= end; start += 16, dest += 32) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    __m128i first =
        _mm_or_si128(_mm_and_si128(p, keepFirst), _mm_slli_epi32(_mm_and_si128(p, lumaByte), 16));
    __m128i second =
        _mm_or_si128(_mm_and_si128(p, keepSecond), _mm_and_si128(_mm_srli_epi32(p, 16), lumaByte));
    // Interleaving the dwords puts each pair's two outputs next to each other, so 16 source bytes
    // become 32.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_unpacklo_epi32(first, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16), _mm_unpackhi_epi32(first, second));
  }
  // When fewer than four pairs are left, they are done one at a time, as in the plain writer.
  for (; start + 4 <= end; start += 4, dest += 8) {
    const int l = kUyvy ? 1 : 0;
    uint8_t b[4] = {start[0], start[1], start[2], start[3]};
    dest[0] = b[0], dest[1] = b[1], dest[2] = b[2], dest[3] = b[3];
    dest[4] = b[0], dest[5] = b[1], dest[6] = b[2], dest[7] = b[3];
    dest[l + 2] = b[l];
    dest[4 + l] = b[l + 2];
  }
  // The two bytes of a trailing lone pixel are written twice.
  if (start + 2 <= end) {
    dest[0] = dest[2] = start[0];
    dest[1] = dest[3] = start[1];
    dest += 4;
  }
  return dest;
}

}  // namespace

uint32_t VexaRowYuy2Sse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<false>(ctx, count, sourceX);
}

uint32_t VexaRowUyvySse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<true>(ctx, count, sourceX);
}

uint8_t* VexaRowYuy2DoubleSse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                               const uint8_t* end) {
  return Double<false>(dest, start, end);
}

uint8_t* VexaRowUyvyDoubleSse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                               const uint8_t* end) {
  return Double<true>(dest, start, end);
}

const VexaYuv422Rows kVexaYuv422RowsSse2 = {VexaRowYuy2Sse2, VexaRowUyvySse2, VexaRow422CopySse2,
                                            VexaRowYuy2DoubleSse2, VexaRowUyvyDoubleSse2};
