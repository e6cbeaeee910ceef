// Plain 3-3-2 palette rows.
#include <cstring>

#include "decoder/convert_palette8.h"
#include "decoder/convert_walk.h"

uint32_t VexaRowPalette8(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  const VexaConverterState* st = ctx->state;
  // Rebased by kVexaTableLow so the signed index sums below can index it directly; an index equal
  // to kVexaTableLow reads the table's first byte.
  const uint8_t* r = st->channel8[0] - kVexaTableLow;
  const uint8_t* g = st->channel8[1] - kVexaTableLow;
  const uint8_t* b = st->channel8[2] - kVexaTableLow;
  const uint8_t* lt = kVexaLumaTable.data();
  const int8_t* ct = kVexaChromaTable.data();
  // Index 0 of each channel's dither pair serves pixels at even x and index 1 pixels at odd x: a
  // lone pixel picks by its odd flag, and a pair gives its first pixel index 0.
  const int dr0 = ctx->dither[0][0], dr1 = ctx->dither[0][1];
  const int dg0 = ctx->dither[1][0], dg1 = ctx->dither[1][1];
  const int db0 = ctx->dither[2][0], db1 = ctx->dither[2][1];
  // The three table bytes are ORed, so each channel table supplies only its own bits of the
  // palette index.
  auto lone = [&](VexaRowContext* c, int odd) {
    int v = ct[*c->chroma1], u = ct[*c->chroma2];
    int y = lt[*c->luma++];
    *c->dest++ = r[y + (odd ? dr1 : dr0) + 4 * v - 2] | g[y + (odd ? dg1 : dg0) - u - 2 * v + 1] |
                 b[y + (odd ? db1 : db0) + 5 * u - 1];
  };
  auto pair = [&](VexaRowContext* c) {
    int v = ct[*c->chroma1], u = ct[*c->chroma2];
    int rv = 4 * v - 2, gv = -u - 2 * v + 1, bu = 5 * u - 1;
    int y0 = lt[c->luma[0]], y1 = lt[c->luma[1]];
    c->luma += 2;
    c->dest[0] = r[y0 + dr0 + rv] | g[y0 + dg0 + gv] | b[y0 + db0 + bu];
    c->dest[1] = r[y1 + dr1 + rv] | g[y1 + dg1 + gv] | b[y1 + db1 + bu];
    c->dest += 2;
  };
  return VexaWalkRow(ctx, n, x, lone, pair);
}

uint8_t* VexaRow8Copy(VexaRowContext*, uint8_t* dest, const uint8_t* start, const uint8_t* end) {
  size_t n = size_t(end - start);
  std::memcpy(dest, start, n);
  return dest + n;
}

uint8_t* VexaRow8Double(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                        const uint8_t* end) {
  // Each source byte is written twice, so n bytes become 2n: {5, 9} becomes {5, 5, 9, 9}.
  for (; start < end; ++start, dest += 2) dest[0] = dest[1] = *start;
  return dest;
}

const VexaPalette8Rows kVexaPalette8RowsPlain = {VexaRowPalette8, VexaRow8Copy, VexaRow8Double};
