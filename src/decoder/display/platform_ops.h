// The calls the display surface makes into DirectDraw, GDI and the window
// manager, as operation tables. The Win32 bindings fill them
// (display_ddraw.cpp, display_dib.cpp, display_window.cpp); tests fill them
// with fakes. A null table means the service is not there.
#pragma once
#include <cstdint>

#include "decoder/display/display.h"

struct VexaRect {
  int32_t left, top, right, bottom;
};

// A DirectDraw pixel format, as far as the display reads it.
struct VexaSurfaceFormat {
  uint32_t fourcc;                   // 0 for RGB formats
  uint32_t bits;                     // bits per pixel of RGB formats
  uint32_t red, green, blue, alpha;  // masks; alpha 0 when the format has none
};

enum VexaLockResult : uint32_t {
  kVexaLockOk = 0,
  kVexaLockLost = 1,    // the surface memory was lost: restore, then lock again
  kVexaLockCannot = 2,  // the surface can never be locked
  kVexaLockFailed = 3,
};

struct VexaSurfaceLock {
  uint8_t* memory;
  int32_t pitch;
  uint32_t width, height;  // of the surface: nothing outside may be written
};

enum VexaSurfaceKind : uint32_t {
  kVexaSurfacePrimary = 0,
  kVexaSurfaceOverlay = 1,         // in video memory, with a fourcc
  kVexaSurfaceOffscreenVideo = 2,  // plain off-screen, with a fourcc or the display's format
  kVexaSurfaceOffscreenSystem = 3,
};

// DirectDraw-style effects capabilities, as bits of the caps' effects word.
constexpr uint32_t kVexaFxOverlayStretchX = 0x800000, kVexaFxOverlayStretchXInt = 0x1000000;
constexpr uint32_t kVexaFxOverlayShrinkX = 0x80000, kVexaFxOverlayShrinkXInt = 0x100000;
constexpr uint32_t kVexaFxOverlayStretchY = 0x2000000, kVexaFxOverlayStretchYInt = 0x4000000;
constexpr uint32_t kVexaFxOverlayShrinkY = 0x200000, kVexaFxOverlayShrinkYInt = 0x400000;
constexpr uint32_t kVexaFxBlitStretchX = 0x4000, kVexaFxBlitStretchXInt = 0x8000;
constexpr uint32_t kVexaFxBlitShrinkX = 0x400, kVexaFxBlitShrinkXInt = 0x800;
constexpr uint32_t kVexaFxBlitStretchY = 0x10000, kVexaFxBlitStretchYInt = 0x20000;
constexpr uint32_t kVexaFxBlitShrinkY = 0x1000, kVexaFxBlitShrinkYInt = 0x2000;

struct VexaDirectDrawOps {
  // Loads the library (once per process; a failed load is remembered) and
  // creates the DirectDraw object.
  bool (*create)();
  void (*release)();  // the object
  bool (*setCooperativeLevel)(void* window, bool exclusiveFullScreen);
  bool (*setDisplayMode)(uint32_t width, uint32_t height, uint32_t bits);
  // The current display mode.
  bool (*displayMode)(uint32_t* width, uint32_t* height, uint32_t* bits);
  uint32_t (*effectsCaps)();
  void* (*createSurface)(VexaSurfaceKind kind, uint32_t width, uint32_t height, uint32_t fourcc);
  void (*releaseSurface)(void* surface);
  bool (*surfaceFormat)(void* surface, VexaSurfaceFormat* format);
  VexaLockResult (*lock)(void* surface, VexaSurfaceLock* lock);  // waits
  void (*unlock)(void* surface);
  bool (*restore)(void* surface);
  // Blits (waiting) from a rectangle of source to one of destination, scaled.
  bool (*blit)(void* destination, const VexaRect& to, void* source, const VexaRect& from);
  bool (*colorFill)(void* destination, const VexaRect& to, uint32_t color);
  // Shows the overlay's source rectangle at the destination rectangle of the
  // primary surface with the colour key as destination key; show false hides.
  bool (*updateOverlay)(void* overlay, const VexaRect* from, void* primary, const VexaRect* to,
                        uint32_t colorKey, bool show);
  void* (*createClipper)();
  void (*releaseClipper)(void* clipper);
  bool (*clipperWindow)(void* clipper, void* window);
  void (*setClipper)(void* surface, void* clipper);  // null takes it off
};

struct VexaGdiOps {
  // A full-screen display-settings change; bits 0 changes the size alone.
  bool (*changeDisplaySettings)(uint32_t width, uint32_t height, uint32_t bits);
  void (*restoreDisplaySettings)();
  void (*screen)(uint32_t* width, uint32_t* height, uint32_t* bits);
  // True when a 1x1 bitmap compatible with the display is 565.
  bool (*display565)();
  // A top-down DIB section selected into a memory DC compatible with the
  // window's: width x height pixels of bytesPerPixel, with bit-field masks
  // (red, green, blue) unless 3 bytes per pixel.
  bool (*createDib)(void* window, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                    const uint32_t masks[3], VexaDibSection* dib);
  void (*releaseDib)(VexaDibSection* dib);
  // Stretch-blits (colour on colour) from the memory DC to the window's DC.
  void (*stretchBlt)(void* window, const VexaDibSection& dib, const VexaRect& to,
                     const VexaRect& from);
};

struct VexaWindowOps {
  void (*windowRect)(void* window, VexaRect* rect);
  void (*clientOrigin)(void* window, int32_t* x, int32_t* y);  // on the screen
  void (*clientSize)(void* window, uint32_t* width, uint32_t* height);
  bool (*iconic)(void* window);
  bool (*visible)(void* window);
  // The cursor's rectangle on the screen; false without a mouse.
  bool (*cursorRect)(VexaRect* rect);
  // One step of the system's show or hide counter; returns the new count.
  int32_t (*showCursor)(bool show);
  // The software-cursor test with the window class's cursor: 1 when the
  // cursor must be hidden while the primary surface is written.
  uint32_t (*softwareCursor)(void* window, const VexaDirectDrawOps& dd, void* primary);
};

struct VexaDisplayPlatform {
  const VexaDirectDrawOps* directDraw;
  const VexaGdiOps* gdi;
  const VexaWindowOps* window;
};

// The Win32 bindings (Windows builds only).
const VexaDirectDrawOps* VexaDirectDrawBinding();
const VexaGdiOps* VexaGdiBinding();
const VexaWindowOps* VexaWindowBinding();

// The platform of the build (the Win32 bindings, or none natively).
const VexaDisplayPlatform& VexaDisplayDefaultPlatform();
// Replaces the platform (tests); null goes back to the default. Only while
// no surface is open.
void VexaDisplaySetPlatform(const VexaDisplayPlatform* platform);
const VexaDisplayPlatform& VexaDisplayCurrentPlatform();
