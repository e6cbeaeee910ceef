// Destination pixel formats, scale modes and the copy flags of the copy to
// pixels.
#pragma once
#include <cstdint>

// Bits 0-3 of the copy flags.
enum VexaPixelFormat : uint32_t {
  kVexaPalette8 = 0,  // 3-3-2 index: red 0-2, green 3-5, blue 6-7
  kVexaBgr24 = 1,     // memory order blue, green, red
  kVexaRgb24 = 2,     // red, green, blue
  kVexaBgr32 = 3,     // blue, green, red, 0
  kVexaRgb32 = 4,     // red, green, blue, 0
  kVexaBgra32 = 5,    // blue, green, red, alpha
  kVexaRgba32 = 6,    // red, green, blue, alpha
  kVexaArgb4444 = 7,  // blue 0-3, green 4-7, red 8-11, alpha 12-15
  kVexaArgb1555 = 8,  // blue 0-4, green 5-9, red 10-14, alpha 15
  kVexaRgb555 = 9,    // blue 0-4, green 5-9, red 10-14
  kVexaRgb565 = 10,   // blue 0-4, green 5-10, red 11-15
  kVexaRgb655 = 11,   // blue 0-4, green 5-9, red 10-15
  kVexaRgb664 = 12,   // blue 0-3, green 4-9, red 10-15
  kVexaYuy2 = 13,     // Y0 U Y1 V
  kVexaUyvy = 14,     // U Y0 V Y1
  kVexaYv12 = 15,     // planar: Y, then V, then U at half pitch and half height
};

// Bits 28-30 of the copy flags.
enum VexaScaleMode : uint32_t {
  kVexaScaleNone = 0,
  kVexaScaleDoubleHeight = 1,            // every row written twice
  kVexaScaleDoubleHeightInterlaced = 2,  // every row once, two pitches apart
  kVexaScaleDoubleWidth = 3,
  kVexaScaleDoubleBoth = 4,
  kVexaScaleDoubleWidthInterlaced = 5,
  kVexaScaleInterlaced = 6,  // every other source row to every other destination row
  kVexaScaleForceNone = 7,   // open flags only; the copy treats it as none
};

// VexaCopyFlags: the pixel format in bits 0-3, the scale mode in bits 28-30.
using VexaCopyFlags = uint32_t;
constexpr uint32_t kVexaCopyFormatMask = 0xF;
constexpr uint32_t kVexaCopyAlphaAsPicture = 0x800;
constexpr uint32_t kVexaCopySwapChroma = 0x10000;
constexpr uint32_t kVexaCopyGrey = 0x20000;
constexpr uint32_t kVexaCopyNeverSkip = 0x80000;
constexpr uint32_t kVexaCopyNoReadAhead = 0x200000;
constexpr uint32_t kVexaCopyNoRects = 0x4000000;  // changed rectangles: the surface needs none
constexpr uint32_t kVexaCopyOneRect = 0x8000000;  // changed rectangles: one bounding box
constexpr uint32_t kVexaCopyScaleMask = 0x70000000;
constexpr uint32_t kVexaCopyEverything = 0x80000000u;

constexpr uint32_t VexaScaleModeOf(uint32_t flags) {
  return (flags >> 28) & 7;
}

// Bytes of one output pixel (YV12: of the luma plane).
constexpr uint32_t VexaPixelFormatBytes(uint32_t format) {
  constexpr uint8_t bytes[16] = {1, 3, 3, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1};
  return bytes[format & 15];
}
