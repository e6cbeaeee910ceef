// The row walk of the plain converters: a pixel left over when the count and
// x differ in parity, a lone first pixel at odd x, then pixel pairs sharing
// one chroma byte of each plane; a lone pixel also consumes one.
#pragma once
#include <cstdint>

#include "decoder/convert_rows.h"

// lone(ctx, odd) converts one pixel with the current chroma bytes; pair(ctx)
// converts two. Both advance luma, alpha and the destination; the walk
// advances the chroma pointers.
template <class Lone, class Pair>
inline uint32_t VexaWalkRow(VexaRowContext* ctx, uint32_t n, uint32_t x, Lone lone, Pair pair) {
  if (n == 0) return 0;
  uint32_t left = 0;
  if (n != 1 && ((n ^ x) & 1)) {
    --n;
    left = 1;
  }
  if (x & 1) {
    lone(ctx, 1);
    ++ctx->chroma1;
    ++ctx->chroma2;
    --n;
  }
  for (; n >= 2; n -= 2) {
    pair(ctx);
    ++ctx->chroma1;
    ++ctx->chroma2;
  }
  if (n) {
    lone(ctx, 0);
    ++ctx->chroma1;
    ++ctx->chroma2;
  }
  return left;
}
