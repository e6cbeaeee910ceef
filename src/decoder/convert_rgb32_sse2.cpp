// SSE2 24/32-bit RGB rows (compiled with -msse2; chosen only when the enabled
// feature word has SSE2).
#include "decoder/convert_rgb32.h"
#include "decoder/convert_sse2_common.h"

namespace {

inline uint32_t Pack(const VexaRowContext* ctx, MmxRgb c, uint32_t a) {
  // Each 12-bit channel is shifted right by 4 to give a byte.
  uint32_t r = uint32_t(c.r) >> 4, g = uint32_t(c.g) >> 4, b = uint32_t(c.b) >> 4;
  // A blue position of 0 puts blue in the low byte and red in bits 16-23; any other value swaps
  // red and blue; alpha takes bits 24-31 either way.
  if (ctx->state->layout.bluePosition == 0) return r << 16 | g << 8 | b | a << 24;
  return b << 16 | g << 8 | r | a << 24;
}

inline void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

template <bool kAlpha>
uint32_t Convert(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  // Read once for the vector group, which has to choose the same byte order that Pack chooses per
  // pixel.
  const bool blueLow = ctx->state->layout.bluePosition == 0;
  auto lone = [&](VexaRowContext* c, int odd) {
    MmxRgb px = MmxPixel(c, *c->luma++, *c->chroma2, *c->chroma1, odd);
    // Without alpha the top byte is 0, matching the zero alpha lanes the group writes.
    uint32_t a = kAlpha ? *c->alpha++ : 0;
    Put32(c->dest, Pack(c, px, a));
    c->dest += 4;
  };
  auto pair = [&](VexaRowContext* c) {
    // i is both the luma index and the dither half, so the first pixel of the pair uses the even
    // half.
    for (int i = 0; i < 2; ++i) {
      MmxRgb px = MmxPixel(c, c->luma[i], *c->chroma2, *c->chroma1, i);
      Put32(c->dest + 4 * i, Pack(c, px, kAlpha ? c->alpha[i] : 0));
    }
    c->luma += 2;
    if (kAlpha) c->alpha += 2;
    c->dest += 8;
  };
  auto group = [&](VexaRowContext* c) {
    __m128i R, G, B;
    MmxGroup(c, c->luma, c->chroma1, c->chroma2, R, G, B);
    // Each 16-bit lane is shifted down to 8 bits and packus saturates it to 0..255, giving 8 bytes
    // per channel in the low half.
    __m128i r8 = _mm_packus_epi16(_mm_srli_epi16(R, 4), _mm_setzero_si128());
    __m128i g8 = _mm_packus_epi16(_mm_srli_epi16(G, 4), _mm_setzero_si128());
    __m128i b8 = _mm_packus_epi16(_mm_srli_epi16(B, 4), _mm_setzero_si128());
    __m128i a8 = _mm_setzero_si128();
    if (kAlpha) {
      a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c->alpha));
      c->alpha += 8;
    }
    // lo8 becomes byte 0 of each pixel and hi8 byte 2, by the same blue-position rule as Pack.
    __m128i lo8 = blueLow ? b8 : r8, hi8 = blueLow ? r8 : b8;
    // The byte unpacks give (lo, g) and (hi, a) pairs; the 16-bit unpacks then join them into lo,
    // g, hi, a per pixel, 4 pixels in each 16-byte store.
    __m128i lg = _mm_unpacklo_epi8(lo8, g8), ha = _mm_unpacklo_epi8(hi8, a8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c->dest), _mm_unpacklo_epi16(lg, ha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c->dest + 16), _mm_unpackhi_epi16(lg, ha));
    c->luma += 8;
    c->dest += 32;
  };
  return WalkRowSse2(ctx, n, x, lone, pair, group);
}

// Packs 4 pixels (16 bytes) into their 12 colour bytes, in the low 12 bytes.
inline __m128i Pack24x4(__m128i p) {
  // Clears byte 3 of each pixel so the shifts below bring in only zeros.
  const __m128i m24 = _mm_set1_epi32(0x00FFFFFF);
  p = _mm_and_si128(p, m24);
  // Per 64-bit lane: pixel 0 | pixel 1 << 24.
  const __m128i lo = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  // After the 8-bit right shift of each 64-bit lane, pixel 1's bytes sit at 3-5; this mask keeps
  // exactly those, so each lane holds 6 colour bytes followed by 2 zeros.
  const __m128i hi = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                   static_cast<int>(0xFF000000u));
  __m128i q = _mm_or_si128(_mm_and_si128(p, lo), _mm_and_si128(_mm_srli_epi64(p, 8), hi));
  // Bytes 8-13 down to 6-11.
  const __m128i low64 = _mm_set_epi32(0, 0, -1, -1);
  // The low lane's bytes 6-7 are zero, so the OR joins both halves without overlap, and bytes
  // 12-15 of the result are zero.
  return _mm_or_si128(_mm_and_si128(q, low64), _mm_srli_si128(_mm_andnot_si128(low64, q), 2));
}

inline void Store12(uint8_t* d, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
  // Exactly 12 bytes are written: 8 from the low lane and 4 from bytes 8-11.
  Store4(d + 8, _mm_srli_si128(v, 8));
}

}  // namespace

uint32_t VexaRowRgb32Sse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<false>(ctx, count, sourceX);
}

uint32_t VexaRowRgb32AlphaSse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<true>(ctx, count, sourceX);
}

uint8_t* VexaRowCopySse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                         const uint8_t* end) {
  for (; start + 16 <= end; start += 16, dest += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(start)));
  for (; start < end; ++start, ++dest) *dest = *start;
  return dest;
}

uint8_t* VexaRowCopyDoubleSse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                               const uint8_t* end) {
  for (; start + 16 <= end; start += 16, dest += 32) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    // Each 32-bit pixel is duplicated: pixels 0-1 fill the first 16 output bytes, pixels 2-3 the
    // next 16.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_unpacklo_epi32(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16), _mm_unpackhi_epi32(v, v));
  }
  // As in the plain version, only whole 4-byte pixels are doubled, and up to 3 trailing bytes are
  // dropped.
  for (; start + 4 <= end; start += 4, dest += 8) {
    std::memcpy(dest, start, 4);
    std::memcpy(dest + 4, start, 4);
  }
  return dest;
}

uint8_t* VexaRowPack24Sse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                           const uint8_t* end) {
  // Each 16-byte block of 4 pixels yields 12 bytes; the pixel loop below packs what remains.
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
  for (; start + 16 <= end; start += 16, dest += 24) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    // Duplicating the pixels before packing gives 8 pixels, 24 bytes, per 16 source bytes.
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

const VexaRgb32Rows kVexaRgb32RowsSse2 = {VexaRowRgb32Sse2,      VexaRowRgb32AlphaSse2,
                                          VexaRowCopySse2,       VexaRowCopyDoubleSse2,
                                          VexaRowPack24Sse2,     VexaRowPack24DoubleSse2};
