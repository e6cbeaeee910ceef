// The JPEG marker walk: one frame header (SOF) with sides in range, each scan
// counted and its entropy-coded bytes summed. A block costs at least one bit
// of a Huffman code in its first scan, so a picture needs at least one byte
// for every eight blocks of its most finely sampled component.
#include "media/still/picture.h"
#include "media/still/still_headers.h"

namespace vexa::still {
namespace {

bool IsFrameHeader(int code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool IsRestart(int code) {
  return code >= 0xD0 && code <= 0xD7;
}

}  // namespace

int32_t CheckJpeg(StillBytes& b) {
  if (b.Byte(0) != 0xFF || b.Byte(1) != 0xD8) return QELImageBadData;
  uint64_t at = 2, entropy = 0;
  uint32_t width = 0, height = 0, scans = 0;
  bool frame = false;
  for (;;) {
    // The next marker: bytes before its 0xFF are skipped, as decoders do.
    while (b.Byte(at) >= 0 && b.Byte(at) != 0xFF) ++at;
    while (b.Byte(at) == 0xFF) ++at;
    const int code = b.Byte(at++);
    if (code < 0 || code == 0xD9) break;  // the end, or a file cut short
    if (code == 0 || code == 0x01 || IsRestart(code)) continue;
    if (code == 0xD8) return QELImageBadData;
    if (at + 2 > b.Size()) break;
    const uint32_t length = b.Be16(at);
    if (length < 2) return QELImageBadData;
    if (at + length > b.Size()) {
      if (scans) break;  // cut inside a later segment: the scans before it stand
      return QELImageBadData;
    }
    if (IsFrameHeader(code)) {
      if (frame || length < 8) return QELImageBadData;
      height = b.Be16(at + 3);
      width = b.Be16(at + 5);
      const uint32_t components = uint32_t(b.Byte(at + 7));
      // A height of 0 is given later (DNL), which the readers do not take.
      if (components < 1 || components > 4 || length != 8 + 3 * components || width == 0 ||
          height == 0)
        return QELImageBadData;
      if (!SidesFit(width, height)) return QELImageTooLarge;
      for (uint32_t c = 0; c < components; ++c) {
        const int factors = b.Byte(at + 9 + 3 * c);
        if ((factors >> 4) < 1 || (factors >> 4) > 4 || (factors & 15) < 1 || (factors & 15) > 4)
          return QELImageBadData;
      }
      frame = true;
    } else if (code == 0xDA) {
      const uint32_t components = uint32_t(b.Byte(at + 2));
      if (!frame || components < 1 || components > 4 || length != 6 + 2 * components ||
          ++scans > kMaxJpegScans)
        return QELImageBadData;
      // The entropy-coded bytes run to the next marker other than a restart;
      // 0xFF 0x00 is one coded byte.
      uint64_t p = at + length;
      for (;;) {
        const int c = b.Byte(p);
        if (c < 0) break;
        if (c != 0xFF) {
          ++entropy, ++p;
          continue;
        }
        const int next = b.Byte(p + 1);
        if (next == 0x00) {
          ++entropy, p += 2;
        } else if (IsRestart(next)) {
          p += 2;
        } else if (next == 0xFF) {
          ++p;
        } else {
          break;
        }
      }
      at = p;
      continue;
    }
    at += length;
  }
  if (!frame || !scans) return QELImageBadData;
  const uint64_t blocks = (uint64_t(width) + 7) / 8 * ((uint64_t(height) + 7) / 8);
  return DataCanFill(width, height, blocks, entropy, 8) ? 0 : QELImageBadData;
}

}  // namespace vexa::still
