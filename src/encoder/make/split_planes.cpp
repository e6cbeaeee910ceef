// BGRA pictures into the padded Y, Cr, Cb and alpha planes of a queue slot.
#include <cstring>

#include "encoder/make/internal.h"

namespace {

// Gives the luma of one pixel whose bytes are read as b, g, r at offsets 0, 1, 2, in fixed point
// with 18 fraction bits plus 16; for example, black gives (0 + 131071) >> 18 = 0, so 16, and white
// (255, 255, 255) gives 57552226 >> 18 = 219, so 235.
inline uint8_t Luma(const uint8_t* p) {
  const uint32_t b = p[0], g = p[1], r = p[2];
  return static_cast<uint8_t>(((67371 * r + 132120 * g + 25690 * b + 131071) >> 18) + 16);
}

// trunc(v / 2^20) + 128, kept modulo 256 (v may be negative).
inline uint8_t Chroma(int32_t v) {
  return static_cast<uint8_t>((v / 1048576) + 128);
}

// Repeats the last real byte of a row out to the padded width.
inline void PadRow(uint8_t* row, uint32_t real, uint32_t padded) {
  // Needs real of at least 1; for example, real 5 and padded 8 copy byte 4 into bytes 5 to 7.
  if (padded > real) std::memset(row + real, row[real - 1], padded - real);
}

// Copies the last real row down to the padded height.
void PadRows(uint8_t* plane, uint32_t width, uint32_t real, uint32_t padded) {
  // Each copied row becomes the source of the next, so every padded row equals the last real row.
  for (uint32_t r = real; r < padded; ++r)
    std::memcpy(plane + static_cast<size_t>(r) * width, plane + static_cast<size_t>(r - 1) * width,
                width);
}

}  // namespace

// Splits the row pairs of the band from firstRow to endRow; vertical padding is left to
// VexaMakePadPlanes, which runs after every band is split.
void VexaMakeSplitRows(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                       uint32_t paddedWidth, uint32_t chromaWidth, uint8_t* y, uint8_t* cr,
                       uint8_t* cb, uint8_t* alpha, uint32_t firstRow, uint32_t endRow) {
  const uint32_t realChromaWidth = (width + 1) / 2;
  if (endRow > height) endRow = height;
  // An odd firstRow is rounded down so a band never starts inside a pair; for example, 5 becomes
  // 4. A whole pair is written, so an odd endRow also writes row endRow.
  for (uint32_t r = firstRow & ~1u; r < endRow; r += 2) {
    const uint8_t* top = pixels + static_cast<ptrdiff_t>(r) * pitch;
    const uint8_t* bottom = r + 1 < height ? top + pitch : top;  // odd height: the row with itself
    uint8_t* y0 = y + static_cast<size_t>(r) * paddedWidth;
    uint8_t* y1 = y0 + paddedWidth;
    uint8_t* a0 = alpha + static_cast<size_t>(r) * paddedWidth;
    uint8_t* a1 = a0 + paddedWidth;
    uint8_t* crRow = cr + static_cast<size_t>(r / 2) * chromaWidth;
    uint8_t* cbRow = cb + static_cast<size_t>(r / 2) * chromaWidth;
    for (uint32_t x = 0; x < width; x += 2) {
      const uint32_t x1 = x + 1 < width ? x + 1 : x;  // odd width: the column with itself
      const uint8_t* p[4] = {top + 4 * x, top + 4 * x1, bottom + 4 * x, bottom + 4 * x1};
      y0[x] = Luma(p[0]);
      a0[x] = p[0][3];
      if (x1 != x) {
        y0[x1] = Luma(p[1]);
        a0[x1] = p[1][3];
      }
      // On an odd height the missing second row lies in the padding, which VexaMakePadPlanes
      // fills.
      if (r + 1 < height) {
        y1[x] = Luma(p[2]);
        a1[x] = p[2][3];
        if (x1 != x) {
          y1[x1] = Luma(p[3]);
          a1[x1] = p[3][3];
        }
      }
      // Sums four samples even at odd edges, where a pixel repeated above counts twice, so the
      // divide by 2^20 always averages four.
      int32_t bs = 0, gs = 0, rs = 0;
      for (const uint8_t* q : p) {
        bs += q[0];
        gs += q[1];
        rs += q[2];
      }
      // For a grey pixel 128 the sums are all 512, so v is 512 + 524287 = 524799, and 524799 /
      // 1048576 = 0 gives 128.
      crRow[x / 2] = Chroma(115081 * rs - 96468 * gs - 18612 * bs + 524287);
      cbRow[x / 2] = Chroma(115081 * bs - 38797 * rs - 76283 * gs + 524287);
    }
    PadRow(y0, width, paddedWidth);
    PadRow(a0, width, paddedWidth);
    if (r + 1 < height) {
      PadRow(y1, width, paddedWidth);
      PadRow(a1, width, paddedWidth);
    }
    // The real chroma width is rounded up; for example, width 7 gives 4 chroma columns.
    PadRow(crRow, realChromaWidth, chromaWidth);
    PadRow(cbRow, realChromaWidth, chromaWidth);
  }
}

void VexaMakePadPlanes(uint32_t height, uint32_t paddedWidth, uint32_t paddedHeight,
                       uint32_t chromaWidth, uint32_t chromaHeight, uint8_t* y, uint8_t* cr,
                       uint8_t* cb, uint8_t* alpha) {
  // For example, height 7 leaves 4 real chroma rows to copy down from.
  const uint32_t realChromaHeight = (height + 1) / 2;
  PadRows(y, paddedWidth, height, paddedHeight);
  PadRows(alpha, paddedWidth, height, paddedHeight);
  PadRows(cr, chromaWidth, realChromaHeight, chromaHeight);
  PadRows(cb, chromaWidth, realChromaHeight, chromaHeight);
}

void VexaMakeSplitPlanes(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                         uint32_t paddedWidth, uint32_t paddedHeight, uint32_t chromaWidth,
                         uint32_t chromaHeight, uint8_t* y, uint8_t* cr, uint8_t* cb,
                         uint8_t* alpha) {
  VexaMakeSplitRows(pixels, pitch, width, height, paddedWidth, chromaWidth, y, cr, cb, alpha, 0,
                    height);
  VexaMakePadPlanes(height, paddedWidth, paddedHeight, chromaWidth, chromaHeight, y, cr, cb, alpha);
}
