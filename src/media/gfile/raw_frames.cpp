/*
 * Reads raw frame files: the header once, then one frame's records per call into the caller's
 * pixel and palette buffers, and turns the header's period into a frame rate.
 */
#include "media/gfile/raw_frames.h"

#include <cstring>

namespace vexa::media {
namespace {

// Four bytes, first byte lowest; *v is untouched on a short read.
bool Read32(QELFile* f, uint32_t* v) {
  uint8_t b[4];
  if (QELFileGet(f, b, 4) != 4) return false;
  *v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}

}  // namespace

bool RawFrameReadHeader(QELFile* f, RawFrameHeader* h) {
  uint8_t magic[4];
  uint32_t period;
  if (!f || QELFileGet(f, magic, 4) != 4 || std::memcmp(magic, "FRMZ", 4) != 0) return false;
  if (!Read32(f, &h->frames) || !Read32(f, &h->width) || !Read32(f, &h->height) ||
      !Read32(f, &period))
    return false;
  h->period = static_cast<int32_t>(period);
  // The frame count is not checked, and the header fields are written even when false is returned.
  return h->width >= 1 && h->width <= kRawFrameMaxSide && h->height >= 1 &&
         h->height <= kRawFrameMaxSide && h->period != 0;
}

// A period of 4000 gives 100000 / 4000 = 25 frames a second, and -40 gives 1000 / 40; 0u minus the
// period keeps the magnitude even of the most negative value.
bool RawFrameRate(int32_t period, uint32_t* n, uint32_t* d) {
  if (period == 0) return false;
  if (period > 0) {
    *n = 100000;
    *d = static_cast<uint32_t>(period);
  } else {
    *n = 1000;
    *d = 0u - static_cast<uint32_t>(period);
  }
  return true;
}

RawFrameResult RawFrameReadNext(QELFile* f, const RawFrameHeader& h, uint8_t* pixels,
                                uint32_t pitch, uint8_t* palette, bool* paletteRead) {
  for (;;) {
    uint32_t tag;
    if (!Read32(f, &tag)) return RawFrameResult::kEnded;
    if (tag == 0) {
      uint8_t entries[768];
      if (QELFileGet(f, entries, sizeof entries) != sizeof entries) return RawFrameResult::kEnded;
      // Copied only after all 768 bytes came, so a short palette record changes nothing.
      std::memcpy(palette, entries, sizeof entries);
      *paletteRead = true;
      continue;
    }
    if (tag != 1) return RawFrameResult::kFrame;
    // A pixel record cut short is no frame: the frame buffer keeps the last one.
    const uint64_t at = QELFileGetPos(f), size = QELFileSize(f);
    // Checking the remaining size first keeps a short record from overwriting any rows; the at >
    // size test guards the subtraction.
    if (at > size || size - at < uint64_t{h.width} * h.height) return RawFrameResult::kEnded;
    for (uint32_t y = 0; y < h.height; ++y)
      if (QELFileGet(f, pixels + static_cast<size_t>(y) * pitch, h.width) != h.width)
        return RawFrameResult::kEnded;
    return RawFrameResult::kFrame;
  }
}

}  // namespace vexa::media
