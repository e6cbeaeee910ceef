// Sizes and positions of the display surface: scale kinds, the blit
// rectangles scaled to the destination size, the overlay's clipping to the
// screen, and the window position alignment.
#pragma once
#include <cstdint>

#include "decoder/display/platform_ops.h"

// The scale-kind bits of showing video pixels at size pixels on one axis
// (width bits; shift right by 4 for the height). 0xFFFFFFFF for size 0,
// which no mask allows.
uint32_t VexaScaleKind(uint32_t video, uint32_t size);

// A source rectangle of the video placed at (x, y) and scaled by destination
// / video size on each axis (unsigned 64-bit).
VexaRect VexaScaleRect(const VexaRect& source, int32_t x, int32_t y, uint32_t videoWidth,
                       uint32_t videoHeight, uint32_t destWidth, uint32_t destHeight);

// Clips a changed rectangle to the video; false when nothing is left.
bool VexaClipToVideo(const VexaChangedRect& rect, uint32_t videoWidth, uint32_t videoHeight,
                     VexaRect* clipped);

// The overlay's destination (the picture on the screen at the destination
// size) clipped to the screen, and the source (the whole video) cut by the
// same share. False when nothing is left to show.
bool VexaClipOverlay(int32_t screenX, int32_t screenY, uint32_t destWidth, uint32_t destHeight,
                     uint32_t videoWidth, uint32_t videoHeight, uint32_t screenWidth,
                     uint32_t screenHeight, VexaRect* source, VexaRect* destination);

// A proposed screen x of the picture, aligned for the screen's bytes per
// pixel (multiples of 2 at 4 bytes, 8 at 3, else 4); the primary surface
// keeps it within 0 .. screen width - video width, rounding down where
// rounding up would leave that range.
int32_t VexaAlignScreenX(int32_t screenX, bool primary, uint32_t screenWidth, uint32_t videoWidth,
                         uint32_t bytesPerPixel);
// A proposed screen y; the primary keeps it within 0 .. screen height - video height.
int32_t VexaAlignScreenY(int32_t screenY, bool primary, uint32_t screenHeight,
                         uint32_t videoHeight);

// True when the picture at (x, y) lies wholly inside a surface of that size.
bool VexaPictureInside(int32_t x, int32_t y, uint32_t videoWidth, uint32_t videoHeight,
                       uint32_t surfaceWidth, uint32_t surfaceHeight);
