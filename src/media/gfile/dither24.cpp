// The 24-bit pass: pixels in busy-but-flat neighbourhoods (a small spread of
// colour over 3 x 3, not dark) are dithered to 16 levels per channel with an
// ordered matrix whose phase moves along rows and down the frame.
#include <algorithm>
#include <cstring>

#include "media/gfile/filters.h"

namespace vexa::media {

// Read only through phase & 63; each entry is compared with a channel's low four bits.
const uint8_t kGFileDitherMatrix[64] = {0, 11, 3, 14, 1, 12, 3, 15, 8,  4, 11, 7, 8,  5, 11, 7,
                                        2, 13, 1, 12, 2, 14, 2, 13, 9,  6, 8,  5, 10, 6, 9,  5,
                                        0, 12, 3, 15, 0, 12, 3, 14, 8,  4, 11, 7, 8,  4, 11, 7,
                                        2, 14, 1, 13, 2, 14, 1, 13, 10, 6, 9,  5, 10, 6, 9,  5};

namespace {

// Writes the low three bytes, lowest first.
void Put24(uint8_t* o, uint32_t p) {
  o[0] = static_cast<uint8_t>(p);
  o[1] = static_cast<uint8_t>(p >> 8);
  o[2] = static_cast<uint8_t>(p >> 16);
}

}  // namespace

// Channel c sits at bits 8c of each 32-bit pixel. The first and last rows, frames narrower than 3,
// and each row's end columns are copied unchanged.
void GFileDitherTo24(const uint32_t* win, uint32_t pitch, uint32_t w, uint32_t h, uint8_t* out,
                     uint32_t outPitch) {
  int phase = 56;
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t* row = win + static_cast<size_t>(y) * pitch;
    uint8_t* o = out + static_cast<size_t>(y) * outPitch;
    if (y == 0 || y + 1 >= h || w < 3) {
      for (uint32_t x = 0; x < w; ++x) Put24(o + 3 * x, row[x]);
      continue;
    }
    // From 56 the first dithered row steps to 64, then 63; each column then takes 8 off, modulo
    // 64, so each row starts one below the last.
    if ((phase & 7) == 0) phase += 8;
    phase = (phase - 1) & 0xFF;
    Put24(o, row[0]);
    Put24(o + 3 * (w - 1), row[w - 1]);
    const uint32_t* up = row - pitch;
    const uint32_t* down = row + pitch;
    for (uint32_t x = 1; x + 1 < w; ++x) {
      phase -= 8;
      if (phase < 0) phase += 64;
      uint32_t mx[3] = {0, 0, 0}, mn[3] = {255, 255, 255};
      for (const uint32_t* r : {up, row, down})
        for (uint32_t dx = x - 1; dx <= x + 1; ++dx)
          for (int c = 0; c < 3; ++c) {
            const uint32_t v = (r[dx] >> (8 * c)) & 255;
            mx[c] = std::max(mx[c], v);
            mn[c] = std::min(mn[c], v);
          }
      uint32_t p = row[x];
      // A neighbourhood with every channel under 32 is left unchanged.
      if (mx[0] < 32 && mx[1] < 32 && mx[2] < 32) {
        Put24(o + 3 * x, p);
        continue;
      }
      const uint32_t s = (mx[0] - mn[0]) + (mx[1] - mn[1]) + (mx[2] - mn[2]);
      // Only a summed channel spread of 5 to 15 is dithered.
      if (s >= 5 && s <= 15) {
        const uint32_t t = kGFileDitherMatrix[phase & 63];
        uint32_t q = 0;
        for (int c = 0; c < 3; ++c) {
          const uint32_t v = (p >> (8 * c)) & 255;
          // Each channel rounds down to a multiple of 16, going up one step when its low bits
          // exceed t: 200 with t 3 gives 208, and 250 with t 0 is capped at 255.
          q |= std::min<uint32_t>(16 * (v / 16 + ((v % 16) > t ? 1 : 0)), 255) << (8 * c);
        }
        p = q;
      }
      Put24(o + 3 * x, p);
    }
  }
}

}  // namespace vexa::media
