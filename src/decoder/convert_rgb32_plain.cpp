// Plain 24/32-bit RGB rows: table lookups only, no dithering.
#include <cstring>

#include "decoder/convert_rgb32.h"
#include "decoder/convert_walk.h"

namespace {

// memcpy writes the word in host byte order without needing dest to be 4-byte aligned.
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

template <bool kAlpha>
uint32_t Convert(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  const VexaConverterState* st = ctx->state;
  // Rebased like the palette tables; the three 32-bit entries for a pixel are ORed into one word.
  const uint32_t* r = st->channel[0] - kVexaTableLow;
  const uint32_t* g = st->channel[1] - kVexaTableLow;
  const uint32_t* b = st->channel[2] - kVexaTableLow;
  const uint8_t* lt = kVexaLumaTable.data();
  const int8_t* ct = kVexaChromaTable.data();
  // The parity flag goes unused, so even and odd pixels convert alike; alpha, when present, fills
  // bits 24-31 from the alpha plane, which advances only in the alpha variant.
  auto lone = [&](VexaRowContext* c, int) {
    int v = ct[*c->chroma1], u = ct[*c->chroma2];
    int y = lt[*c->luma++];
    uint32_t px = r[y + 4 * v - 2] | g[y - u - 2 * v + 1] | b[y + 5 * u - 1];
    if (kAlpha) px |= uint32_t(*c->alpha++) << 24;
    Store32(c->dest, px);
    c->dest += 4;
  };
  auto pair = [&](VexaRowContext* c) {
    int v = ct[*c->chroma1], u = ct[*c->chroma2];
    // The chroma terms are computed once and shared by both pixels of the pair.
    int rv = 4 * v - 2, gv = -u - 2 * v + 1, bu = 5 * u - 1;
    int y0 = lt[c->luma[0]], y1 = lt[c->luma[1]];
    c->luma += 2;
    uint32_t p0 = r[y0 + rv] | g[y0 + gv] | b[y0 + bu];
    uint32_t p1 = r[y1 + rv] | g[y1 + gv] | b[y1 + bu];
    if (kAlpha) {
      p0 |= uint32_t(c->alpha[0]) << 24;
      p1 |= uint32_t(c->alpha[1]) << 24;
      c->alpha += 2;
    }
    Store32(c->dest, p0);
    Store32(c->dest + 4, p1);
    c->dest += 8;
  };
  return VexaWalkRow(ctx, n, x, lone, pair);
}

}  // namespace

uint32_t VexaRowRgb32(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<false>(ctx, count, sourceX);
}

uint32_t VexaRowRgb32Alpha(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<true>(ctx, count, sourceX);
}

uint8_t* VexaRowCopy(VexaRowContext*, uint8_t* dest, const uint8_t* start, const uint8_t* end) {
  size_t n = size_t(end - start);
  std::memcpy(dest, start, n);
  return dest + n;
}

uint8_t* VexaRowCopyDouble(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                           const uint8_t* end) {
  // Only whole 4-byte pixels are handled: each is written twice and up to 3 trailing bytes are
  // dropped, so 10 source bytes give 16 output bytes.
  for (; start + 4 <= end; start += 4, dest += 8) {
    std::memcpy(dest, start, 4);
    std::memcpy(dest + 4, start, 4);
  }
  return dest;
}

uint8_t* VexaRowPack24(VexaRowContext*, uint8_t* dest, const uint8_t* start, const uint8_t* end) {
  // Keeps bytes 0-2 of each 4-byte pixel and drops byte 3, so 8 source bytes give 6; trailing
  // bytes short of a pixel are ignored.
  for (; start + 4 <= end; start += 4, dest += 3) {
    dest[0] = start[0];
    dest[1] = start[1];
    dest[2] = start[2];
  }
  return dest;
}

uint8_t* VexaRowPack24Double(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                             const uint8_t* end) {
  // Each pixel's three bytes are written twice, 6 output bytes per 4 source bytes.
  for (; start + 4 <= end; start += 4, dest += 6) {
    dest[0] = dest[3] = start[0];
    dest[1] = dest[4] = start[1];
    dest[2] = dest[5] = start[2];
  }
  return dest;
}

// Order: plain converter, alpha converter, copy, doubled copy, 24-bit pack, doubled 24-bit pack.
const VexaRgb32Rows kVexaRgb32RowsPlain = {VexaRowRgb32,      VexaRowRgb32Alpha, VexaRowCopy,
                                           VexaRowCopyDouble, VexaRowPack24,     VexaRowPack24Double};
