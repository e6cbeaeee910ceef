// SSE2 3-3-2 palette rows (compiled with -msse2).
#include "decoder/convert_palette8.h"
#include "decoder/convert_sse2_common.h"

namespace {

// Shifts each 12-bit channel right by its reduction and left by its position, then ORs the three;
// a reduction of 9, for example, keeps 3 bits, since 4095 >> 9 is 7.
inline uint8_t Pack(const VexaChannelLayout& l, MmxRgb c) {
  return static_cast<uint8_t>((uint32_t(c.r) >> l.redReduction) << l.redPosition |
                              (uint32_t(c.g) >> l.greenReduction) << l.greenPosition |
                              (uint32_t(c.b) >> l.blueReduction) << l.bluePosition);
}

}  // namespace

uint32_t VexaRowPalette8Sse2(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  const VexaChannelLayout l = ctx->state->layout;
  // MmxPixel takes U before V, so chroma2 goes in as U and chroma1 as V, the same pairing MmxGroup
  // gets in group below.
  auto lone = [&](VexaRowContext* c, int odd) {
    *c->dest++ = Pack(l, MmxPixel(c, *c->luma++, *c->chroma2, *c->chroma1, odd));
  };
  auto pair = [&](VexaRowContext* c) {
    c->dest[0] = Pack(l, MmxPixel(c, c->luma[0], *c->chroma2, *c->chroma1, 0));
    // Both pixels share the chroma bytes; 0 and 1 pick the even and odd halves of the dither
    // words.
    c->dest[1] = Pack(l, MmxPixel(c, c->luma[1], *c->chroma2, *c->chroma1, 1));
    c->luma += 2;
    c->dest += 2;
  };
  // The variable-count shifts take their count from the low 64 bits of a register, so each count
  // is loaded into the low lane.
  const __m128i rr = _mm_cvtsi32_si128(l.redReduction), rp = _mm_cvtsi32_si128(l.redPosition);
  const __m128i gr = _mm_cvtsi32_si128(l.greenReduction), gp = _mm_cvtsi32_si128(l.greenPosition);
  const __m128i br = _mm_cvtsi32_si128(l.blueReduction), bp = _mm_cvtsi32_si128(l.bluePosition);
  auto group = [&](VexaRowContext* c) {
    __m128i R, G, B;
    MmxGroup(c, c->luma, c->chroma1, c->chroma2, R, G, B);
    __m128i px = _mm_or_si128(_mm_sll_epi16(_mm_srl_epi16(R, rr), rp),
                              _mm_or_si128(_mm_sll_epi16(_mm_srl_epi16(G, gr), gp),
                                           _mm_sll_epi16(_mm_srl_epi16(B, br), bp)));
    // packus saturates each 16-bit lane to 0..255 before the low 8 bytes, one per pixel, are
    // stored.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(c->dest),
                     _mm_packus_epi16(px, _mm_setzero_si128()));
    // Only luma and dest move here; WalkRowSse2 advances both chroma pointers by 4 after each
    // group.
    c->luma += 8;
    c->dest += 8;
  };
  return WalkRowSse2(ctx, n, x, lone, pair, group);
}

uint8_t* VexaRow8CopySse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                          const uint8_t* end) {
  for (; start + 16 <= end; start += 16, dest += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(start)));
  for (; start < end; ++start, ++dest) *dest = *start;
  return dest;
}

uint8_t* VexaRow8DoubleSse2(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                            const uint8_t* end) {
  for (; start + 16 <= end; start += 16, dest += 32) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    // Unpacking v with itself duplicates each byte: the low 8 source bytes fill the first 16
    // output bytes, the high 8 the next 16.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_unpacklo_epi8(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16), _mm_unpackhi_epi8(v, v));
  }
  for (; start < end; ++start, dest += 2) dest[0] = dest[1] = *start;
  return dest;
}

const VexaPalette8Rows kVexaPalette8RowsSse2 = {VexaRowPalette8Sse2, VexaRow8CopySse2,
                                                VexaRow8DoubleSse2};
