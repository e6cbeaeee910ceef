// The GIF block walk: the screen and colour tables within the file, each
// image's descriptor and the sum of its coded bytes. An LZW code of b bits
// names at most 2^b - 1 pixels (each new table entry is one longer than an
// earlier one at most, and codes stop at 12 bits), so the data of all images
// inflates to at most 4095 pixels per one and a half bytes.
#include "media/still/picture.h"
#include "media/still/still_headers.h"

namespace vexa::still {

int32_t CheckGif(StillBytes& b) {
  uint8_t head[13];
  if (!b.Read(0, head, 13) || head[0] != 'G' || head[1] != 'I' || head[2] != 'F' ||
      head[3] != '8' || (head[4] != '7' && head[4] != '9') || head[5] != 'a')
    return QELImageBadData;
  uint64_t at = 13;
  if (head[10] & 0x80) at += uint64_t(3) << ((head[10] & 7) + 1);
  if (at > b.Size()) return QELImageBadData;
  uint64_t pixels = 0, data = 0;
  uint32_t images = 0;
  // Sub-blocks from `at` to their terminator; false when the file ends first.
  auto blocks = [&](uint64_t* sum) {
    for (int n; (n = b.Byte(at)) != 0; at += 1 + uint64_t(n)) {
      if (n < 0) return false;
      if (sum) *sum += uint64_t(n);
    }
    ++at;
    return true;
  };
  for (bool more = true; more;) {
    const int kind = b.Byte(at++);
    if (kind == 0x21) {
      more = b.Byte(at++) >= 0 && blocks(nullptr);
    } else if (kind == 0x2C) {
      if (at + 10 > b.Size()) break;
      const uint32_t w = b.Le16(at + 4), h = b.Le16(at + 6);
      const int flags = b.Byte(at + 8);
      at += 9;
      if (flags & 0x80) at += uint64_t(3) << ((flags & 7) + 1);
      const int codeSize = b.Byte(at++);
      if (w == 0 || h == 0 || codeSize < 1 || codeSize > 11) {
        if (!images) return QELImageBadData;
        break;
      }
      if (!SidesFit(w, h)) {
        if (!images) return QELImageTooLarge;
        break;
      }
      ++images;
      pixels += uint64_t(w) * h;
      if (pixels > uint64_t(1) << 50) return QELImageBadData;  // no file's data fills it
      more = blocks(&data);
    } else {
      break;  // the trailer, the end of a file cut short, or a byte that ends the walk
    }
  }
  if (!images) return QELImageBadData;
  // Every image counts: the system's codec decodes them all when it opens
  // the file.
  return DataCanFill(pixels, 1, pixels, data, 4095 * 2, 3) ? 0 : QELImageBadData;
}

}  // namespace vexa::still
