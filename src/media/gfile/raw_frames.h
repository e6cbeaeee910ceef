// Raw frame files ("FRMZ"): a 20-byte header, then per frame palette records
// (tag 0 + 768 bytes of red, green, blue) and one pixel record (tag 1 +
// width x height bytes of 8-bit indices, rows packed); any other tag ends the
// frame with the pixels unchanged.
#pragma once
#include <cstdint>

#include "qelutil.h"

namespace vexa::media {

constexpr uint32_t kRawFrameHeaderBytes = 20;
// Sides above this are refused (the still-image limit of the graphics input).
constexpr uint32_t kRawFrameMaxSide = 8192;

struct RawFrameHeader {
  uint32_t frames;
  uint32_t width;
  uint32_t height;
  int32_t period;  // above 0: units of 10 microseconds; else milliseconds
};

// Reads and checks the header at the file's position: the magic, sides from
// 1 to kRawFrameMaxSide and a period other than 0.
bool RawFrameReadHeader(QELFile* file, RawFrameHeader* header);

// The frame rate of a raw file's period (not reduced); false for 0.
bool RawFrameRate(int32_t period, uint32_t* numerator, uint32_t* denominator);

enum class RawFrameResult { kFrame, kEnded };

// Reads the records of one frame: palettes go to palette (768 bytes; *paletteRead
// set when one came), the pixel record's rows to pixels at pitch (at least
// the width). kEnded when the file ended before the frame did; what was read
// of it stays.
RawFrameResult RawFrameReadNext(QELFile* file, const RawFrameHeader& header, uint8_t* pixels,
                                uint32_t pitch, uint8_t* palette, bool* paletteRead);

}  // namespace vexa::media
