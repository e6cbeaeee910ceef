/*
 * Copies one YV12 row: luma byte for byte (or each byte twice in the doubling variant), and the
 * two chroma planes only on even source rows. Every pointer is advanced on every row.
 */
#include "decoder/convert/yuv420.h"

#include <cstring>

void VexaDoubleBytes(uint8_t* dest, const uint8_t* src, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) dest[2 * i] = dest[2 * i + 1] = src[i];
}

uint32_t VexaRowYv12(VexaRowContext* ctx, uint32_t n, uint32_t) {
  std::memcpy(ctx->dest, ctx->luma, n);
  ctx->dest += n;
  ctx->luma += n;
  // Odd counts round up, so n = 5 takes 3 chroma bytes.
  uint32_t c = (n + 1) / 2;
  if ((ctx->sourceRow & 1) == 0) {
    std::memcpy(ctx->destV, ctx->chroma1, c);
    std::memcpy(ctx->destU, ctx->chroma2, c);
  }
  ctx->chroma1 += c;
  ctx->chroma2 += c;
  ctx->destV += c;
  ctx->destU += c;
  return 0;
}

uint32_t VexaRowYv12Double(VexaRowContext* ctx, uint32_t n, uint32_t) {
  VexaDoubleBytes(ctx->dest, ctx->luma, n);
  ctx->dest += 2 * n;
  ctx->luma += n;
  uint32_t c = (n + 1) / 2;
  if ((ctx->sourceRow & 1) == 0) {
    VexaDoubleBytes(ctx->destV, ctx->chroma1, c);
    VexaDoubleBytes(ctx->destU, ctx->chroma2, c);
  }
  ctx->chroma1 += c;
  ctx->chroma2 += c;
  ctx->destV += 2 * c;
  ctx->destU += 2 * c;
  return 0;
}
