// SSE2 4:2:2 rows (compiled with -msse2): 8 pixels interleaved per step.
#include "decoder/convert_sse2_common.h"
#include "decoder/convert_yuv422.h"

namespace {

template <bool kUyvy>
uint32_t Convert(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  auto lone = [](VexaRowContext* c, int odd) {
    // A lone pixel at odd x takes chroma1 and at even x chroma2, the same slots pair gives its
    // second and first pixel.
    uint8_t chroma = odd ? *c->chroma1 : *c->chroma2;
    c->dest[kUyvy ? 0 : 1] = chroma;
    c->dest[kUyvy ? 1 : 0] = *c->luma++;
    c->dest += 2;
  };
  auto pair = [](VexaRowContext* c) {
    uint8_t* d = c->dest;
    if (kUyvy) {
      // UYVY order is chroma2, luma0, chroma1, luma1; YUY2 puts each luma byte first: luma0,
      // chroma2, luma1, chroma1.
      d[0] = *c->chroma2, d[1] = c->luma[0], d[2] = *c->chroma1, d[3] = c->luma[1];
    } else {
      d[0] = c->luma[0], d[1] = *c->chroma2, d[2] = c->luma[1], d[3] = *c->chroma1;
    }
    // The walk advances the chroma pointers, one byte each per pair.
    c->luma += 2;
    c->dest += 4;
  };
  auto group = [](VexaRowContext* c) {
    __m128i y = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c->luma));
    // Interleaves 4 chroma2 and 4 chroma1 bytes into 8 alternating bytes, chroma2 first, so each
    // pixel pair gets one of each.
    __m128i uv = _mm_unpacklo_epi8(Load4(c->chroma2), Load4(c->chroma1));
    // Unpacking with the 8 luma bytes yields 16 bytes in the same order as pair: luma first for
    // YUY2, chroma first for UYVY.
    __m128i px = kUyvy ? _mm_unpacklo_epi8(uv, y) : _mm_unpacklo_epi8(y, uv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c->dest), px);
    c->luma += 8;
    c->dest += 16;
  };
  return WalkRowSse2(ctx, n, x, lone, pair, group);
}

// Four pairs at once; see the plain writer for the byte pattern.
template <bool kUyvy>
uint8_t* Double(uint8_t* dest, const uint8_t* start, const uint8_t* end) {
  // For a 32-bit pixel pair b0 b1 b2 b3, first keeps every byte but the second luma slot and fills
  // that slot with the first luma: YUY2 b0 b1 b0 b3, UYVY b0 b1 b2 b1.
  const __m128i keepFirst = _mm_set1_epi32(kUyvy ? 0x00FFFFFF : static_cast<int>(0xFF00FFFFu));
  const __m128i keepSecond = _mm_set1_epi32(kUyvy ? static_cast<int>(0xFFFF00FFu)
                                                  : static_cast<int>(0xFFFFFF00u));
  const __m128i lumaByte = _mm_set1_epi32(kUyvy ? 0xFF00 : 0xFF);
  for (; start + 16 <= end; start += 16, dest += 32) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    __m128i first = _mm_or_si128(_mm_and_si128(p, keepFirst),
                                 _mm_slli_epi32(_mm_and_si128(p, lumaByte), 16));
    // second puts the second luma, taken from 16 bits up, into the first luma slot: YUY2 b2 b1 b2
    // b3, UYVY b0 b3 b2 b3.
    __m128i second = _mm_or_si128(_mm_and_si128(p, keepSecond),
                                  _mm_and_si128(_mm_srli_epi32(p, 16), lumaByte));
    // Interleaving first and second keeps the pairs in order, so 16 source bytes become 32.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_unpacklo_epi32(first, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16), _mm_unpackhi_epi32(first, second));
  }
  // The same pattern one pair at a time, with l the luma offset (0 for YUY2, 1 for UYVY), so Y0 U
  // Y1 V becomes Y0 U Y0 V Y1 U Y1 V.
  for (; start + 4 <= end; start += 4, dest += 8) {
    const int l = kUyvy ? 1 : 0;
    uint8_t b[4] = {start[0], start[1], start[2], start[3]};
    dest[0] = b[0], dest[1] = b[1], dest[2] = b[2], dest[3] = b[3];
    dest[4] = b[0], dest[5] = b[1], dest[6] = b[2], dest[7] = b[3];
    dest[l + 2] = b[l];
    dest[4 + l] = b[l + 2];
  }
  // A trailing 2-byte half pair is written twice into 4 bytes; a single last byte is dropped.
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

uint8_t* VexaRow422CopySse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                            const uint8_t* end) {
  for (; start + 16 <= end; start += 16, dest += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(start)));
  for (; start < end; ++start, ++dest) *dest = *start;
  return dest;
}

uint8_t* VexaRowYuy2DoubleSse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                               const uint8_t* end) {
  return Double<false>(dest, start, end);
}

uint8_t* VexaRowUyvyDoubleSse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                               const uint8_t* end) {
  return Double<true>(dest, start, end);
}

// Order: YUY2 converter, UYVY converter, copy, YUY2 doubled, UYVY doubled.
const VexaYuv422Rows kVexaYuv422RowsSse2 = {VexaRowYuy2Sse2, VexaRowUyvySse2, VexaRow422CopySse2,
                                            VexaRowYuy2DoubleSse2, VexaRowUyvyDoubleSse2};
