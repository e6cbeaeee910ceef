// The RLA reader: still images in the RLA format and its RPF variant, read
// into 32-bit pixels (red, green, blue, matte), with the auxiliary channels it
// understands (depth, coordinates, normals) laid out as extra panels to the
// right of the colour picture. Internal to the library.
#pragma once
#include <cstdint>

#include "qelutil.h"

struct RlaReader {
  uint32_t rowWidth;  // pixels of an output row: width x panels
  uint32_t height;
  uint32_t mattePresent;
  QELFile* file;
  uint32_t fileSize;
  uint32_t dataStart;  // 740 + 4 x height
  uint32_t dataSize;   // file size - data start
  uint32_t width;
  uint32_t auxBits;   // letter bits of RlaParseChannels
  uint32_t* offsets;  // height entries, relative to the data start, top row first
};

namespace vexa::rla {

constexpr uint32_t kHeaderBytes = 740;
constexpr uint32_t kMaxSide = 4096;
// Most output pixels (row width x height) that one byte of scanline data can
// give: a colour channel's run of two bytes gives 128 pixels, and every row
// has three of them (the auxiliary panels bring more channels than pixels).
constexpr uint32_t kPixelsPerDataByte = 64;
// A picture of at most this many bytes (4 a pixel, panels included) is read
// whatever its data can decode to, as every still kind's is, so that a small
// file cut short keeps the rows it holds.
constexpr uint64_t kSmallPictureBytes = 4u << 20;
// The auxiliary letters in their order in a scanline; a letter's bit is its
// position here.
constexpr char kLetters[] = "ZEOUNRCBIGTVWM";
// Byte-channels each letter stores.
constexpr uint8_t kLetterChannels[14] = {4, 1, 2, 8, 4, 4, 1, 3, 2, 3, 3, 8, 3, 2};
enum LetterBit : uint32_t { kZ = 1u << 0, kU = 1u << 3, kN = 1u << 4 };
// An offset entry whose scanline lies outside the data.
constexpr uint32_t kNoScanline = 0xFFFFFFFF;

// Extra panels for letter bits: 3 with N or with both Z and U, 2 with U, 1
// with Z, else none.
uint32_t RlaExtraPanels(uint32_t letterBits);

// Float to byte with a -> 0 and b -> 255 (a < b or a > b); NaN gives 0.
uint8_t RlaFloatToByte(float x, float a, float b);

}  // namespace vexa::rla

RlaReader* RlaOpen(const char* name);
// Decodes the whole image into height rows of rowWidth pixels, pitch bytes
// apart, top row first. Nothing happens for a null reader or buffer. False
// when the file is damaged or ends early: a scanline outside the data, or a
// channel that reaches past it (the rows keep what could be read).
bool RlaReadImage(RlaReader* reader, void* buffer, int32_t pitch);
void RlaClose(RlaReader* reader);
// The letters of "ZEOUNRCBIGTVWM" found after the first '(' of the text, up
// to a ')' or the end; 0 without a '('.
uint32_t RlaParseChannels(const char* text);
