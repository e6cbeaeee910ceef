// TGA: colour-mapped (types 1, 9), true-colour (2, 10) and grey (3, 11)
// images, 8-, 15-, 16-, 24- and 32-bit pixels, either row order, run-length
// packets that may run across rows.
#include <algorithm>
#include <cstring>

#include "media/still/codecs.h"

namespace vexa::still {
namespace {

// Turns one stored pixel or map entry into B, G, R and a fourth byte. Two bytes are read
// little-endian as three 5-bit fields, blue lowest, each scaled by 255/31 (16 becomes 131), with
// the top bit ignored. Three or four bytes are copied, and the fourth byte is kept only from four.
void Colour(const uint8_t* s, uint32_t bytes, uint8_t* bgra) {
  if (bytes == 2) {
    const uint32_t v = Le16(s);
    bgra[0] = uint8_t((v & 31) * 255 / 31);
    bgra[1] = uint8_t(((v >> 5) & 31) * 255 / 31);
    bgra[2] = uint8_t(((v >> 10) & 31) * 255 / 31);
    bgra[3] = 0;
  } else {
    bgra[0] = s[0], bgra[1] = s[1], bgra[2] = s[2];
    bgra[3] = bytes == 4 ? s[3] : 0;
  }
}

}  // namespace

int32_t DecodeTga(const uint8_t* d, size_t n, Picture* p, bool headerOnly) {
  if (n < 18) return QELImageBadData;
  const uint32_t idLen = d[0], cmapType = d[1], type = d[2];
  const uint32_t cmapFirst = Le16(d + 3), cmapLen = Le16(d + 5), cmapBits = d[7];
  const uint32_t w = Le16(d + 12), h = Le16(d + 14), depth = d[16], desc = d[17];
  const uint32_t kind = type & 7;
  const bool rle = type & 8;
  // The type with its run-length bit cleared must be 1, 2 or 3, so 9, 10 and 11 pass too; kind
  // keeps the low three bits.
  if (cmapType > 1 || (type & ~8u) < 1 || (type & ~8u) > 3) return QELImageBadData;
  if (!SidesFit(w, h)) return w && h ? QELImageTooLarge : QELImageBadData;
  if ((kind == 1 && (depth != 8 || cmapType != 1)) || (kind == 3 && depth != 8) ||
      (kind == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32))
    return QELImageUnsupported;
  // The map's bytes are its entries times whole bytes per entry: 256 entries of 15 bits take 512.
  const uint32_t cmapBytes = cmapType ? cmapLen * ((cmapBits + 7) / 8) : 0;
  if (cmapType && cmapBits != 15 && cmapBits != 16 && cmapBits != 24 && cmapBits != 32)
    return QELImageUnsupported;
  const size_t dataAt = 18 + size_t(idLen) + cmapBytes;
  if (dataAt > n) return QELImageBadData;
  p->width = w;
  p->height = h;
  p->depth = depth;
  p->compression = rle;
  p->indexed = kind != 2;
  p->hasAlpha = depth == 32 && (desc & 15) != 0;
  if (kind == 1) {
    // The entries are written from index cmapFirst on, so they must end within the 256-entry
    // palette.
    if (cmapFirst + cmapLen > 256) return QELImageUnsupported;
    p->colours = cmapFirst + cmapLen;
    for (uint32_t i = 0; i < cmapLen; ++i)
      Colour(d + 18 + idLen + i * ((cmapBits + 7) / 8), (cmapBits + 7) / 8,
             p->palette + (cmapFirst + i) * 4);
    for (uint32_t i = 0; i < 256; ++i) p->palette[i * 4 + 3] = 0;
  } else if (kind == 3) {
    p->colours = 256;
    for (uint32_t i = 0; i < 256; ++i)
      p->palette[i * 4] = p->palette[i * 4 + 1] = p->palette[i * 4 + 2] = uint8_t(i),
                     p->palette[i * 4 + 3] = 0;
  }
  const uint32_t bytes = (depth + 7) / 8;
  const uint8_t* s = d + dataAt;
  const size_t avail = n - dataAt;
  const size_t total = size_t(w) * h;
  // The picture must be what its data can decode to (a packet codes at most
  // 128 pixels in a header byte and one pixel; stored pixels cut short must
  // still hold their share of the picture), and the data must cover one
  // row; a file cut short (or a packet running past the picture) keeps the
  // whole rows before it, the rest stays 0.
  if (!(rle ? DataCanFill(w, h, total, avail, 128, 1 + bytes)
            : DataCanFill(w, h, uint64_t(total) * bytes, avail, kCutShare)) ||
      (rle ? (size_t(w) + 127) / 128 * (1 + bytes) : size_t(w) * bytes) > avail)
    return QELImageBadData;
  if (headerOnly) return 0;
  if (int32_t e = p->Allocate(w, h, p->indexed)) return e;
  std::vector<uint8_t> stream(total * bytes);
  size_t decoded = total;  // pixels
  if (!rle) {
    decoded = std::min(total, avail / bytes);
    std::memcpy(stream.data(), s, decoded * bytes);
  } else {
    size_t i = 0, k = 0;
    while (k < total) {
      if (i >= avail) break;
      // With the top bit set, one pixel is repeated; with it clear, that many pixels follow as
      // stored. The low seven bits are the count less one, so 0x83 repeats one pixel 4 times and
      // 0x03 copies 4. A packet that passes the picture or the data is dropped whole and ends the
      // loop.
      const uint8_t head = s[i++];
      const size_t count = (head & 0x7F) + 1;
      if (count > total - k) break;
      if (head & 0x80) {
        if (i + bytes > avail) break;
        for (size_t c = 0; c < count; ++c) std::memcpy(&stream[(k + c) * bytes], s + i, bytes);
        i += bytes;
      } else {
        if (i + count * bytes > avail) break;
        std::memcpy(&stream[k * bytes], s + i, count * bytes);
        i += count * bytes;
      }
      k += count;
    }
    decoded = k;
  }
  // Fewer pixels than one row is bad data, not damage.
  if (decoded < w) return QELImageBadData;
  // Clears from the end of the last whole row: with w 10 and 25 pixels decoded, rows 0 and 1 stay
  // and pixels 20 to 24 are zeroed.
  if (decoded < total)
    std::memset(stream.data() + decoded / w * w * bytes, 0, (total - decoded / w * w) * bytes);
  // Without bit 0x20 the rows are stored bottom-up, so picture row y reads stored row h - 1 - y;
  // bit 0x10 stores each row right to left.
  const bool topDown = desc & 0x20, mirrored = desc & 0x10;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* r = stream.data() + size_t(topDown ? y : h - 1 - y) * w * bytes;
    uint8_t* o = p->Row(y);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* px = r + size_t(mirrored ? w - 1 - x : x) * bytes;
      if (p->indexed)
        o[x] = px[0];
      else
        Colour(px, bytes, o + x * 4);
    }
    // Without stated alpha bits the fourth byte is 0, even for 32-bit pixels.
    if (!p->hasAlpha && !p->indexed)
      for (uint32_t x = 0; x < w; ++x) o[x * 4 + 3] = 0;
  }
  return decoded < total ? QELImageDamaged : 0;
}

// Writes an 18-byte header with no ID, a 256-entry 24-bit map for indexed pictures, origin 0, and
// a descriptor of 8 alpha bits only for BGRA. Rows then follow bottom-up, as the descriptor's
// clear 0x20 bit states; BGR pictures lose their fourth byte.
std::vector<uint8_t> EncodeTga(const Picture& p, bool rle) {
  const uint32_t bytes = p.indexed ? 1 : p.hasAlpha ? 4 : 3;
  std::vector<uint8_t> o;
  o.push_back(0);
  o.push_back(p.indexed ? 1 : 0);
  o.push_back(uint8_t((p.indexed ? 1 : 2) | (rle ? 8 : 0)));
  Put16(o, 0);
  Put16(o, p.indexed ? 256 : 0);
  o.push_back(p.indexed ? 24 : 0);
  Put16(o, 0);
  Put16(o, 0);
  Put16(o, p.width);
  Put16(o, p.height);
  o.push_back(uint8_t(bytes * 8));
  o.push_back(p.hasAlpha && !p.indexed ? 8 : 0);
  if (p.indexed)
    for (uint32_t i = 0; i < 256; ++i) o.insert(o.end(), p.palette + i * 4, p.palette + i * 4 + 3);
  std::vector<uint8_t> row(size_t(p.width) * bytes);
  for (uint32_t k = 0; k < p.height; ++k) {
    const uint8_t* r = p.Row(p.height - 1 - k);
    for (uint32_t x = 0; x < p.width; ++x)
      std::memcpy(&row[x * bytes], p.indexed ? r + x : r + x * 4, bytes);
    if (!rle) {
      o.insert(o.end(), row.begin(), row.end());
      continue;
    }
    auto same = [&](uint32_t a, uint32_t b) {
      return !std::memcmp(&row[a * bytes], &row[b * bytes], bytes);
    };
    for (uint32_t x = 0; x < p.width;) {
      uint32_t run = 1;
      while (x + run < p.width && run < 128 && same(x, x + run)) ++run;
      if (run > 1) {
        o.push_back(uint8_t(0x80 | (run - 1)));
        o.insert(o.end(), &row[x * bytes], &row[x * bytes] + bytes);
        x += run;
        continue;
      }
      uint32_t lit = 1;
      // A literal grows until two equal pixels lie ahead, which open a run: for A B C C it takes A
      // and B, then C C becomes a run of 2.
      while (x + lit < p.width && lit < 128 &&
             !(x + lit + 1 < p.width && same(x + lit, x + lit + 1)))
        ++lit;
      o.push_back(uint8_t(lit - 1));
      o.insert(o.end(), &row[x * bytes], &row[x * bytes] + size_t(lit) * bytes);
      x += lit;
    }
  }
  return o;
}

}  // namespace vexa::still
