// BMP: the file and bitmap headers (core, 40-byte and later), 1-, 4-, 8-bit
// palettes, 16- and 32-bit bit fields, 24-bit, and RLE8/RLE4 coding.
#include <algorithm>
#include <cstring>

#include "media/still/codecs.h"

namespace vexa::still {
namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

struct Mask {
  uint32_t mask = 0, shift = 0, max = 0;
  explicit Mask(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  uint8_t Take(uint32_t px) const {
    return max ? uint8_t(uint64_t((px & mask) >> shift) * 255 / max) : 0;
  }
};

// Decodes RLE8 or RLE4 into bottom-up indices: 0, or when the data ends
// before the end-of-bitmap mark the damaged result (bad data when not one
// pixel was decoded).
int32_t DecodeRle(const uint8_t* s, size_t n, bool four, Picture* p) {
  uint32_t x = 0, y = 0;  // y counts rows from the bottom
  size_t i = 0;
  bool any = false;
  auto put = [&](uint8_t v) {
    if (x < p->width && y < p->height) p->Row(p->height - 1 - y)[x] = v, any = true;
    ++x;
  };
  auto cut = [&] { return any ? QELImageDamaged : QELImageBadData; };
  while (i + 1 < n) {
    const uint8_t count = s[i], value = s[i + 1];
    i += 2;
    if (count) {
      for (uint32_t k = 0; k < count; ++k) put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return 0;
    } else if (value == 2) {
      if (i + 2 > n) return cut();
      x += s[i];
      y += s[i + 1];
      i += 2;
    } else {
      const size_t bytes = four ? (value + 1) / 2 : value;
      if (i + bytes > n) return cut();
      for (uint32_t k = 0; k < value; ++k)
        put(four ? ((k & 1) ? s[i + k / 2] & 15 : s[i + k / 2] >> 4) : s[i + k]);
      i += (bytes + 1) & ~size_t(1);
    }
    if (y > p->height) return 0;  // nothing more can land in the picture
  }
  return cut();
}

// The rows, from the bottom, that RLE8 or RLE4 data reaches without
// decoding it: all of them when an end-of-bitmap escape comes or a line end
// or delta passes the top, else the rows whose line ends came before the data
// ran out. Runs, line ends and deltas all leave the pixels they pass over
// uncoded, so a whole picture may take a few bytes.
uint64_t RleRowsReached(const uint8_t* s, size_t n, bool four, uint64_t height) {
  uint64_t y = 0;
  size_t i = 0;
  while (i + 1 < n) {
    const uint8_t count = s[i], value = s[i + 1];
    i += 2;
    if (count || value > 2) {
      if (!count) i += ((four ? (value + 1) / 2 : value) + 1) & ~size_t(1);
      continue;
    }
    if (value == 1) return height;
    if (value == 2) {
      if (i + 2 > n) break;
      y += s[i + 1];
      i += 2;
    } else {
      ++y;
    }
    if (y >= height) return height;
  }
  return y;
}

}  // namespace

int32_t DecodeBmp(const uint8_t* d, size_t n, Picture* p, bool headerOnly) {
  if (n < 26 || d[0] != 'B' || d[1] != 'M') return QELImageBadData;
  const uint32_t offBits = Le32(d + 10), hs = Le32(d + 14);
  int64_t w, h;
  uint32_t bits, comp = kRgb, used = 0;
  size_t paletteAt = 14 + size_t(hs), entry = 4;
  if (hs == 12) {
    w = Le16(d + 18);
    h = Le16(d + 20);
    bits = Le16(d + 24);
    entry = 3;
  } else if (hs >= 40 && hs <= n - 14) {
    w = int32_t(Le32(d + 18));
    h = int32_t(Le32(d + 22));
    bits = Le16(d + 28);
    comp = Le32(d + 30);
    used = Le32(d + 46);
  } else {
    return QELImageBadData;
  }
  const bool topDown = h < 0;
  if (topDown) h = -h;
  if (w <= 0 || h <= 0) return QELImageBadData;
  if (!SidesFit(uint64_t(w), uint64_t(h))) return QELImageTooLarge;
  const bool indexed = bits == 1 || bits == 4 || bits == 8;
  if (!indexed && bits != 16 && bits != 24 && bits != 32) return QELImageUnsupported;
  if ((comp == kRle8 && bits != 8) || (comp == kRle4 && bits != 4) ||
      (comp == kBitFields && bits != 16 && bits != 32) || comp > kBitFields)
    return QELImageUnsupported;
  if (topDown && (comp == kRle8 || comp == kRle4)) return QELImageBadData;

  Mask red(0x7C00), green(0x03E0), blue(0x001F), alpha;
  if (bits == 32) red = Mask(0xFF0000), green = Mask(0xFF00), blue = Mask(0xFF);
  if (comp == kBitFields) {
    if (hs == 40) paletteAt += 12;
    if (n < 14 + 40 + 12) return QELImageBadData;
    red = Mask(Le32(d + 54)), green = Mask(Le32(d + 58)), blue = Mask(Le32(d + 62));
    if (hs >= 56) alpha = Mask(Le32(d + 66));
  }
  p->depth = bits;
  p->compression = comp;
  p->indexed = indexed;
  p->hasAlpha = alpha.mask != 0;
  if (indexed) {
    const uint32_t full = 1u << bits;
    p->colours = (used && used < full) ? used : full;
    if (paletteAt + size_t(p->colours) * entry > n) return QELImageBadData;
    for (uint32_t i = 0; i < p->colours; ++i)
      std::memcpy(p->palette + i * 4, d + paletteAt + i * entry, 3), p->palette[i * 4 + 3] = 0;
  }
  p->width = uint32_t(w);
  p->height = uint32_t(h);
  if (offBits >= n) return QELImageBadData;
  const uint8_t* s = d + offBits;
  const size_t avail = n - offBits;
  const size_t rowBytes = (size_t(w) * bits + 31) / 32 * 4;
  const bool coded = comp == kRle8 || comp == kRle4;
  // The picture must be what its data can decode to. Rows are stored as they
  // are, so a file cut short must still hold its share of them; coded data
  // covers any picture once it ends with an end-of-bitmap escape (or passes
  // the top), and cut short it must have reached its share of the rows.
  if (!(coded ? DataCanFill(w, h, uint64_t(h), RleRowsReached(s, avail, comp == kRle4, uint64_t(h)),
                            kCutShare)
              : DataCanFill(w, h, uint64_t(rowBytes) * h, avail, kCutShare)))
    return QELImageBadData;
  // A file cut short keeps the rows it holds (the bottom ones of a bottom-up
  // file); not one whole row is bad data.
  const size_t rowsHeld = coded ? size_t(h) : std::min(size_t(h), avail / rowBytes);
  if (rowsHeld == 0) return QELImageBadData;
  if (headerOnly) return 0;
  if (int32_t e = p->Allocate(p->width, p->height, indexed)) return e;
  if (coded) return DecodeRle(s, avail, comp == kRle4, p);
  for (uint32_t y = 0; y < p->height; ++y) {
    const size_t stored = topDown ? y : p->height - 1 - y;
    if (stored >= rowsHeld) continue;
    const uint8_t* r = s + rowBytes * stored;
    uint8_t* o = p->Row(y);
    for (uint32_t x = 0; x < p->width; ++x) {
      switch (bits) {
        case 1:
          o[x] = (r[x / 8] >> (7 - (x & 7))) & 1;
          break;
        case 4:
          o[x] = (x & 1) ? r[x / 2] & 15 : r[x / 2] >> 4;
          break;
        case 8:
          o[x] = r[x];
          break;
        case 24:
          o[x * 4] = r[x * 3], o[x * 4 + 1] = r[x * 3 + 1], o[x * 4 + 2] = r[x * 3 + 2];
          break;
        default: {
          const uint32_t px = bits == 16 ? Le16(r + x * 2) : Le32(r + x * 4);
          o[x * 4] = blue.Take(px), o[x * 4 + 1] = green.Take(px), o[x * 4 + 2] = red.Take(px);
          o[x * 4 + 3] = alpha.Take(px);
        }
      }
    }
  }
  return rowsHeld < p->height ? QELImageDamaged : 0;
}

std::vector<uint8_t> EncodeBmp(const Picture& p) {
  const uint32_t bits = p.indexed    ? (p.depth == 1 || p.depth == 4 ? p.depth : 8)
                        : p.hasAlpha ? 32
                                     : 24;
  const uint32_t entries = p.indexed ? 1u << bits : 0;
  const uint32_t rowBytes = (p.width * bits + 31) / 32 * 4;
  const uint32_t offBits = 14 + 40 + entries * 4;
  const uint32_t imageBytes = rowBytes * p.height;
  std::vector<uint8_t> o;
  o.reserve(offBits + imageBytes);
  o.push_back('B');
  o.push_back('M');
  Put32(o, offBits + imageBytes);
  Put32(o, 0);
  Put32(o, offBits);
  Put32(o, 40);
  Put32(o, p.width);
  Put32(o, p.height);
  Put16(o, 1);
  Put16(o, bits);
  Put32(o, kRgb);
  Put32(o, imageBytes);
  Put32(o, 2835);
  Put32(o, 2835);
  Put32(o, 0);
  Put32(o, 0);
  o.insert(o.end(), p.palette, p.palette + entries * 4);
  for (uint32_t k = 0; k < p.height; ++k) {
    const uint8_t* r = p.Row(p.height - 1 - k);
    const size_t at = o.size();
    o.resize(at + rowBytes, 0);
    uint8_t* w = o.data() + at;
    for (uint32_t x = 0; x < p.width; ++x) {
      if (bits == 1)
        w[x / 8] |= uint8_t((r[x] & 1) << (7 - (x & 7)));
      else if (bits == 4)
        w[x / 2] |= uint8_t((x & 1) ? r[x] & 15 : (r[x] & 15) << 4);
      else if (bits == 8)
        w[x] = r[x];
      else
        std::memcpy(w + x * (bits / 8), r + x * 4, bits / 8);
    }
  }
  return o;
}

}  // namespace vexa::still
