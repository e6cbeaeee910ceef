// Plain 24/32-bit RGB rows: table lookups only, no dithering.
#include <cstring>

#include "decoder/convert/rgb32.h"
#include "decoder/convert/walk.h"

namespace {

// Unaligned 4-byte store through memcpy.
inline void Store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

template <bool kAlpha>
uint32_t Convert(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  const VexaConverterState* st = ctx->state;
  // The kVexaTableLow offset lets signed indexes, including negative ones, be used directly.
  const uint32_t* r = st->channel[0] - kVexaTableLow;
  const uint32_t* g = st->channel[1] - kVexaTableLow;
  const uint32_t* b = st->channel[2] - kVexaTableLow;
  const uint8_t* lt = kVexaLumaTable.data();
  const int8_t* ct = kVexaChromaTable.data();
  // The odd flag is ignored: this path adds no dither, so even and odd pixels use the same luma
  // value.
  auto lone = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                  uint8_t* d, int) {
    int cv = ct[*v], cu = ct[*u], l = lt[*y];
    // The channel tables already hold each value in its field, so an OR of the three lookups gives
    // the pixel; the alpha variant then ORs the alpha byte into bits 24-31.
    uint32_t px = r[l + 4 * cv - 2] | g[l - cu - 2 * cv + 1] | b[l + 5 * cu - 1];
    if (kAlpha) px |= uint32_t(*a) << 24;
    Store32(d, px);
  };
  auto pair = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                  uint8_t* d) {
    int cv = ct[*v], cu = ct[*u];
    int rv = 4 * cv - 2, gv = -cu - 2 * cv + 1, bu = 5 * cu - 1;
    int y0 = lt[y[0]], y1 = lt[y[1]];
    uint32_t p0 = r[y0 + rv] | g[y0 + gv] | b[y0 + bu];
    uint32_t p1 = r[y1 + rv] | g[y1 + gv] | b[y1 + bu];
    if (kAlpha) {
      p0 |= uint32_t(a[0]) << 24;
      p1 |= uint32_t(a[1]) << 24;
    }
    // Both pixels go into one 8-byte store, p0 in the low 32 bits and p1 in the high 32 bits.
    uint64_t both = p0 | uint64_t(p1) << 32;
    std::memcpy(d, &both, 8);
  };
  // Eight pixels from one luma word and one word of each chroma plane.
  auto pair4 = [&](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t* a,
                   uint8_t* d) {
    uint64_t yy;
    uint32_t vv, uu;
    std::memcpy(&yy, y, 8);
    std::memcpy(&vv, v, 4);
    std::memcpy(&uu, u, 4);
    // Each step uses two luma bytes and one byte of each chroma plane and writes 8 bytes; four
    // steps give 8 pixels and 32 bytes.
    for (int i = 0; i < 4; ++i, yy >>= 16, vv >>= 8, uu >>= 8) {
      int cv = ct[vv & 255], cu = ct[uu & 255];
      // The chroma offsets are folded into the base pointers once per pair, so each pixel's lookup
      // adds only its luma value.
      const uint32_t* rp = r + (4 * cv - 2);
      const uint32_t* gp = g + (-cu - 2 * cv + 1);
      const uint32_t* bp = b + (5 * cu - 1);
      uint32_t y0 = lt[yy & 255], y1 = lt[(yy >> 8) & 255];
      uint32_t p0 = rp[y0] | gp[y0] | bp[y0];
      uint32_t p1 = rp[y1] | gp[y1] | bp[y1];
      if (kAlpha) {
        p0 |= uint32_t(a[2 * i]) << 24;
        p1 |= uint32_t(a[2 * i + 1]) << 24;
      }
      uint64_t both = p0 | uint64_t(p1) << 32;
      std::memcpy(d + 8 * i, &both, 8);
    }
  };
  // The walker is given 4 bytes per output pixel.
  return VexaWalkRow<4, kAlpha>(ctx, n, x, lone, pair, pair4);
}

}  // namespace

uint32_t VexaRowRgb32(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<false>(ctx, count, sourceX);
}

uint32_t VexaRowRgb32Alpha(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<true>(ctx, count, sourceX);
}

// Keeps bytes 0-2 of each whole 4-byte pixel and drops byte 3; a trailing piece shorter than 4
// bytes is ignored. For example, 10 source bytes give 2 pixels and 6 written bytes, and dest + 6
// is returned.
uint8_t* VexaRowPack24(VexaRowContext*, uint8_t* dest, const uint8_t* start, const uint8_t* end) {
  for (; start + 4 <= end; start += 4, dest += 3) {
    dest[0] = start[0];
    dest[1] = start[1];
    dest[2] = start[2];
  }
  return dest;
}

// Writes each pixel's three bytes twice, side by side, so each 4-byte source pixel becomes 6
// destination bytes.
uint8_t* VexaRowPack24Double(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                             const uint8_t* end) {
  for (; start + 4 <= end; start += 4, dest += 6) {
    dest[0] = dest[3] = start[0];
    dest[1] = dest[4] = start[1];
    dest[2] = dest[5] = start[2];
  }
  return dest;
}

const VexaRgb32Rows kVexaRgb32RowsPlain = {VexaRowRgb32,  VexaRowRgb32Alpha,
                                           VexaRowCopy,   VexaRowCopyDouble,
                                           VexaRowPack24, VexaRowPack24Double};
