// The display surface: the surface through which the player shows decoded
// frames in its window (a DIB section blitted with GDI, the DirectDraw
// primary surface written in place, a DirectDraw YUV overlay, or a DirectDraw
// off-screen surface blitted with scaling).
#pragma once
#include <cstdint>

#include "decoder/convert/changed_rects.h"
#include "decoder/convert/pixel_formats.h"

enum VexaBlitStyle : uint32_t {
  kVexaBlitAutomatic = 0,  // treated as the DIB section
  kVexaBlitPrimary = 1,
  kVexaBlitDibSection = 2,
  kVexaBlitOverlayYv12 = 3,
  kVexaBlitOverlayYuy2 = 4,
  kVexaBlitOverlayUyvy = 5,
  kVexaBlitOffscreenYv12 = 6,
  kVexaBlitOffscreenYuy2 = 7,
  kVexaBlitOffscreenUyvy = 8,
  kVexaBlitOffscreenRgbVideo = 9,
  kVexaBlitOffscreenRgbSystem = 10,
};
constexpr uint32_t kVexaBlitStyleCount = 11;

// The open flags word: the style in bits 0-4, a display-mode change, and the
// scale kinds the caller will ask for.
constexpr uint32_t kVexaDisplayOpenStyleMask = 0x1F;
constexpr uint32_t kVexaDisplayOpenChangeMode = 0x800000;
constexpr uint32_t kVexaDisplayOpenScaleKinds = 0xFF000000u;

// Scale kinds, in the open flags and in a style's scale mask.
constexpr uint32_t kVexaScaleWidthIntStretch = 0x80000000u;
constexpr uint32_t kVexaScaleWidthStretch = 0x40000000;
constexpr uint32_t kVexaScaleWidthIntShrink = 0x20000000;
constexpr uint32_t kVexaScaleWidthShrink = 0x10000000;
constexpr uint32_t kVexaScaleHeightIntStretch = 0x08000000;
constexpr uint32_t kVexaScaleHeightStretch = 0x04000000;
constexpr uint32_t kVexaScaleHeightIntShrink = 0x02000000;
constexpr uint32_t kVexaScaleHeightShrink = 0x01000000;

// The display flags word, passed by the player as copy flags and rectangle
// flags: the pixel format in bits 0-3 and these.
constexpr uint32_t kVexaDisplayShowsItself = kVexaCopyNoRects;  // no rectangles needed
constexpr uint32_t kVexaDisplayScaledWhole = kVexaCopyOneRect;  // one bounding rectangle
constexpr uint32_t kVexaDisplayFullCopy = kVexaCopyEverything;  // next copy writes everything

// The DIB section of style 2, as the GDI binding made it.
struct VexaDibSection {
  void* bitmap;
  uint8_t* bits;
  uint32_t pitch;
  void* header;
  void* memoryDc;
  void* previousBitmap;
};

// One allocation per surface; the player reads the first fields directly.
struct VexaDisplay {
  uint32_t videoWidth, videoHeight;    // size of the frames written
  uint32_t windowWidth, windowHeight;  // outer window size for the destination size
  uint32_t displayFlags;
  uint8_t* lockedPointer;  // where the next copy writes
  int32_t lockedPitch;
  int32_t clientOffsetX, clientOffsetY;  // client area inside the window
  uint32_t screenWidth, screenHeight, screenDepth;
  uint32_t frameWidth, frameHeight;    // window size minus client size
  uint32_t scaleMask;                  // scale kinds the style can show
  uint32_t destWidth, destHeight;      // size the picture is shown at
  void* surface;                       // DirectDraw surface (primary, overlay, off-screen)
  void* clipper;                       // bound to the window (overlay and off-screen)
  int32_t videoScreenX, videoScreenY;  // the picture's top-left on the screen
  int32_t videoClientX, videoClientY;  // and in the client area
  void* window;
  uint32_t iconic;
  uint32_t overlay, offscreen;
  uint32_t overlayShown;
  uint32_t hideCursor, hiddenCount;
  uint8_t* lockedMemory;  // surface memory of the current lock
  uint32_t style;
  uint32_t primary;
  uint32_t usesDirectDraw, changedMode;
  VexaDibSection dib;
  // Bytes the copy may write from the locked pointer (0 while unlocked); the
  // player passes it as the copy's buffer size, so no write leaves the surface.
  uint64_t lockedBytes;
};

VexaDisplay* VexaDisplayOpen(void* window, uint32_t videoWidth, uint32_t videoHeight,
                             uint32_t openFlags);
// Null, or a display of width 0, is ignored.
void VexaDisplayClose(VexaDisplay* display);
// The name text of the display's style; null without display.
const char* VexaDisplayStyleName(const VexaDisplay* display);
// The mode the next open with kVexaDisplayOpenChangeMode switches to. Depth
// codes 8, 16, 24, 32 exact; 1 tries 16, 32, 24; 2 tries 32, 24, 16; 3 tries
// 32, 24.
void VexaSetDisplayMode(uint32_t width, uint32_t height, uint32_t depthCode);
// The display library's last error text (never null).
const char* VexaDisplayGetErrorText();

// 1 when the locked pointer and pitch may be written, else 0.
uint32_t VexaDisplayLock(VexaDisplay* display);
uint32_t VexaDisplayUnlock(VexaDisplay* display);
// Null rectangles: the whole picture; count 0 does nothing.
void VexaDisplayBlitRects(VexaDisplay* display, const VexaChangedRect* rects, uint32_t count);
// 1 when both sizes were accepted; 0 means the screen size.
uint32_t VexaDisplaySetScale(VexaDisplay* display, uint32_t width, uint32_t height);
uint32_t VexaDisplayClear(VexaDisplay* display);
// Adjusts a proposed window position while the window is moved.
void VexaDisplayAlignPosition(const VexaDisplay* display, int32_t* x, int32_t* y);
uint32_t VexaDisplayWindowMoved(VexaDisplay* display, int32_t videoClientX, int32_t videoClientY);
