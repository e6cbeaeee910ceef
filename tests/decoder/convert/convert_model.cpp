/*
 * Gives the expected output of the copy to pixels, computed one pixel at a time. Luma and Chroma
 * scale the samples in fixed point. PlainColour and VectorColour give the two arithmetic routes,
 * each with its own rounding and per-channel bias. PixelBytes packs one pixel for formats 0 to 12
 * with an ordered dither, and ModelCopy walks the source rectangle, applying the copy mode, the
 * changed-block map, the pitch direction and, for format 15, the YV12 chroma planes.
 */
#include "convert_model.h"

#include <algorithm>

namespace model {
namespace {

int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// For 16 to 234, (Y - 16) x 76392 >> 16: Y = 126 gives 8403120 >> 16 = 128.
int Luma(int Y) {
  if (Y < 16) return 0;
  if (Y >= 235) return 255;
  return ((Y - 16) * 76392) >> 16;
}

int Chroma(int C) {
  // Division truncates toward zero, so negative products take the ceiling of their magnitude: C =
  // 0 gives -3401216, which becomes -52, not -51.
  long p = long(C - 128) * 26572;
  return int(p >= 0 ? p / 65536 : -((-p + 65535) / 65536));  // floor
}

struct Layout {
  // pos is each channel's bit position, plain and vec are the bits each route drops, and alpha is
  // shifted right by alphaRed and placed at alphaPos.
  int pos[3];
  int plain[3], vec[3];
  int alphaPos, alphaRed;
};

Layout LayoutOf(uint32_t f) {
  switch (f) {
    case 0:
      return {{0, 3, 6}, {5, 5, 6}, {9, 9, 10}, 0, 0};
    case 7:
      return {{8, 4, 0}, {4, 4, 4}, {8, 8, 8}, 12, 4};
    case 8:
    case 9:
      return {{10, 5, 0}, {3, 3, 3}, {7, 7, 7}, 15, 7};
    case 10:
      return {{11, 5, 0}, {3, 2, 3}, {7, 6, 7}, 0, 0};
    case 11:
      return {{10, 5, 0}, {2, 3, 3}, {6, 7, 7}, 0, 0};
    case 12:
      return {{10, 4, 0}, {2, 2, 4}, {6, 6, 8}, 0, 0};
    default:
      return {{16, 8, 0}, {0, 0, 0}, {0, 0, 0}, 24, 0};
  }
}

// {0, s/2} on phase 0 and {s/4, 3s/4} on phase 1, by x parity.
int Dither(int step, int phase, int odd) {
  // A step of 32 gives 0 and 16 on phase 0, and 8 and 24 on phase 1.
  static const int num[2][2] = {{0, 2}, {1, 3}};
  return step * num[phase][odd] / 4;
}

}  // namespace

Rgb PlainColour(int Y, int U, int V, int dR, int dG, int dB) {
  int y = Luma(Y), u = Chroma(U), v = Chroma(V);
  return {Clamp(y + dR + 4 * v - 2, 0, 255), Clamp(y + dG - u - 2 * v + 1, 0, 255),
          Clamp(y + dB + 5 * u - 1, 0, 255)};
}

Rgb VectorColour(int Y, int U, int V, int wR, int wG, int wB) {
  int y = (Y * 64 * 19081) >> 16, u = (U * 16 * 26640) >> 16, q = (V * 32 * 26640) >> 16;
  // After the bias, the sum is clamped to 32767 and 0x7000 is subtracted, then floored at 0, so
  // each channel falls in 0 to 32767 - 28672 = 4095.
  auto fin = [](int x, int w) { return std::max(0, std::min(32767, x + w) - 0x7000); };
  return {fin(y + 2 * q, wR), fin(y - u - q, wG), fin(y + 5 * u, wB)};
}

std::vector<uint8_t> PixelBytes(uint32_t f, bool vector, int Y, int U, int V, int A, bool withAlpha,
                                int phase, int odd) {
  const Layout l = LayoutOf(f);
  if (f >= 1 && f <= 6) {
    Rgb c = vector ? VectorColour(Y, U, V, 0x61D0, 0x78A7, 0x5E8D) : PlainColour(Y, U, V, 0, 0, 0);
    // Shifting by 4 brings the 12-bit vector values to 8 bits, the same range as the plain route.
    if (vector) c = {c.r >> 4, c.g >> 4, c.b >> 4};
    bool bgr = f == 1 || f == 3 || f == 5;
    std::vector<uint8_t> out = {uint8_t(bgr ? c.b : c.r), uint8_t(c.g), uint8_t(bgr ? c.r : c.b)};
    // Formats 3 to 6 have a fourth byte, which carries alpha only for 5 and 6 when the frame has
    // alpha, and 0 otherwise.
    if (f >= 3) out.push_back(withAlpha && f >= 5 ? uint8_t(A) : 0);
    return out;
  }
  uint32_t px;
  if (f == 0) {
    if (vector) {
      Rgb c =
          VectorColour(Y, U, V, 0x61D0 + Dither(1 << 9, phase, odd),
                       0x78A7 + Dither(1 << 9, phase, odd), 0x5E8D + Dither(1 << 10, phase, odd));
      // One byte: red keeps 3 bits in bits 0 to 2, green 3 bits in 3 to 5, and blue 2 bits in 6
      // and 7. From 12-bit values, those shifts are 9, 9 and 10.
      px = (c.r >> 9) | (c.g >> 9) << 3 | (c.b >> 10) << 6;
    } else {
      Rgb c = PlainColour(Y, U, V, Dither(32, phase, odd), Dither(32, phase, odd),
                          Dither(64, phase, odd));
      px = (c.r >> 5) | (c.g >> 5) << 3 | (c.b >> 6) << 6;
    }
    return {uint8_t(px)};
  }
  // 16-bit formats 7-12.
  if (vector) {
    Rgb c = VectorColour(Y, U, V, 0x61D0 + Dither(1 << l.vec[0], phase, odd),
                         0x78A7 + Dither(1 << l.vec[1], phase, odd),
                         0x5E8D + Dither(1 << l.vec[2], phase, odd));
    px = (c.r >> l.vec[0]) << l.pos[0] | (c.g >> l.vec[1]) << l.pos[1] |
         (c.b >> l.vec[2]) << l.pos[2];
    if (withAlpha) px |= (uint32_t(A) >> l.alphaRed) << l.alphaPos;
  } else {
    // The plain route dithers and shifts all channels by the largest drop m. For layout 10 (3, 2,
    // 3), m is 3, so green lands at 5 - 2 + 3 = 6 and bit 5 stays 0.
    int m = std::max({l.plain[0], l.plain[1], l.plain[2]});
    int d = Dither(1 << m, phase, odd);
    Rgb c = PlainColour(Y, U, V, d, d, d);
    px = uint32_t(c.r >> m) << (l.pos[0] - l.plain[0] + m) |
         uint32_t(c.g >> m) << (l.pos[1] - l.plain[1] + m) |
         uint32_t(c.b >> m) << (l.pos[2] - l.plain[2] + m);
    // The top bits of A in the alpha field.
    if (withAlpha) px |= (uint32_t(A) >> l.alphaRed) << l.alphaPos;
  }
  // The 16-bit pixel is stored low byte first.
  return {uint8_t(px), uint8_t(px >> 8)};
}

void ModelCopy(const Frame& f, const Copy& c, std::vector<uint8_t>& buffer, size_t base) {
  // Wide modes write each pixel twice across, twice writes each row to two destination rows,
  // interlaced writes every second destination row, and halved reads every second source row.
  const uint32_t mode = c.mode == 7 ? 0 : c.mode;
  const bool wide = mode == 3 || mode == 4 || mode == 5;
  const bool twice = mode == 1 || mode == 4;
  const bool interlaced = mode == 2 || mode == 5 || mode == 6;
  const bool halved = mode == 6;
  // In halved mode, y 10 and h 20 give y0 5 and 10 rows, read from luma rows 10, 12 and so on.
  const uint32_t y0 = halved ? c.y / 2 : c.y, rows = halved ? c.h / 2 : c.h;
  const int64_t P = c.pitch < 0 ? -int64_t(c.pitch) : c.pitch;
  const bool hasAlpha = !f.a.empty();
  const bool alphaAsPicture = c.alphaAsPicture && hasAlpha;
  const std::vector<uint8_t>& lumaPlane = alphaAsPicture ? f.a : f.y;
  const std::vector<uint8_t>& alphaPlane = alphaAsPicture ? f.y : f.a;
  const std::vector<uint8_t>& vPlane = c.swap ? f.u : f.v;
  const std::vector<uint8_t>& uPlane = c.swap ? f.v : f.u;
  const bool withAlpha =
      hasAlpha && (c.format == 5 || c.format == 6 || c.format == 7 || c.format == 8);
  const uint32_t bpp = c.format == 15 ? 1 : std::vector<uint32_t>{1, 3, 3, 4, 4, 4, 4, 2,
                                                                  2, 2, 2, 2, 2, 2, 2}[c.format];
  auto rowOffset = [&](int64_t k) {  // display row k of the buffer
    // A negative pitch stores the rows bottom up: with destHeight 4, row 0 goes at 3P.
    return c.pitch < 0 ? (int64_t(c.destHeight) - 1 - k) * P : k * P;
  };
  uint32_t evenIndex = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t row = y0 + r;
    const uint32_t lumaRow = halved ? 2 * row : row, chromaRow = halved ? 2 * (row / 2) : row / 2;
    const uint32_t pictureRow = lumaRow;
    std::vector<int64_t> destRows;
    if (twice)
      destRows = {c.destY + 2 * int64_t(r), c.destY + 2 * int64_t(r) + 1};
    else if (interlaced)
      destRows = {c.destY + 2 * int64_t(r)};
    else
      destRows = {c.destY + int64_t(r)};
    auto changed = [&](uint32_t sx) {
      // The map is read at the picture row / 16 and source x / 16, and a null map counts every
      // block as changed.
      return !c.map || c.map[size_t(pictureRow / 16) * c.mapPitch + sx / 16] != 0;
    };
    for (uint32_t i = 0; i < c.w; ++i) {
      const uint32_t sx = c.x + i;
      if (!changed(sx)) continue;
      int Y = lumaPlane[size_t(lumaRow) * f.pitch + sx];
      int V = c.grey ? 128 : vPlane[size_t(chromaRow) * f.chromaPitch + sx / 2];
      int U = c.grey ? 128 : uPlane[size_t(chromaRow) * f.chromaPitch + sx / 2];
      int A = hasAlpha ? alphaPlane[size_t(lumaRow) * f.pitch + sx] : 0;
      std::vector<uint8_t> px;
      int odd = sx & 1;
      if (c.format == 15) {
        px = {uint8_t(Y)};
      } else if (c.format == 13 || c.format == 14) {
        // The chroma byte alternates, U on even x and V on odd x; format 14 puts it before Y.
        uint8_t ch = odd ? V : U;
        px = c.format == 13 ? std::vector<uint8_t>{uint8_t(Y), ch}
                            : std::vector<uint8_t>{ch, uint8_t(Y)};
        if (wide) {
          // A pixel whose pair partner is outside the rectangle repeats its own two bytes; every
          // other pixel writes Y U Y V or U Y V Y.
          bool lone = (i == 0 && odd) || (i + 1 == c.w && !odd);
          if (lone)
            px = {px[0], px[1], px[0], px[1]};
          else if (c.format == 13)
            px = {uint8_t(Y), uint8_t(U), uint8_t(Y), uint8_t(V)};
          else
            px = {uint8_t(U), uint8_t(Y), uint8_t(V), uint8_t(Y)};
        }
      } else {
        px = PixelBytes(c.format, c.vector, Y, U, V, A, withAlpha, row & 1, odd);
      }
      if (wide && c.format != 13 && c.format != 14) {
        std::vector<uint8_t> d = px;
        d.insert(d.end(), px.begin(), px.end());
        px = d;
      }
      for (int64_t k : destRows) {
        // px.size() is already doubled for wide modes, so i x px.size() steps by the output width
        // of one source pixel.
        int64_t off = rowOffset(k) + int64_t(c.destX) * bpp + int64_t(i) * int64_t(px.size());
        for (size_t b = 0; b < px.size(); ++b) buffer[base + off + b] = px[b];
      }
    }
    // Chroma rows are written on even source rows only, and never when a map is given.
    if (c.format == 15 && (row & 1) == 0) {
      if (!c.map) {
        // V follows the luma plane at P x destHeight and U follows V, each with rows of P / 2
        // bytes.
        const int64_t cp = P / 2, planeBytes = cp * (c.destHeight / 2);
        const int64_t s = interlaced ? 2 * P : P;
        // With P = 100 in mode 1, s is 100 and advance is 50 + 50 = 100, so pass 1 writes 50 bytes
        // after pass 0.
        const int64_t advance = s / 2 + (twice ? P / 2 : 0);
        const int64_t vBase = P * c.destHeight, uBase = vBase + planeBytes;
        const uint32_t n = (c.w + 1) / 2;
        for (uint32_t pass = 0; pass < (twice ? 2u : 1u); ++pass) {
          int64_t off = int64_t(c.destY / 2) * cp + c.destX / 2 + int64_t(evenIndex) * advance +
                        pass * (advance / 2);
          for (uint32_t j = 0; j < n; ++j) {
            uint8_t vv = c.grey ? 128 : vPlane[size_t(chromaRow) * f.chromaPitch + c.x / 2 + j];
            uint8_t uu = c.grey ? 128 : uPlane[size_t(chromaRow) * f.chromaPitch + c.x / 2 + j];
            for (uint32_t k = 0; k < (wide ? 2u : 1u); ++k) {
              int64_t o = off + (wide ? 2 * j + k : j);
              buffer[base + vBase + o] = vv;
              buffer[base + uBase + o] = uu;
            }
          }
        }
      }
      ++evenIndex;
    }
  }
}

}  // namespace model
