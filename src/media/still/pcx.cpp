// PCX: the 128-byte header, run-length coded scan lines of one to four
// planes; 1-bit, 4-bit (four 1-bit planes, header palette), 8-bit (palette at
// the end of the file), 24-bit and 32-bit (three or four 8-bit planes).
#include <cstring>

#include "media/still/codecs.h"

namespace vexa::still {
namespace {

// Hands out decoded bytes; a run may continue into the next scan line.
struct RunReader {
  // The scan-line data after the 128-byte header; i is the next byte to read.
  const uint8_t* s;
  size_t n, i = 0;
  // False when the encoding byte is 0: bytes are handed out as they stand.
  bool coded;
  // Bytes still due from the current run, kept between calls so a run can cross a scan line.
  uint32_t left = 0;
  uint8_t value = 0;
  // Returns false once the data is used up, including when a count byte is the last byte.
  bool Next(uint8_t* out) {
    if (!coded) {
      if (i >= n) return false;
      *out = s[i++];
      return true;
    }
    if (!left) {
      if (i >= n) return false;
      const uint8_t b = s[i++];
      // A byte with both top bits set is a count in its low six bits, followed by the value: 0xC5
      // 0x20 gives five bytes of 0x20.
      if (b >= 0xC0) {
        if (i >= n) return false;
        left = b & 0x3F;
        value = s[i++];
        // A count of 0 gives no byte, so the next code is read instead.
        if (!left) return Next(out);
      } else {
        left = 1;
        value = b;
      }
    }
    --left;
    *out = value;
    return true;
  }
};

void PutRuns(std::vector<uint8_t>& o, const uint8_t* line, size_t n) {
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && run < 63 && line[i + run] == line[i]) ++run;
    // Runs stop at 63 because the count has six bits. A single byte of 0xC0 or more must still be
    // coded as a run of one (0xC8 becomes 0xC1 0xC8), or the reader would take it for a count.
    if (run > 1 || line[i] >= 0xC0) o.push_back(uint8_t(0xC0 | run));
    o.push_back(line[i]);
    i += run;
  }
}

}  // namespace

int32_t DecodePcx(const uint8_t* d, size_t n, Picture* p, bool headerOnly) {
  // The first byte must be 0x0A and the encoding byte 0 (raw) or 1 (run-coded).
  if (n < 128 || d[0] != 0x0A || d[2] > 1) return QELImageBadData;
  const uint32_t bpp = d[3], planes = d[65], perLine = Le16(d + 66);
  const uint32_t xmin = Le16(d + 4), ymin = Le16(d + 6), xmax = Le16(d + 8), ymax = Le16(d + 10);
  if (xmax < xmin || ymax < ymin) return QELImageBadData;
  // The window is inclusive: xmin 0 and xmax 639 give 640 pixels.
  const uint32_t w = xmax - xmin + 1, h = ymax - ymin + 1;
  if (!SidesFit(w, h)) return QELImageTooLarge;
  const bool indexed = planes == 1 || (bpp == 1 && planes == 4);
  // Accepted are 1 bit with 1 or 4 planes and 8 bits with 1, 3 or 4 planes.
  if (!((bpp == 1 && (planes == 1 || planes == 4)) ||
        (bpp == 8 && planes >= 1 && planes <= 4 && planes != 2)))
    return QELImageUnsupported;
  // One plane's line must hold a row: 10 pixels of 1 bit need 2 bytes.
  if (perLine < (w * bpp + 7) / 8) return QELImageBadData;
  p->width = w;
  p->height = h;
  p->indexed = indexed;
  p->hasAlpha = planes == 4 && bpp == 8;
  p->depth = bpp * planes;
  p->compression = d[2];
  if (bpp == 1 && planes == 1) {
    p->colours = 2;
    std::memset(p->palette, 0, 8);
    std::memset(p->palette + 4, 255, 3);
  } else if (bpp == 1) {
    p->colours = 16;
    for (uint32_t i = 0; i < 16; ++i)
      p->palette[i * 4] = d[16 + i * 3 + 2], p->palette[i * 4 + 1] = d[16 + i * 3 + 1],
                     p->palette[i * 4 + 2] = d[16 + i * 3], p->palette[i * 4 + 3] = 0;
  } else if (planes == 1) {
    p->colours = 256;
    // The palette is the last 768 bytes, after a 0x0C byte, and only when the file has room for
    // the header and all 769 bytes; otherwise a grey ramp is used.
    const bool trailing = n >= 128 + 769 && d[n - 769] == 0x0C;
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t* c = d + n - 768 + i * 3;
      p->palette[i * 4] = trailing ? c[2] : uint8_t(i);
      p->palette[i * 4 + 1] = trailing ? c[1] : uint8_t(i);
      p->palette[i * 4 + 2] = trailing ? c[0] : uint8_t(i);
      p->palette[i * 4 + 3] = 0;
    }
  }
  // A run codes at most 63 bytes in two: the picture must be what its data
  // can decode to, and data too short for one scan line is refused.
  const uint64_t most = d[2] == 1 ? 63 : 1, per = d[2] == 1 ? 2 : 1;
  // Example: 2000 x 1000 pixels, three run-coded planes of 2000 bytes store 6,000,000 bytes, which
  // needs at least 190,477 data bytes (6,000,000 x 2 / 63, rounded up).
  if (!DataCanFill(w, h, uint64_t(perLine) * planes * h, n - 128, most, per) ||
      uint64_t(perLine) * planes * per > uint64_t(n - 128) * most)
    return QELImageBadData;
  if (headerOnly) return 0;
  if (int32_t e = p->Allocate(w, h, indexed)) return e;
  RunReader in{d + 128, n - 128, 0, d[2] == 1};
  // One scan line holds all planes, each perLine bytes long, one after another.
  std::vector<uint8_t> line(size_t(perLine) * planes);
  for (uint32_t y = 0; y < h; ++y) {
    // A file cut short keeps the scan lines it holds.
    for (auto& b : line)
      if (!in.Next(&b)) return y ? QELImageDamaged : QELImageBadData;
    uint8_t* o = p->Row(y);
    for (uint32_t x = 0; x < w; ++x) {
      if (bpp == 1) {
        uint8_t v = 0;
        for (uint32_t k = 0; k < planes; ++k)
          v |= ((line[k * perLine + x / 8] >> (7 - (x & 7))) & 1) << k;
        o[x] = v;
      } else if (planes == 1) {
        o[x] = line[x];
      } else {
        // Planes are stored R, G, B, A and become a B, G, R, A word; with three planes alpha is 0.
        o[x * 4 + 2] = line[x];
        o[x * 4 + 1] = line[perLine + x];
        o[x * 4] = line[2 * perLine + x];
        o[x * 4 + 3] = planes == 4 ? line[3 * perLine + x] : 0;
      }
    }
  }
  return 0;
}

std::vector<uint8_t> EncodePcx(const Picture& p) {
  const uint32_t planes = p.indexed ? 1 : p.hasAlpha ? 4 : 3;
  // Lines are padded to an even byte count (width 5 gives 6); the padding bytes stay 0.
  const uint32_t perLine = (p.width + 1) & ~1u;
  std::vector<uint8_t> o(128, 0);
  // Every file is written as version 5, run-coded, 8 bits a plane, with xmin and ymin left at 0.
  o[0] = 0x0A, o[1] = 5, o[2] = 1, o[3] = 8;
  auto put16 = [&](size_t at, uint32_t v) { o[at] = uint8_t(v), o[at + 1] = uint8_t(v >> 8); };
  put16(8, p.width - 1);
  put16(10, p.height - 1);
  put16(12, 72);
  put16(14, 72);
  o[65] = uint8_t(planes);
  put16(66, perLine);
  put16(68, 1);
  std::vector<uint8_t> line(perLine);
  for (uint32_t y = 0; y < p.height; ++y) {
    const uint8_t* r = p.Row(y);
    for (uint32_t k = 0; k < planes; ++k) {
      // B, G, R, A words are written as R, G, B, A planes.
      static constexpr int kChannel[4] = {2, 1, 0, 3};
      for (uint32_t x = 0; x < p.width; ++x) line[x] = p.indexed ? r[x] : r[x * 4 + kChannel[k]];
      PutRuns(o, line.data(), perLine);
    }
  }
  if (p.indexed) {
    // The 0x0C marker and the R, G, B entries form the trailing palette that DecodePcx reads.
    o.push_back(0x0C);
    for (uint32_t i = 0; i < 256; ++i)
      o.push_back(p.palette[i * 4 + 2]), o.push_back(p.palette[i * 4 + 1]),
          o.push_back(p.palette[i * 4]);
  }
  return o;
}

}  // namespace vexa::still
