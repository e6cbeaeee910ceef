// Plain 3-3-2 palette rows.
#include "decoder/convert/palette8.h"
#include "decoder/convert/walk.h"

// Converts n pixels from source x into 3-3-2 bytes. Each channel's byte table is indexed by the
// luma-table value plus dither plus a chroma term, and the three looked-up bytes are ORed into
// one.
uint32_t VexaRowPalette8(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  const VexaConverterState* st = ctx->state;
  // Moving the base back by kVexaTableLow lets a sum equal to kVexaTableLow read the table's first
  // entry.
  const uint8_t* r = st->channel8[0] - kVexaTableLow;
  const uint8_t* g = st->channel8[1] - kVexaTableLow;
  const uint8_t* b = st->channel8[2] - kVexaTableLow;
  const uint8_t* lt = kVexaLumaTable.data();
  const int8_t* ct = kVexaChromaTable.data();
  // Index 0 of each channel's dither is used for even columns and index 1 for odd ones.
  const int dr0 = ctx->dither[0][0], dr1 = ctx->dither[0][1];
  const int dg0 = ctx->dither[1][0], dg1 = ctx->dither[1][1];
  const int db0 = ctx->dither[2][0], db1 = ctx->dither[2][1];
  auto lone = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*, uint8_t* d,
                  int odd) {
    int cv = ct[*v], cu = ct[*u], l = lt[*y];
    *d = r[l + (odd ? dr1 : dr0) + 4 * cv - 2] | g[l + (odd ? dg1 : dg0) - cu - 2 * cv + 1] |
         b[l + (odd ? db1 : db0) + 5 * cu - 1];
  };
  auto pair = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*,
                  uint8_t* d) {
    int cv = ct[*v], cu = ct[*u];
    // Both pixels of a pair share one chroma sample, so the chroma terms are computed once per
    // pair.
    int rv = 4 * cv - 2, gv = -cu - 2 * cv + 1, bu = 5 * cu - 1;
    int y0 = lt[y[0]], y1 = lt[y[1]];
    d[0] = r[y0 + dr0 + rv] | g[y0 + dg0 + gv] | b[y0 + db0 + bu];
    d[1] = r[y1 + dr1 + rv] | g[y1 + dg1 + gv] | b[y1 + db1 + bu];
  };
  return VexaWalkRow<1, false>(ctx, n, x, lone, pair);
}

const VexaPalette8Rows kVexaPalette8RowsPlain = {VexaRowPalette8, VexaRow8Copy, VexaRow8Double};
