/*
 * Applies per-pixel and neighbourhood filters to 32-bit frames, each reading a source frame and
 * writing a destination of at least the same width and height. Most filters run through PerPixel,
 * and the channel maps (gamma, levels, brightness) first build a 256-entry table and apply it
 * through ByTable. The median and the deinterlace read neighbouring rows, while the rest look only
 * at the pixel itself. No state is kept between calls.
 */
#include "media/gfile/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vexa::media {
namespace {

// Rows are reached through each frame's own Row, so the two pitches may differ. Each pixel is read
// before it is written, so source and destination may be the same frame.
template <typename F>
void PerPixel(const GFileFrame32& s, const GFileFrame32& d, F f) {
  for (uint32_t y = 0; y < s.height; ++y) {
    const uint32_t* in = s.Row(y);
    uint32_t* out = d.Row(y);
    for (uint32_t x = 0; x < s.width; ++x) out[x] = f(in[x]);
  }
}

// Applies a 256-entry table to the three colour channels, alpha kept.
void ByTable(const GFileFrame32& s, const GFileFrame32& d, const uint8_t* t) {
  PerPixel(s, d, [t](uint32_t p) {
    // The table is applied to bytes 0 to 2 and the top byte is copied through untouched.
    return (p & 0xFF000000u) | uint32_t{t[(p >> 16) & 255]} << 16 |
           uint32_t{t[(p >> 8) & 255]} << 8 | t[p & 255];
  });
}

}  // namespace

void GFilePremultiply(const GFileFrame32& s, const GFileFrame32& d) {
  PerPixel(s, d, [](uint32_t p) {
    // Example: a channel of 200 with alpha 128 gives 200 x 128 / 255 = 100.
    const uint32_t a = p >> 24;
    return (p & 0xFF000000u) | (((p >> 16) & 255) * a / 255) << 16 |
           (((p >> 8) & 255) * a / 255) << 8 | ((p & 255) * a / 255);
  });
}

void GFileUnpremultiply(const GFileFrame32& s, const GFileFrame32& d) {
  PerPixel(s, d, [](uint32_t p) {
    const uint32_t a = p >> 24;
    // Returning early on alpha 0 keeps the division below from dividing by zero.
    if (a == 0) return p;
    // Example with alpha 128: 100 becomes 199, and 200 with alpha 100 gives 510, which is held at
    // 255.
    auto ch = [a](uint32_t c) { return std::min<uint32_t>(c * 255 / a, 255); };
    return (p & 0xFF000000u) | ch((p >> 16) & 255) << 16 | ch((p >> 8) & 255) << 8 | ch(p & 255);
  });
}

void GFileGamma(const GFileFrame32& s, const GFileFrame32& d, float gamma) {
  uint8_t t[256];
  for (int c = 0; c < 256; ++c) {
    // Example with gamma 2: 128 gives floor(0.252 x 255 + 0.5) = 64.
    const double v = std::floor(std::pow(c / 255.0, static_cast<double>(gamma)) * 255.0 + 0.5);
    t[c] = v > 254 ? 255 : v <= 0 ? 0 : static_cast<uint8_t>(v);
  }
  ByTable(s, d, t);
}

void GFileDarks(const GFileFrame32& s, const GFileFrame32& d, uint32_t darks) {
  PerPixel(s, d, [darks](uint32_t p) {
    const bool dark = ((p >> 16) & 255) <= darks && ((p >> 8) & 255) <= darks && (p & 255) <= darks;
    return dark ? (p & 0xFF000000u) : p;
  });
}

void GFileLevels(const GFileFrame32& s, const GFileFrame32& d, uint32_t b) {
  // At b = 128 the range is -1, so the linear part is skipped and the table turns into a
  // threshold: c >= 127 gives 255, anything lower gives 0.
  if (b > 128) b = 128;
  uint8_t t[256];
  const int32_t range = 255 - 2 * static_cast<int32_t>(b);
  for (uint32_t c = 0; c < 256; ++c) {
    uint32_t v = 0;
    // Example with b = 20 (range 215): c = 100 gives 80 x 255 / 215 = 94, c <= 20 gives 0, and c
    // >= 235 gives 255.
    if (c + b >= 255) v |= 255;
    if (c > b && range > 0) v |= (c - b) * 255 / static_cast<uint32_t>(range);
    t[c] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));  // the combination stays a byte
  }
  ByTable(s, d, t);
}

void GFileBrightness(const GFileFrame32& s, const GFileFrame32& d, int32_t brightness) {
  uint8_t t[256];
  for (int c = 0; c < 256; ++c) {
    // The 64-bit product cannot overflow for any brightness. Example: 150 makes 200 into 300,
    // which clamps to 255, and a negative value gives 0.
    const int64_t v = int64_t{c} * brightness / 100;
    t[c] = v >= 255 ? 255 : v <= 0 ? 0 : static_cast<uint8_t>(v);
  }
  ByTable(s, d, t);
}

void GFileMedian3x3(const GFileFrame32& s, const GFileFrame32& d) {
  for (uint32_t y = 0; y < s.height; ++y) {
    const uint32_t* in = s.Row(y);
    uint32_t* out = d.Row(y);
    // The rows above and below are read from the source, so writing in place would feed
    // already-filtered rows back in; source and destination must differ.
    if (y == 0 || y + 1 >= s.height || s.width < 3) {
      std::memcpy(out, in, s.width * 4);
      continue;
    }
    out[0] = in[0];
    out[s.width - 1] = in[s.width - 1];
    const uint32_t* up = s.Row(y - 1);
    const uint32_t* down = s.Row(y + 1);
    for (uint32_t x = 1; x + 1 < s.width; ++x) {
      uint32_t result = 0;
      for (uint32_t shift = 0; shift < 32; shift += 8) {
        uint8_t v[9];
        int k = 0;
        // Gathers the nine samples of one byte lane; nth_element then puts the fifth smallest, the
        // median, at v[4].
        for (const uint32_t* r : {up, in, down})
          for (uint32_t dx = x - 1; dx <= x + 1; ++dx)
            v[k++] = static_cast<uint8_t>(r[dx] >> shift);
        std::nth_element(v, v + 4, v + 9);
        result |= uint32_t{v[4]} << shift;
      }
      out[x] = result;
    }
  }
}

namespace {

// The 0xFE mask stops each byte's low bit from shifting into the byte below. Example: bytes 3 and
// 6 give 2 + 2 = 4.
uint32_t Average(uint32_t a, uint32_t b) {
  // Per byte (alpha too), rounded down.
  return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

// Example: 200 and 100 give (600 + 100) / 4 = 175.
uint32_t Blend31(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8)
    r |= ((3 * ((a >> shift) & 255) + ((b >> shift) & 255)) / 4) << shift;
  return r;
}

}  // namespace

void GFileDeinterlace(const GFileFrame32& s, const GFileFrame32& d, uint32_t value) {
  // Only a low value of exactly 2 selects the odd rows; every other value keeps the even rows.
  const uint32_t field = (value & 7) == 2 ? 1 : 0;  // row parity kept (value 8 alone: first)
  const bool blend = (value & 8) != 0;
  const uint32_t w = s.width, h = s.height;
  std::vector<uint32_t> kept(w);
  auto keptRow = [&](uint32_t y, uint32_t* out) {
    const uint32_t* row = s.Row(y);
    if (!blend) {
      std::memcpy(out, row, w * 4);
      return;
    }
    // The other field's adjacent row: the next for field 1, the previous for 2.
    int64_t other = field == 0 ? int64_t{y} + 1 : int64_t{y} - 1;
    // A row with no neighbour inside the frame is blended with itself, so it stays unchanged.
    if (other < 0 || other >= h) other = y;
    const uint32_t* o = s.Row(static_cast<uint32_t>(other));
    for (uint32_t x = 0; x < w; ++x) out[x] = Blend31(row[x], o[x]);
  };
  uint32_t written = 0;  // output rows written
  bool any = false;
  // Each kept row lands at y - field, so keeping the odd rows shifts the picture up by one row
  // (row 1 goes to row 0).
  for (uint32_t y = field; y < h; y += 2) {
    const uint32_t outRow = y - field;
    keptRow(y, d.Row(outRow));
    if (any) {
      // The row between the previous kept row and this one.
      uint32_t* mid = d.Row(outRow - 1);
      const uint32_t* a = d.Row(outRow - 2);
      const uint32_t* b = d.Row(outRow);
      for (uint32_t x = 0; x < w; ++x) mid[x] = Average(a[x], b[x]);
    }
    any = true;
    written = outRow + 1;
  }
  // This happens only when the frame has fewer rows than the field's first row, for example one
  // row with field 1.
  if (!any) {
    for (uint32_t y = 0; y < h; ++y) std::memcpy(d.Row(y), s.Row(y), w * 4);
    return;
  }
  // Example with h = 5 and field 1: rows 1 and 3 go to output rows 0 and 2, and rows 3 and 4
  // repeat row 2.
  for (uint32_t y = written; y < h; ++y) std::memcpy(d.Row(y), d.Row(written - 1), w * 4);
}

}  // namespace vexa::media
