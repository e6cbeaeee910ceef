// Plain 16-bit RGB rows: table lookups, two pixels per 32-bit store.
#include <cstring>

#include "decoder/convert/rgb16.h"
#include "decoder/convert/walk.h"

namespace {

// Keeps only the low 16 bits of v and writes them with memcpy, so the destination needs no 2-byte
// alignment.
inline void Store16(uint8_t* p, uint32_t v) {
  uint16_t h = static_cast<uint16_t>(v);
  std::memcpy(p, &h, 2);
}

// Builds three pixel writers for one output pixel, one pixel pair and four pairs, and hands them
// to VexaWalkRow with 2 bytes per output pixel; the walker's return value is passed back
// unchanged.
template <bool kAlpha>
uint32_t Convert(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  const VexaConverterState* st = ctx->state;
  // Offsetting each table pointer by kVexaTableLow lets the lookups below use signed indexes
  // directly: r[-261] reads channel[0][59].
  const uint32_t* r = st->channel[0] - kVexaTableLow;
  const uint32_t* g = st->channel[1] - kVexaTableLow;
  const uint32_t* b = st->channel[2] - kVexaTableLow;
  const uint8_t* lt = kVexaLumaTable.data();
  const int8_t* ct = kVexaChromaTable.data();
  // Only row 0 of the red dither group is read: d0 is added to the luma of even pixels and d1 to
  // odd ones, and the same sum indexes all three channel tables.
  const int d0 = ctx->dither[0][0], d1 = ctx->dither[0][1];
  const uint32_t aShift = st->alphaShift, aMask = st->alphaMask;
  auto lone = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                  uint8_t* d, int odd) {
    int cv = ct[*v], cu = ct[*u];
    int l = lt[*y] + (odd ? d1 : d0);
    // The chroma terms shift each channel's index away from the dithered luma; with cv = 0 and cu
    // = 0, red reads r[l - 2], green g[l + 1] and blue b[l - 1].
    uint32_t px = r[l + 4 * cv - 2] | g[l - cu - 2 * cv + 1] | b[l + 5 * cu - 1];
    if (kAlpha) px |= (uint32_t(*a) << aShift) & aMask & 0xFFFF;
    Store16(d, px);
  };
  auto pair = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                  uint8_t* d) {
    int cv = ct[*v], cu = ct[*u];
    int rv = 4 * cv - 2, gv = -cu - 2 * cv + 1, bu = 5 * cu - 1;
    int y0 = lt[y[0]] + d0, y1 = lt[y[1]] + d1;
    // Both pixels share one chroma pair, so the three offsets are computed once; pixel 1 goes in
    // the high half of the 32-bit word and lands at d + 2 on a little-endian host.
    uint32_t px = (r[y0 + rv] | g[y0 + gv] | b[y0 + bu]) | (r[y1 + rv] | g[y1 + gv] | b[y1 + bu])
                                                               << 16;
    // The two alpha bytes start at bits 0 and 16, so a single shift by aShift and a single AND
    // with aMask place both at once.
    if (kAlpha) px |= ((uint32_t(a[0]) | uint32_t(a[1]) << 16) << aShift) & aMask;
    std::memcpy(d, &px, 4);
  };
  // Eight pixels from one luma word and one word of each chroma plane.
  auto pair4 = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                   uint8_t* d) {
    uint64_t yy;
    uint32_t vv, uu;
    std::memcpy(&yy, y, 8);
    std::memcpy(&vv, v, 4);
    std::memcpy(&uu, u, 4);
    // Each step uses two luma bytes and one byte of each chroma plane, so yy moves by 16 bits and
    // vv and uu by 8. Four steps write 8 pixels, 16 bytes.
    for (int i = 0; i < 4; ++i, yy >>= 16, vv >>= 8, uu >>= 8) {
      int cv = ct[vv & 255], cu = ct[uu & 255];
      const uint32_t* rp = r + (4 * cv - 2);
      const uint32_t* gp = g + (-cu - 2 * cv + 1);
      const uint32_t* bp = b + (5 * cu - 1);
      // The two luma bytes of the step come from the low two bytes of yy; bits above them are
      // shifted in by later iterations.
      int y0 = lt[yy & 255] + d0, y1 = lt[(yy >> 8) & 255] + d1;
      uint32_t px = (rp[y0] | gp[y0] | bp[y0]) | (rp[y1] | gp[y1] | bp[y1]) << 16;
      if (kAlpha) px |= ((uint32_t(a[2 * i]) | uint32_t(a[2 * i + 1]) << 16) << aShift) & aMask;
      std::memcpy(d + 4 * i, &px, 4);
    }
  };
  return VexaWalkRow<2, kAlpha>(ctx, n, x, lone, pair, pair4);
}

}  // namespace

uint32_t VexaRow16(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<false>(ctx, count, sourceX);
}

uint32_t VexaRow16Alpha(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<true>(ctx, count, sourceX);
}

const VexaRgb16Rows kVexaRgb16RowsPlain = {VexaRow16, VexaRow16Alpha, VexaRow16Copy,
                                           VexaRow16Double};
