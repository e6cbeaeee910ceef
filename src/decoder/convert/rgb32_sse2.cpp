// SSE2 24/32-bit RGB rows (chosen only when the enabled
// feature word has SSE2).
#include "decoder/convert/rgb32.h"
#include "decoder/convert/sse2_common.h"

namespace {

// Unaligned 4-byte store through memcpy.
inline void Put32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

template <bool kAlpha>
uint32_t Convert(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  // Only the blue position is checked. Blue at 0 puts blue in byte 0 and red in byte 2, and any
  // other position swaps them; green is always byte 1 and alpha byte 3.
  const bool blueLow = ctx->state->layout.bluePosition == 0;
  const Sse2Words w = WordsOf(ctx);
  auto pack = [blueLow](Sse2Rgb c, uint32_t a) {
    // Shifting right by 4 turns each 12-bit channel value into an 8-bit one.
    uint32_t r = uint32_t(c.r) >> 4, g = uint32_t(c.g) >> 4, b = uint32_t(c.b) >> 4;
    // In the variant without alpha, a is 0, so byte 3 of every pixel is zero.
    return (blueLow ? (r << 16 | b) : (b << 16 | r)) | g << 8 | a << 24;
  };
  auto lone = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                  uint8_t* d,
                  int odd) { Put32(d, pack(Sse2Pixel(w, *y, *u, *v, odd), kAlpha ? *a : 0)); };
  auto pair = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                  uint8_t* d) {
    for (int i = 0; i < 2; ++i)
      Put32(d + 4 * i, pack(Sse2Pixel(w, y[i], *u, *v, i), kAlpha ? a[i] : 0));
  };
  auto group = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                   uint8_t* d) {
    __m128i R, G, B;
    Sse2Group(w, y, v, u, R, G, B);
    const __m128i zero = _mm_setzero_si128();
    // _mm_packus_epi16 saturates each lane to 0..255; the zero operand leaves the upper eight
    // bytes empty.
    __m128i r8 = _mm_packus_epi16(_mm_srli_epi16(R, 4), zero);
    __m128i g8 = _mm_packus_epi16(_mm_srli_epi16(G, 4), zero);
    __m128i b8 = _mm_packus_epi16(_mm_srli_epi16(B, 4), zero);
    __m128i a8 = kAlpha ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)) : zero;
    __m128i lo8 = blueLow ? b8 : r8, hi8 = blueLow ? r8 : b8;
    // lg pairs the low-byte channel with green and ha pairs the high-byte channel with alpha;
    // interleaving them as 16-bit units gives 4-byte pixels, pixels 0-3 in the first store and 4-7
    // in the second.
    __m128i lg = _mm_unpacklo_epi8(lo8, g8), ha = _mm_unpacklo_epi8(hi8, a8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(lg, ha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(lg, ha));
  };
  // group16 does its own arithmetic rather than calling a shared helper. Each delta folds a
  // channel's packed word and the 0x7000 offset into one addend, which is the identity stated in
  // group16's comment.
  const __m128i k26640 = _mm_set1_epi16(26640), k19081 = _mm_set1_epi16(19081);
  const __m128i deltaR = _mm_set1_epi16(int16_t(int16_t(w.packed[0]) - 0x7000));
  const __m128i deltaG = _mm_set1_epi16(int16_t(int16_t(w.packed[1]) - 0x7000));
  const __m128i deltaB = _mm_set1_epi16(int16_t(int16_t(w.packed[2]) - 0x7000));
  auto group16 = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                     uint8_t* d) {
    // With the same word for even and odd pixels (no dither),
    //   (min(c + w, 32767) - 0x7000 floored at 0) >> 4
    // equals c + (w - 0x7000) shifted arithmetically by 4 and saturated to
    // 0..255 by the byte pack, for every c this arithmetic produces.
    const __m128i zero = _mm_setzero_si128();
    __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i U = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero);
    __m128i V = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero);
    // _mm_mulhi_epi16 keeps the high 16 bits of each signed product, (x * k) >> 16. The pre-shifts
    // keep byte inputs below 32768 (255 << 6 = 16320, 255 << 5 = 8160). For U = 255, cu = (4080 *
    // 26640) >> 16 = 1658.
    __m128i cu = _mm_mulhi_epi16(_mm_slli_epi16(U, 4), k26640);
    __m128i cq = _mm_mulhi_epi16(_mm_slli_epi16(V, 5), k26640);
    // Red gets 2 * cq, green cu + cq (subtracted from luma below) and blue 5 * cu. With cq
    // computed from V at twice cu's scale, these are the same multiples as the plain path's
    // indexes 4 * cv, -cu - 2 * cv and 5 * cu.
    __m128i cr = _mm_add_epi16(_mm_add_epi16(cq, cq), deltaR);
    __m128i cg = _mm_sub_epi16(_mm_add_epi16(cu, cq), deltaG);
    __m128i cb = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(cu, 2), cu), deltaB);
    // y0 holds luma for pixels 0-7 and y1 for pixels 8-15.
    __m128i y0 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(Y, zero), 6), k19081);
    __m128i y1 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(Y, zero), 6), k19081);
    // Unpacking cr with itself repeats each chroma lane, so pixels 2k and 2k + 1 share chroma k.
    // The arithmetic shift by 4 and the saturating pack give the 0..255 clamp described above.
    __m128i r8 = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(y0, _mm_unpacklo_epi16(cr, cr)), 4),
                                  _mm_srai_epi16(_mm_add_epi16(y1, _mm_unpackhi_epi16(cr, cr)), 4));
    __m128i g8 = _mm_packus_epi16(_mm_srai_epi16(_mm_sub_epi16(y0, _mm_unpacklo_epi16(cg, cg)), 4),
                                  _mm_srai_epi16(_mm_sub_epi16(y1, _mm_unpackhi_epi16(cg, cg)), 4));
    __m128i b8 = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(y0, _mm_unpacklo_epi16(cb, cb)), 4),
                                  _mm_srai_epi16(_mm_add_epi16(y1, _mm_unpackhi_epi16(cb, cb)), 4));
    // Sixteen alpha bytes, one per pixel.
    __m128i a8 = kAlpha ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)) : zero;
    __m128i lo8 = blueLow ? b8 : r8, hi8 = blueLow ? r8 : b8;
    // lg0 and ha0 cover pixels 0-7 and lg1 and ha1 pixels 8-15; the four stores write 64 bytes in
    // pixel order.
    __m128i lg0 = _mm_unpacklo_epi8(lo8, g8), ha0 = _mm_unpacklo_epi8(hi8, a8);
    __m128i lg1 = _mm_unpackhi_epi8(lo8, g8), ha1 = _mm_unpackhi_epi8(hi8, a8);
    __m128i* out = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(lg0, ha0));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(lg0, ha0));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(lg1, ha1));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(lg1, ha1));
  };
  // The walker is given 4 bytes per output pixel.
  return WalkRowSse2<4, kAlpha>(ctx, n, x, lone, pair, group, group16);
}

// Packs 4 pixels (16 bytes) into their 12 colour bytes, in the low 12 bytes.
inline __m128i Pack24x4(__m128i p) {
  // Clearing byte 3 of every pixel keeps it from leaking into the packed bytes.
  const __m128i m24 = _mm_set1_epi32(0x00FFFFFF);
  p = _mm_and_si128(p, m24);
  // Per 64-bit lane: pixel 0 | pixel 1 << 24.
  const __m128i lo = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i hi = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                   static_cast<int>(0xFF000000u));
  // Pixel 1 of a lane starts at byte 4, so shifting the lane right by 8 bits moves its colour
  // bytes to 3-5; the hi mask keeps just those three bytes.
  __m128i q = _mm_or_si128(_mm_and_si128(p, lo), _mm_and_si128(_mm_srli_epi64(p, 8), hi));
  // Bytes 8-13 down to 6-11.
  const __m128i low64 = _mm_set_epi32(0, 0, -1, -1);
  // Bytes 12-15 of the result end up zero.
  return _mm_or_si128(_mm_and_si128(q, low64), _mm_srli_si128(_mm_andnot_si128(low64, q), 2));
}

// Writes exactly 12 bytes, 8 with storel and 4 from bytes 8-11, so nothing past the packed pixels
// is touched.
inline void Store12(uint8_t* d, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
  Store4(d + 8, _mm_srli_si128(v, 8));
}

}  // namespace

uint32_t VexaRowRgb32Sse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<false>(ctx, count, sourceX);
}

uint32_t VexaRowRgb32AlphaSse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<true>(ctx, count, sourceX);
}

uint8_t* VexaRowPack24Sse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                           const uint8_t* end) {
  // Each 16-byte block holds 4 pixels and becomes 12 bytes; whole pixels left over go through the
  // byte loop, and a piece shorter than 4 bytes is dropped.
  for (; start + 16 <= end; start += 16, dest += 12)
    Store12(dest, Pack24x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(start))));
  for (; start + 4 <= end; start += 4, dest += 3) {
    dest[0] = start[0];
    dest[1] = start[1];
    dest[2] = start[2];
  }
  return dest;
}

uint8_t* VexaRowPack24DoubleSse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                                 const uint8_t* end) {
  // Unpacking v with itself gives pixels 0,0,1,1 and 2,2,3,3; each half packs to 12 bytes, so 4
  // source pixels give 24 bytes.
  for (; start + 16 <= end; start += 16, dest += 24) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    Store12(dest, Pack24x4(_mm_unpacklo_epi32(v, v)));
    Store12(dest + 12, Pack24x4(_mm_unpackhi_epi32(v, v)));
  }
  for (; start + 4 <= end; start += 4, dest += 6) {
    dest[0] = dest[3] = start[0];
    dest[1] = dest[4] = start[1];
    dest[2] = dest[5] = start[2];
  }
  return dest;
}

const VexaRgb32Rows kVexaRgb32RowsSse2 = {VexaRowRgb32Sse2,  VexaRowRgb32AlphaSse2,
                                          VexaRowCopySse2,   VexaRowCopyDoubleSse2,
                                          VexaRowPack24Sse2, VexaRowPack24DoubleSse2};
