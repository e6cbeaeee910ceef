// Frames into the writer's pictures: the DIB of AVI output, the kit image of
// stills and the Flic writer's rows. Input rows are top first, inputPitch
// pixels apart; 32-bit pixels are B, G, R and an unused byte; palettes are
// 256 x R, G, B.
#pragma once
#include <cstdint>

#include "media/ogfile/ogfile.h"

namespace vexa::ogfile {

// The DIB's header, as BITMAPINFOHEADER lays it out.
struct DibHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t colorsUsed;
  uint32_t colorsImportant;
};
static_assert(sizeof(DibHeader) == 40);

inline uint64_t DibRowBytes(uint32_t bits, uint32_t width) {
  return (uint64_t(bits) * width + 31) / 32 * 4;
}
// Bytes of the header with its colour table (what a format change hands over).
inline uint32_t DibFormatBytes(const OGFile& f) {
  return sizeof(DibHeader) + (f.outputBits == 8 ? 256 * 4 : 0);
}
inline const DibHeader& Dib(const OGFile& f) {
  return *reinterpret_cast<const DibHeader*>(f.dib);
}

// Allocates and fills the DIB of the writer's size and output bits: header,
// colour table (8-bit), bottom-up bits. False when it cannot be allocated.
bool BuildDib(OGFile& f);

// One frame into the DIB (its colour table too, for 8-bit frames). The
// palette is needed for 8-bit input.
void CopyToDib(OGFile& f, const uint8_t* pixels, const uint8_t* palette);
// One frame into the kit image: indices and palette into an 8-bit image,
// palette colours or pixels into a 24-bit one.
void CopyToImage(OGFile& f, const uint8_t* pixels, const uint8_t* palette);
// One 8-bit frame into the Flic writer's rows (flicWidth bytes each, the
// margin right of the frame left 0).
void CopyToFlicRows(Writer& w, const uint8_t* pixels);

}  // namespace vexa::ogfile
