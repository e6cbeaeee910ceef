// State shared by all display surfaces: the platform, the DirectDraw object
// and its primary surface with a count of users, what was read when
// DirectDraw was first opened, the requested display mode, the GDI mode
// change and the last error text. Used from the player's thread only.
#pragma once
#include <cstdint>

#include "decoder/display/platform_ops.h"

struct VexaDisplayShared {
  uint32_t directDrawUsers;
  void* primarySurface;
  uint32_t overlayMask, offscreenMask;
  uint32_t bytesPerPixel;  // of the screen
  uint32_t screenWidth, screenHeight, screenDepth;
  uint32_t colorKey;
  uint32_t modeWidth, modeHeight, modeDepthCode;  // the requested mode
  uint32_t gdiUsers;
  bool gdiChangedMode;
  char errorText[256];
};

VexaDisplayShared& VexaDisplayState();
void VexaDisplaySetError(const char* text);

// Takes a use of DirectDraw, opening it for the first user (with the mode
// change when asked). False when DirectDraw is not available.
bool VexaDirectDrawAcquire(void* window, bool changeMode);
void VexaDirectDrawRelease();

// Takes a use of the GDI display mode (changing it when asked) and reads the
// screen.
void VexaGdiModeAcquire(bool changeMode);
void VexaGdiModeRelease();
