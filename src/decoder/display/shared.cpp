/*
 * Holds the one shared state record and the platform override, and counts the users of the two
 * shared display services. The first VexaDirectDrawAcquire creates the DirectDraw object, sets the
 * cooperative level, tries the requested mode, makes the primary surface and reads the screen,
 * scale masks and colour key into the record; later calls only add a user. VexaGdiModeAcquire may
 * change the GDI display settings and rereads the screen on each call. Each acquire consumes the
 * mode left by VexaSetDisplayMode, and the matching release frees or restores only when its count
 * falls to zero.
 */
#include "decoder/display/shared.h"

#include <cstring>

#include "decoder/display/formats.h"

namespace {

VexaDisplayShared g_state;
const VexaDisplayPlatform* g_platform = nullptr;

// A mode counts as requested only when width, height and depth code are all nonzero.
bool ModeRequested() {
  const VexaDisplayShared& s = g_state;
  return s.modeWidth && s.modeHeight && s.modeDepthCode;
}

void ClearRequestedMode() {
  g_state.modeWidth = g_state.modeHeight = g_state.modeDepthCode = 0;
}

}  // namespace

VexaDisplayShared& VexaDisplayState() {
  return g_state;
}

void VexaDisplaySetError(const char* text) {
  // Copies at most 255 characters and always terminates; null gives an empty text.
  std::strncpy(g_state.errorText, text ? text : "", sizeof g_state.errorText - 1);
  g_state.errorText[sizeof g_state.errorText - 1] = 0;
}

const char* VexaDisplayGetErrorText() {
  return g_state.errorText;
}

void VexaSetDisplayMode(uint32_t width, uint32_t height, uint32_t depthCode) {
  g_state.modeWidth = width, g_state.modeHeight = height, g_state.modeDepthCode = depthCode;
}

void VexaDisplaySetPlatform(const VexaDisplayPlatform* platform) {
  g_platform = platform;
}

const VexaDisplayPlatform& VexaDisplayCurrentPlatform() {
  return g_platform ? *g_platform : VexaDisplayDefaultPlatform();
}

bool VexaDirectDrawAcquire(void* window, bool changeMode) {
  VexaDisplayShared& s = g_state;
  // Later users only count; their window and changeMode are ignored.
  if (s.directDrawUsers) {
    ++s.directDrawUsers;
    return true;
  }
  const VexaDirectDrawOps* dd = VexaDisplayCurrentPlatform().directDraw;
  if (!dd || !dd->create()) return false;
  // Exclusive full-screen cooperation is asked for only when a mode change will be tried.
  const bool change = changeMode && ModeRequested();
  if (!dd->setCooperativeLevel(window, change)) {
    dd->release();
    return false;
  }
  if (change) {
    uint32_t depths[3];
    // Depths are tried in order; the first that sets and reads back with the same bits ends the
    // loop.
    uint32_t n = VexaDepthSequence(s.modeDepthCode, depths);
    for (uint32_t i = 0; i < n; ++i) {
      if (!dd->setDisplayMode(s.modeWidth, s.modeHeight, depths[i])) continue;
      uint32_t w, h, bits;
      if (dd->displayMode(&w, &h, &bits) && bits == depths[i]) break;
    }
  }
  // The requested mode is consumed even when no depth took.
  ClearRequestedMode();
  void* primary = dd->createSurface(kVexaSurfacePrimary, 0, 0, 0);
  if (!primary) {
    dd->release();
    return false;
  }
  VexaScaleMasks masks = VexaScaleMasksFromCaps(dd->effectsCaps());
  VexaSurfaceFormat format{};
  dd->surfaceFormat(primary, &format);
  uint32_t w = 0, h = 0, bits = 0;
  dd->displayMode(&w, &h, &bits);
  s.primarySurface = primary;
  s.overlayMask = masks.overlay, s.offscreenMask = masks.offscreen;
  // Bytes per pixel come from the primary's format bits: 16 gives 2, 32 gives 4.
  s.bytesPerPixel = format.bits / 8;
  s.screenWidth = w, s.screenHeight = h, s.screenDepth = bits;
  s.colorKey = VexaOverlayColorKey(bits, format);
  s.directDrawUsers = 1;
  return true;
}

void VexaDirectDrawRelease() {
  VexaDisplayShared& s = g_state;
  // Only the last user's release frees the primary and then the object; a release with no users
  // does nothing.
  if (!s.directDrawUsers || --s.directDrawUsers) return;
  const VexaDirectDrawOps* dd = VexaDisplayCurrentPlatform().directDraw;
  dd->releaseSurface(s.primarySurface);
  s.primarySurface = nullptr;
  dd->release();
}

void VexaGdiModeAcquire(bool changeMode) {
  VexaDisplayShared& s = g_state;
  const VexaGdiOps* gdi = VexaDisplayCurrentPlatform().gdi;
  if (gdi && changeMode && ModeRequested()) {
    uint32_t depths[3];
    uint32_t n = VexaDepthSequence(s.modeDepthCode, depths);
    bool exact = false;
    for (uint32_t i = 0; i < n && !exact; ++i) {
      if (!gdi->changeDisplaySettings(s.modeWidth, s.modeHeight, depths[i])) continue;
      uint32_t w, h, bits;
      gdi->screen(&w, &h, &bits);
      if (bits == depths[i]) {
        exact = true;
      } else {
        // A change that lands on other bits is undone before the next depth is tried.
        gdi->restoreDisplaySettings();
      }
    }
    // When no depth matched, a change with bits 0 sets the size alone; either success marks the
    // mode as changed.
    if (exact || gdi->changeDisplaySettings(s.modeWidth, s.modeHeight, 0)) s.gdiChangedMode = true;
  }
  ClearRequestedMode();
  uint32_t w = 0, h = 0, bits = 0;
  if (gdi) gdi->screen(&w, &h, &bits);
  s.screenWidth = w, s.screenHeight = h, s.screenDepth = bits;
  // Rounds up: 15 bits gives 2 bytes.
  s.bytesPerPixel = (bits + 7) / 8;
  ++s.gdiUsers;
}

void VexaGdiModeRelease() {
  VexaDisplayShared& s = g_state;
  if (!s.gdiUsers || --s.gdiUsers) return;
  // The settings are restored only by the last user, and only when a change was made.
  if (s.gdiChangedMode) {
    const VexaGdiOps* gdi = VexaDisplayCurrentPlatform().gdi;
    if (gdi) gdi->restoreDisplaySettings();
    s.gdiChangedMode = false;
  }
}
