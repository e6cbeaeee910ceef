#include "media/avi/rle_frame.h"

namespace vexa::avi {

bool RleFrameWhole(const uint8_t* data, size_t bytes, uint32_t width, uint32_t height,
                   bool fourBits) {
  uint64_t x = 0, y = 0;
  size_t at = 0;
  while (at < bytes) {
    if (bytes - at < 2) return false;  // a code is two bytes at least
    const uint32_t count = data[at], value = data[at + 1];
    at += 2;
    if (count != 0) {  // a run of count pixels of one value (a pair of values in 4 bits)
      if (y >= height || x + count > width) return false;
      x += count;
      continue;
    }
    if (value == 0) {  // end of the row
      x = 0;
      ++y;
    } else if (value == 1) {  // end of the picture
      return true;
    } else if (value == 2) {  // a move right and up by the next two bytes
      if (bytes - at < 2) return false;
      x += data[at];
      y += data[at + 1];
      at += 2;
      if (x > width || y > height) return false;
    } else {  // value literal pixels, padded to a 16-bit word
      const size_t literal = fourBits ? (value + 1) / 2 : value;
      const size_t padded = literal + (literal & 1);
      if (bytes - at < padded || y >= height || x + value > width) return false;
      x += value;
      at += padded;
    }
  }
  return true;
}

}  // namespace vexa::avi
