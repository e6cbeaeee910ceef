// SSE2 3-3-2 palette rows.
#include "decoder/convert/palette8.h"
#include "decoder/convert/sse2_common.h"

namespace {

// Shifts each channel right by its reduction count and then left to its bit position, and ORs the
// three results into one index byte.
inline uint8_t Pack(const VexaChannelLayout& l, Sse2Rgb c) {
  return static_cast<uint8_t>((uint32_t(c.r) >> l.redReduction) << l.redPosition |
                              (uint32_t(c.g) >> l.greenReduction) << l.greenPosition |
                              (uint32_t(c.b) >> l.blueReduction) << l.bluePosition);
}

}  // namespace

// The walker picks a lambda for each stretch of pixels: lone and pair convert one or two pixels
// through scalar Sse2Pixel, group converts 8 and group16 converts 16.
uint32_t VexaRowPalette8Sse2(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  const VexaChannelLayout l = ctx->state->layout;
  const Sse2Words w = WordsOf(ctx);
  auto lone = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*, uint8_t* d,
                  int odd) { *d = Pack(l, Sse2Pixel(w, *y, *u, *v, odd)); };
  auto pair = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*,
                  uint8_t* d) {
    d[0] = Pack(l, Sse2Pixel(w, y[0], *u, *v, 0));
    d[1] = Pack(l, Sse2Pixel(w, y[1], *u, *v, 1));
  };
  // _mm_srl_epi16 and _mm_sll_epi16 read their count from the low bits of a register, so the six
  // counts are loaded once per row.
  const __m128i rr = _mm_cvtsi32_si128(l.redReduction), rp = _mm_cvtsi32_si128(l.redPosition);
  const __m128i gr = _mm_cvtsi32_si128(l.greenReduction), gp = _mm_cvtsi32_si128(l.greenPosition);
  const __m128i br = _mm_cvtsi32_si128(l.blueReduction), bp = _mm_cvtsi32_si128(l.bluePosition);
  auto group = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*,
                   uint8_t* d) {
    __m128i R, G, B;
    Sse2Group(w, y, v, u, R, G, B);
    // This is Pack's shift-and-OR applied to every 16-bit lane, with the same counts in every
    // lane.
    __m128i px = _mm_or_si128(_mm_sll_epi16(_mm_srl_epi16(R, rr), rp),
                              _mm_or_si128(_mm_sll_epi16(_mm_srl_epi16(G, gr), gp),
                                           _mm_sll_epi16(_mm_srl_epi16(B, br), bp)));
    // packus saturates each word to 0-255, and only the low 8 bytes are stored, which hold this
    // group's 8 pixels.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(px, _mm_setzero_si128()));
  };
  auto group16 = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*,
                     uint8_t* d) {
    __m128i R[2], G[2], B[2];
    Sse2Group16(w, y, v, u, R, G, B);
    __m128i px[2];
    for (int h = 0; h < 2; ++h)
      px[h] = _mm_or_si128(_mm_sll_epi16(_mm_srl_epi16(R[h], rr), rp),
                           _mm_or_si128(_mm_sll_epi16(_mm_srl_epi16(G[h], gr), gp),
                                        _mm_sll_epi16(_mm_srl_epi16(B[h], br), bp)));
    // The two 8-word halves pack into all 16 bytes of one store.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(px[0], px[1]));
  };
  return WalkRowSse2<1, false>(ctx, n, x, lone, pair, group, group16);
}

// This pairs the SSE2 converter with the SSE2 byte copy and the SSE2 doubling writer.
const VexaPalette8Rows kVexaPalette8RowsSse2 = {VexaRowPalette8Sse2, VexaRow8CopySse2,
                                                VexaRow8DoubleSse2};
