// SSE2 16-bit RGB rows: each channel's 12-bit value
// shifted right by its reduction (12 minus the field width) and left to its
// field.
#include "decoder/convert/rgb16.h"
#include "decoder/convert/sse2_common.h"

namespace {

// Each 12-bit channel value is shifted right by its reduction and left to its position. For a
// 5-bit red field at position 11, the reduction is 7, so 4095 becomes 31 << 11 = 0xF800. The alpha
// byte is reduced and placed the same way, and the result is cut to 16 bits.
inline uint32_t Pack(const VexaChannelLayout& l, Sse2Rgb c, uint32_t a, bool alpha) {
  uint32_t px = (uint32_t(c.r) >> l.redReduction) << l.redPosition |
                (uint32_t(c.g) >> l.greenReduction) << l.greenPosition |
                (uint32_t(c.b) >> l.blueReduction) << l.bluePosition;
  if (alpha) px |= (a >> l.alphaReduction) << l.alphaPosition;
  return px & 0xFFFF;
}

// Stores only the low 16 bits, unaligned through memcpy.
inline void Put16(uint8_t* p, uint32_t v) {
  uint16_t h = static_cast<uint16_t>(v);
  std::memcpy(p, &h, 2);
}

template <bool kAlpha>
uint32_t Convert(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  // The layout is copied once per call; the lambdas below read this copy by reference.
  const VexaChannelLayout l = ctx->state->layout;
  const Sse2Words w = WordsOf(ctx);
  auto lone = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                  uint8_t* d, int odd) {
    // *a is read only in the alpha variant; the other variant passes 0 and false, so the alpha
    // field stays empty.
    Put16(d, Pack(l, Sse2Pixel(w, *y, *u, *v, odd), kAlpha ? *a : 0, kAlpha));
  };
  auto pair = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                  uint8_t* d) {
    // Both pixels share the chroma bytes; i is passed as the odd flag, so pixel 0 counts as even
    // and pixel 1 as odd.
    for (int i = 0; i < 2; ++i)
      Put16(d + 2 * i, Pack(l, Sse2Pixel(w, y[i], *u, *v, i), kAlpha ? a[i] : 0, kAlpha));
  };
  // _mm_srl_epi16 and _mm_sll_epi16 take their count from the low 64 bits of a register, so every
  // reduction and position is loaded into one once, outside the per-group lambdas.
  const __m128i rr = _mm_cvtsi32_si128(l.redReduction), rp = _mm_cvtsi32_si128(l.redPosition);
  const __m128i gr = _mm_cvtsi32_si128(l.greenReduction), gp = _mm_cvtsi32_si128(l.greenPosition);
  const __m128i br = _mm_cvtsi32_si128(l.blueReduction), bp = _mm_cvtsi32_si128(l.bluePosition);
  const __m128i ar = _mm_cvtsi32_si128(l.alphaReduction), ap = _mm_cvtsi32_si128(l.alphaPosition);
  auto group = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                   uint8_t* d) {
    __m128i R, G, B;
    // R, G and B come back as eight 16-bit lanes, one per pixel, and are reduced and shifted lane
    // by lane exactly as Pack does.
    Sse2Group(w, y, v, u, R, G, B);
    __m128i px = _mm_or_si128(_mm_sll_epi16(_mm_srl_epi16(R, rr), rp),
                              _mm_or_si128(_mm_sll_epi16(_mm_srl_epi16(G, gr), gp),
                                           _mm_sll_epi16(_mm_srl_epi16(B, br), bp)));
    if (kAlpha) {
      // The eight alpha bytes are zero-extended to 16-bit lanes so they line up with the eight
      // pixels before the shifts.
      __m128i A = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                    _mm_setzero_si128());
      px = _mm_or_si128(px, _mm_sll_epi16(_mm_srl_epi16(A, ar), ap));
    }
    // Eight 2-byte pixels make one unaligned 16-byte store.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), px);
  };
  auto group16 = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                     uint8_t* d) {
    __m128i R[2], G[2], B[2];
    // R[0], G[0] and B[0] hold pixels 0-7 and the [1] entries pixels 8-15; the 16 alpha bytes are
    // split the same way by the low and high unpack, and 32 bytes are written.
    Sse2Group16(w, y, v, u, R, G, B);
    __m128i A = kAlpha ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)) : _mm_setzero_si128();
    for (int h = 0; h < 2; ++h) {
      __m128i px = _mm_or_si128(_mm_sll_epi16(_mm_srl_epi16(R[h], rr), rp),
                                _mm_or_si128(_mm_sll_epi16(_mm_srl_epi16(G[h], gr), gp),
                                             _mm_sll_epi16(_mm_srl_epi16(B[h], br), bp)));
      if (kAlpha) {
        __m128i a16 = h ? _mm_unpackhi_epi8(A, _mm_setzero_si128())
                        : _mm_unpacklo_epi8(A, _mm_setzero_si128());
        px = _mm_or_si128(px, _mm_sll_epi16(_mm_srl_epi16(a16, ar), ap));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * h), px);
    }
  };
  // Four writers go to WalkRowSse2 with 2 bytes per output pixel: single, pair, 8-pixel and
  // 16-pixel.
  return WalkRowSse2<2, kAlpha>(ctx, n, x, lone, pair, group, group16);
}

}  // namespace

uint32_t VexaRow16Sse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<false>(ctx, count, sourceX);
}

uint32_t VexaRow16AlphaSse2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<true>(ctx, count, sourceX);
}

const VexaRgb16Rows kVexaRgb16RowsSse2 = {VexaRow16Sse2, VexaRow16AlphaSse2, VexaRow16CopySse2,
                                          VexaRow16DoubleSse2};
