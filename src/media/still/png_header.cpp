// The PNG chunk walk: IHDR first and consistent, every chunk's length within
// the file (a file cut inside its image data keeps what came), and the image
// data's bytes able to inflate to the rows: deflate's longest match, 258
// bytes, costs at least two bits, so a byte inflates to 1032 at most.
#include <cstring>

#include "media/still/picture.h"
#include "media/still/still_headers.h"

namespace vexa::still {
namespace {

uint32_t Be32(StillBytes& b, uint64_t at) {
  return b.Be16(at) << 16 | b.Be16(at + 2);
}

// Samples a pixel of a colour type at its bit depth; 0 for a combination
// PNG does not have.
uint32_t Channels(uint32_t type, uint32_t depth) {
  const bool wide = depth == 8 || depth == 16;
  switch (type) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || wide ? 1 : 0;
    case 3:
      return depth <= 8 && Channels(0, depth) ? 1 : 0;
    case 2:
      return wide ? 3 : 0;
    case 4:
      return wide ? 2 : 0;
    case 6:
      return wide ? 4 : 0;
    default:
      return 0;
  }
}

}  // namespace

int32_t CheckPng(StillBytes& b) {
  static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  uint8_t head[16];
  if (!b.Read(0, head, 16) || std::memcmp(head, kSignature, 8) != 0 ||
      std::memcmp(head + 8, "\0\0\0\x0DIHDR", 8) != 0 || b.Size() < 33)
    return QELImageBadData;
  const uint32_t width = Be32(b, 16), height = Be32(b, 20);
  const uint32_t depth = uint32_t(b.Byte(24)), type = uint32_t(b.Byte(25));
  const uint32_t channels = Channels(type, depth);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || !channels ||
      b.Byte(26) != 0 || b.Byte(27) != 0 || b.Byte(28) > 1)
    return QELImageBadData;
  if (!SidesFit(width, height)) return QELImageTooLarge;
  uint64_t at = 33, data = 0;
  bool seenData = false;
  while (at + 8 <= b.Size()) {
    const uint64_t length = Be32(b, at);
    uint8_t kind[4];
    b.Read(at + 4, kind, 4);
    const bool image = std::memcmp(kind, "IDAT", 4) == 0;
    if (length > 0x7FFFFFFF) return QELImageBadData;
    if (at + 12 + length > b.Size()) {
      // Cut inside its image data (or after it) a file keeps the rows that
      // came; any other chunk that passes the end cannot be.
      if (!image && !seenData) return QELImageBadData;
      if (image) data += b.Size() - at - 8 < length ? b.Size() - at - 8 : length;
      seenData = true;
      break;
    }
    if (image) data += length, seenData = true;
    if (std::memcmp(kind, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  if (!seenData) return QELImageBadData;
  // Every row starts with its filter byte (each pass's rows when interlaced).
  const uint64_t rows = (uint64_t(width) * height * depth * channels + 7) / 8 + height;
  return DataCanFill(width, height, rows, data, 1032) ? 0 : QELImageBadData;
}

}  // namespace vexa::still
