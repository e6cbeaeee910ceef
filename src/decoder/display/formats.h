// The display surface's tables: style names, surface pixel formats, scale
// masks from the effects capabilities, the overlay colour key, the depth
// codes of a display-mode change and the DIB section's layout.
#pragma once
#include <cstdint>

#include "decoder/display/platform_ops.h"

constexpr uint32_t kVexaFormatUnsupported = 0xFFFFFFFFu;

constexpr uint32_t VexaFourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

// Name text of a style; null for 0 and numbers above 10.
const char* VexaBlitStyleName(uint32_t style);
// The fourcc a YUV style asks for; 0 for the others.
uint32_t VexaBlitStyleFourcc(uint32_t style);

// The VexaPixelFormat of a DirectDraw pixel format, or kVexaFormatUnsupported.
uint32_t VexaSurfacePixelFormat(const VexaSurfaceFormat& format);

struct VexaScaleMasks {
  uint32_t overlay, offscreen;
};
VexaScaleMasks VexaScaleMasksFromCaps(uint32_t effectsCaps);

// 253 on an 8-bit display, else the lowest bit of the red mask plus the
// lowest bit of the blue mask.
uint32_t VexaOverlayColorKey(uint32_t displayBits, const VexaSurfaceFormat& primary);

// The depths a depth code tries, in order; returns how many (at most 3).
uint32_t VexaDepthSequence(uint32_t depthCode, uint32_t depths[3]);

// The DIB section for a video width on a display of bytesPerPixel (2-4).
struct VexaDibLayout {
  uint32_t width;  // rounded so that a row is a multiple of 32 bytes
  uint32_t pitch;  // bytes per row, a multiple of 4
  uint32_t masks[3];
  uint32_t pixelFormat;
};
VexaDibLayout VexaDibLayoutFor(uint32_t videoWidth, uint32_t bytesPerPixel, bool display565);
