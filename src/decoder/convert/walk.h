// The row walk of the plain converters: a pixel left over when the count and
// x differ in parity, a lone first pixel at odd x, then pixel pairs sharing
// one chroma byte of each plane; a lone pixel also consumes one.
#pragma once
#include <cstdint>

#include "decoder/convert/rows.h"

// lone(y, v, u, a, d, odd) converts one pixel with the chroma bytes *v, *u;
// pair(y, v, u, a, d) converts two. The walk keeps the pointers in locals
// (stores through d cannot alias them) and advances them: luma and alpha by
// the pixels, chroma by one per pair or lone pixel, the destination by kOut
// bytes per pixel.
// pair4 converts four pairs at once (the same bytes as four pair calls).
template <uint32_t kOut, bool kAlpha, class Lone, class Pair, class Pair4>
inline uint32_t VexaWalkRow(VexaRowContext* ctx, uint32_t n, uint32_t x, Lone lone, Pair pair,
                            Pair4 pair4) {
  if (n == 0) return 0;
  const uint8_t *y = ctx->luma, *v = ctx->chroma1, *u = ctx->chroma2, *a = ctx->alpha;
  uint8_t* d = ctx->dest;
  uint32_t left = 0;
  if (n != 1 && ((n ^ x) & 1)) {
    --n;
    left = 1;
  }
  if (x & 1) {
    lone(y, v, u, a, d, 1);
    ++y, ++v, ++u, d += kOut;
    if (kAlpha) ++a;
    --n;
  }
  for (; n >= 8; n -= 8) {
    pair4(y, v, u, a, d);
    y += 8, v += 4, u += 4, d += 8 * kOut;
    if (kAlpha) a += 8;
  }
  for (; n >= 2; n -= 2) {
    pair(y, v, u, a, d);
    y += 2, ++v, ++u, d += 2 * kOut;
    if (kAlpha) a += 2;
  }
  if (n) {
    lone(y, v, u, a, d, 0);
    ++y, ++v, ++u, d += kOut;
    if (kAlpha) ++a;
  }
  ctx->luma = y, ctx->chroma1 = v, ctx->chroma2 = u, ctx->dest = d;
  if (kAlpha) ctx->alpha = a;
  return left;
}

template <uint32_t kOut, bool kAlpha, class Lone, class Pair>
inline uint32_t VexaWalkRow(VexaRowContext* ctx, uint32_t n, uint32_t x, Lone lone, Pair pair) {
  auto four = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                  uint8_t* d) {
    for (int i = 0; i < 4; ++i)
      pair(y + 2 * i, v + i, u + i, kAlpha ? a + 2 * i : a, d + 2 * i * kOut);
  };
  return VexaWalkRow<kOut, kAlpha>(ctx, n, x, lone, pair, four);
}
