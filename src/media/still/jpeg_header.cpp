// The JPEG marker walk: one frame header (SOF) with sides in range, each scan
// counted and its entropy-coded bytes summed. Under Huffman coding a block
// costs at least one bit of a code in a DC scan, and an AC scan at least 15
// bits for each run of 32767 blocks that end at once, so a picture needs at
// least one byte for every eight blocks of its most finely sampled component
// and every scan bytes in proportion to the blocks it visits. An adaptive
// binary (arithmetic) decision costs far less than a bit, and a run of likely
// decisions may leave no byte at all: arithmetic-coded pictures are bounded
// by their sides and scan count only.
#include <algorithm>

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

bool IsArithmetic(int code) {
  return code >= 0xC9 && code != 0xCC;
}

struct Component {
  int id = -1;
  uint32_t across = 1, down = 1;  // sampling factors
};

// The blocks a scan of the given components visits: of one component its
// own blocks, of several every MCU's blocks of each.
uint64_t ScanBlocks(const Component* frame, uint32_t count, const int* ids, uint32_t n,
                    uint32_t width, uint32_t height) {
  uint32_t maxAcross = 1, maxDown = 1;
  for (uint32_t c = 0; c < count; ++c)
    maxAcross = std::max(maxAcross, frame[c].across), maxDown = std::max(maxDown, frame[c].down);
  uint64_t blocks = 0;
  for (uint32_t k = 0; k < n; ++k)
    for (uint32_t c = 0; c < count; ++c) {
      if (frame[c].id != ids[k]) continue;
      if (n == 1) {
        const uint64_t w = (uint64_t(width) * frame[c].across + maxAcross - 1) / maxAcross;
        const uint64_t h = (uint64_t(height) * frame[c].down + maxDown - 1) / maxDown;
        blocks += (w + 7) / 8 * ((h + 7) / 8);
      } else {
        const uint64_t mcus = (uint64_t(width) + 8 * maxAcross - 1) / (8 * maxAcross) *
                              ((uint64_t(height) + 8 * maxDown - 1) / (8 * maxDown));
        blocks += mcus * frame[c].across * frame[c].down;
      }
    }
  return blocks;
}

}  // namespace

int32_t CheckJpeg(StillBytes& b) {
  if (b.Byte(0) != 0xFF || b.Byte(1) != 0xD8) return QELImageBadData;
  uint64_t at = 2, entropy = 0;
  uint32_t width = 0, height = 0, scans = 0, components = 0;
  bool frame = false, arithmetic = false, scanCostFits = true;
  Component parts[4];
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
      components = uint32_t(b.Byte(at + 7));
      // A height of 0 is given later (DNL), which the readers do not take.
      if (components < 1 || components > 4 || length != 8 + 3 * components || width == 0 ||
          height == 0)
        return QELImageBadData;
      if (!SidesFit(width, height)) return QELImageTooLarge;
      for (uint32_t c = 0; c < components; ++c) {
        const int factors = b.Byte(at + 9 + 3 * c);
        if ((factors >> 4) < 1 || (factors >> 4) > 4 || (factors & 15) < 1 || (factors & 15) > 4)
          return QELImageBadData;
        parts[c].id = b.Byte(at + 8 + 3 * c);
        parts[c].across = uint32_t(factors >> 4), parts[c].down = uint32_t(factors & 15);
      }
      frame = true;
      arithmetic = IsArithmetic(code);
    } else if (code == 0xDA) {
      const uint32_t selected = uint32_t(b.Byte(at + 2));
      if (!frame || selected < 1 || selected > 4 || length != 6 + 2 * selected ||
          ++scans > kMaxJpegScansPerComponent * components)
        return QELImageBadData;
      int ids[4];
      for (uint32_t k = 0; k < selected; ++k) ids[k] = b.Byte(at + 3 + 2 * k);
      const bool ac = b.Byte(at + 3 + 2 * selected) > 0;  // the scan's first coefficient
      const uint64_t visited = ScanBlocks(parts, components, ids, selected, width, height);
      uint64_t coded = 0;
      // The entropy-coded bytes run to the next marker other than a restart;
      // 0xFF 0x00 is one coded byte.
      uint64_t p = at + length;
      for (;;) {
        const int c = b.Byte(p);
        if (c < 0) break;
        if (c != 0xFF) {
          ++coded, ++p;
          continue;
        }
        const int next = b.Byte(p + 1);
        if (next == 0x00) {
          ++coded, p += 2;
        } else if (IsRestart(next)) {
          p += 2;
        } else if (next == 0xFF) {
          ++p;
        } else {
          break;
        }
      }
      entropy += coded;
      // A whole Huffman-coded scan holds the least bits its blocks take (a
      // scan cut by the file's end keeps what came).
      const bool whole = b.Byte(p) >= 0;
      if (!arithmetic && whole && (ac ? coded * 8 < visited / 32767 * 15 : coded * 8 < visited))
        scanCostFits = false;
      at = p;
      continue;
    }
    at += length;
  }
  if (!frame || !scans) return QELImageBadData;
  const uint64_t blocks = (uint64_t(width) + 7) / 8 * ((uint64_t(height) + 7) / 8);
  if (arithmetic) return 0;
  const bool small = uint64_t(width) * height * 4 <= kSmallPictureBytes;
  return DataCanFill(width, height, blocks, entropy, 8) && (small || scanCostFits)
             ? 0
             : QELImageBadData;
}

}  // namespace vexa::still
