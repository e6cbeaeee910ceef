// Plain 4:2:2 rows. A pair writes Y0 U Y1 V (YUY2) or U Y0 V Y1 (UYVY); a lone
// pixel writes its luma with U at even x or V at odd x.
#include <cstring>

#include "decoder/convert/walk.h"
#include "decoder/convert/yuv422.h"

namespace {

template <bool kUyvy>
uint32_t Convert(VexaRowContext* ctx, uint32_t n, uint32_t x) {
  auto lone = [](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*, uint8_t* d,
                 int odd) {
    d[kUyvy ? 0 : 1] = odd ? *v : *u;
    d[kUyvy ? 1 : 0] = *y;
  };
  auto pair = [](const uint8_t* y, const uint8_t* v, const uint8_t* u, const uint8_t*, uint8_t* d) {
    if (kUyvy) {
      d[0] = *u, d[1] = y[0], d[2] = *v, d[3] = y[1];
    } else {
      d[0] = y[0], d[1] = *u, d[2] = y[1], d[3] = *v;
    }
  };
  return VexaWalkRow<2, false>(ctx, n, x, lone, pair);
}

// Each pair b0 b1 b2 b3 becomes b0 b1 b0 b3 b2 b1 b2 b3 (the luma bytes at
// lumaAt and lumaAt + 2 repeated); a trailing lone pixel is written twice.
template <int kLumaAt>
uint8_t* Double(uint8_t* dest, const uint8_t* start, const uint8_t* end) {
  for (; start + 4 <= end; start += 4, dest += 8) {
    uint8_t b[4] = {start[0], start[1], start[2], start[3]};
    uint8_t first[4] = {b[0], b[1], b[2], b[3]}, second[4] = {b[0], b[1], b[2], b[3]};
    first[kLumaAt + 2] = b[kLumaAt];
    second[kLumaAt] = b[kLumaAt + 2];
    std::memcpy(dest, first, 4);
    std::memcpy(dest + 4, second, 4);
  }
  if (start + 2 <= end) {
    dest[0] = dest[2] = start[0];
    dest[1] = dest[3] = start[1];
    dest += 4;
  }
  return dest;
}

}  // namespace

uint32_t VexaRowYuy2(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<false>(ctx, count, sourceX);
}

uint32_t VexaRowUyvy(VexaRowContext* ctx, uint32_t count, uint32_t sourceX) {
  return Convert<true>(ctx, count, sourceX);
}

uint8_t* VexaRowYuy2Double(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                           const uint8_t* end) {
  return Double<0>(dest, start, end);
}

uint8_t* VexaRowUyvyDouble(VexaRowContext*, uint8_t* dest, const uint8_t* start,
                           const uint8_t* end) {
  return Double<1>(dest, start, end);
}

const VexaYuv422Rows kVexaYuv422RowsPlain = {VexaRowYuy2, VexaRowUyvy, VexaRow422Copy,
                                             VexaRowYuy2Double, VexaRowUyvyDouble};
