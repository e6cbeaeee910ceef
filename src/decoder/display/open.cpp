// Opening and closing a display surface: the DIB section, or one DirectDraw
// style, with the shared DirectDraw use or GDI mode change it holds.
#include <cstring>

#include "common/memory.h"
#include "decoder/display/clear.h"
#include "decoder/display/formats.h"
#include "decoder/display/shared.h"

namespace {

// Texts left by VexaDisplaySetError when an open fails; TryDirectDrawStyle may pick kNoVideoMode
// itself, and VexaDisplayOpen chooses the rest.
constexpr const char* kNoDirectDraw = "DirectDraw is not available";
constexpr const char* kNoColorMode = "256 color mode not supported.";
constexpr const char* kNoDib = "Unable to create DIBSection.";
constexpr const char* kNoVideoMode = "Video mode not supported.";
constexpr const char* kNoStyle = "No capable blitting style available.";
constexpr const char* kNoMemory = "Out of memory.";

// What an open has taken so far, undone on failure.
struct Taken {
  // Each flag stands for one use taken through VexaDirectDrawAcquire or VexaGdiModeAcquire, which
  // Undo gives back once.
  bool directDraw = false, gdiMode = false;
  void* surface = nullptr;  // a surface of its own (not the shared primary)
  void* clipper = nullptr;
  VexaDibSection dib{};
  bool hasDib = false;

  // Clipper and own surface go before the DirectDraw use is dropped, because the last release
  // frees the DirectDraw object they belong to; the DIB goes before any GDI mode restore.
  void Undo() {
    const VexaDisplayPlatform& p = VexaDisplayCurrentPlatform();
    if (clipper) p.directDraw->releaseClipper(clipper);
    if (surface) p.directDraw->releaseSurface(surface);
    if (hasDib) p.gdi->releaseDib(&dib);
    if (directDraw) VexaDirectDrawRelease();
    if (gdiMode) VexaGdiModeRelease();
  }
};

// The style's surface, before the record exists.
struct Made {
  // surface may be the shared primary (primary true), which this display never releases itself.
  void* surface = nullptr;
  uint32_t displayFlags = 0, scaleMask = 0;
  bool overlay = false, offscreen = false, primary = false;
  uint32_t hideCursor = 0;
};

// Locks a fresh surface and writes black over it.
void ClearSurface(const VexaDirectDrawOps& dd, void* surface, uint32_t format, uint32_t width,
                  uint32_t height) {
  VexaSurfaceLock l{};
  // A lost, failed or unlockable surface stays uncleared and the open still goes on.
  if (dd.lock(surface, &l) != kVexaLockOk) return;
  // Writes only when the locked surface is at least the video size with a positive pitch, so the
  // clear stays inside it.
  if (l.memory && l.width >= width && l.height >= height && l.pitch > 0)
    VexaClearPixels(l.memory, l.pitch, width, height, format, VexaDisplayState().bytesPerPixel);
  dd.unlock(surface);
}

// Tries one DirectDraw style; leaves an error text of its own where it has one.
bool TryDirectDrawStyle(uint32_t style, void* window, uint32_t width, uint32_t height,
                        uint32_t scaleKinds, Made* m, const char** error) {
  const VexaDisplayPlatform& p = VexaDisplayCurrentPlatform();
  const VexaDirectDrawOps& dd = *p.directDraw;
  const VexaDisplayShared& s = VexaDisplayState();
  // The style checks rely on the overlay styles and the off-screen styles each being a contiguous
  // range of the enum.
  const bool isOverlay = style >= kVexaBlitOverlayYv12 && style <= kVexaBlitOverlayUyvy;
  const bool isOffscreen = style >= kVexaBlitOffscreenYv12 && style <= kVexaBlitOffscreenRgbSystem;
  // The primary gets mask 0, so any requested scale kind rejects it below.
  uint32_t mask = isOverlay ? s.overlayMask : isOffscreen ? s.offscreenMask : 0;
  if (style != kVexaBlitPrimary && !isOverlay && !isOffscreen) return false;
  // Every requested scale-kind bit must be in the surface's capability mask: asking for 0x3 where
  // the mask has only 0x1 fails.
  if ((mask & scaleKinds) != scaleKinds) return false;

  VexaSurfaceFormat f{};
  if (style == kVexaBlitPrimary) {
    VexaSurfaceLock l{};
    // The lock only probes whether the primary can be written; only kVexaLockCannot rejects it,
    // and only a successful lock is undone.
    VexaLockResult r = dd.lock(s.primarySurface, &l);
    if (r == kVexaLockCannot) return false;
    if (r == kVexaLockOk) dd.unlock(s.primarySurface);
    if (!dd.surfaceFormat(s.primarySurface, &f)) return false;
    uint32_t format = VexaSurfacePixelFormat(f);
    if (format == kVexaFormatUnsupported) *error = kNoVideoMode;
    // An 8-bit palette screen fails without a text of its own, so VexaDisplayOpen reports
    // kNoColorMode from the screen depth.
    if (format == kVexaFormatUnsupported || format == kVexaPalette8) return false;
    m->surface = s.primarySurface;
    m->primary = true;
    m->displayFlags = format | kVexaDisplayShowsItself;
    m->scaleMask = 0;
    // The cursor test runs only when window operations exist.
    m->hideCursor =
        p.window && p.window->softwareCursor ? p.window->softwareCursor(window, dd, m->surface) : 0;
    return true;
  }

  VexaSurfaceKind kind = isOverlay                              ? kVexaSurfaceOverlay
                         : style == kVexaBlitOffscreenRgbSystem ? kVexaSurfaceOffscreenSystem
                                                                : kVexaSurfaceOffscreenVideo;
  void* surface = dd.createSurface(kind, width, height, VexaBlitStyleFourcc(style));
  if (!surface) return false;
  uint32_t format =
      dd.surfaceFormat(surface, &f) ? VexaSurfacePixelFormat(f) : kVexaFormatUnsupported;
  // RGB styles are those at or after kVexaBlitOffscreenRgbVideo; they reject palette formats,
  // while the YUV styles need a format at or past kVexaYuy2.
  const bool rgb = style >= kVexaBlitOffscreenRgbVideo;
  if (format == kVexaFormatUnsupported || (rgb && format == kVexaPalette8) ||
      (!rgb && format < kVexaYuy2)) {
    if (format == kVexaFormatUnsupported) *error = kNoVideoMode;
    dd.releaseSurface(surface);
    return false;
  }
  ClearSurface(dd, surface, format, width, height);
  m->surface = surface;
  m->overlay = isOverlay, m->offscreen = isOffscreen;
  // An overlay shows itself; an off-screen surface is marked as scaled whole only when scale kinds
  // were asked for.
  m->displayFlags = format | (isOverlay    ? kVexaDisplayShowsItself
                              : scaleKinds ? kVexaDisplayScaledWhole
                                           : 0);
  m->scaleMask = mask;
  return true;
}

// Client offset is the client origin minus the window's top-left, and the frame is the window size
// less the client size: a window 100,50 to 740,530 with client at 108,80 sized 624x442 gives
// offset 8,30 and frame 16x38.
void MeasureWindow(VexaDisplay* d) {
  const VexaWindowOps* w = VexaDisplayCurrentPlatform().window;
  if (!w) return;
  VexaRect r{};
  int32_t cx = 0, cy = 0;
  uint32_t cw = 0, ch = 0;
  w->windowRect(d->window, &r);
  w->clientOrigin(d->window, &cx, &cy);
  w->clientSize(d->window, &cw, &ch);
  d->clientOffsetX = cx - r.left, d->clientOffsetY = cy - r.top;
  d->frameWidth = uint32_t(r.right - r.left) - cw;
  d->frameHeight = uint32_t(r.bottom - r.top) - ch;
}

}  // namespace

VexaDisplay* VexaDisplayOpen(void* window, uint32_t width, uint32_t height, uint32_t openFlags) {
  // Cleared first so a successful open leaves an empty error text.
  VexaDisplaySetError("");
  if (width == 0 || height == 0) return nullptr;
  const VexaDisplayPlatform& p = VexaDisplayCurrentPlatform();
  VexaDisplayShared& s = VexaDisplayState();
  const uint32_t style = openFlags & kVexaDisplayOpenStyleMask;
  const uint32_t scaleKinds = openFlags & kVexaDisplayOpenScaleKinds;
  const bool changeMode = (openFlags & kVexaDisplayOpenChangeMode) != 0;
  Taken t;
  Made m;

  if (style == kVexaBlitAutomatic || style == kVexaBlitDibSection) {
    // With DirectDraw already open for another surface this only adds a user, so the shared screen
    // values stay those DirectDraw read; otherwise GDI reads them.
    if (s.directDrawUsers) {
      t.directDraw = VexaDirectDrawAcquire(window, changeMode);
    } else {
      VexaGdiModeAcquire(changeMode);
      t.gdiMode = true;
    }
    const uint32_t bpp = s.bytesPerPixel;
    // A DIB needs 2 to 4 bytes per pixel; fewer means a palette screen.
    if (bpp < 2 || bpp > 4 || !p.gdi) {
      VexaDisplaySetError(bpp < 2 ? kNoColorMode : kNoDib);
      t.Undo();
      return nullptr;
    }
    // 565 masks are asked for only at 2 bytes per pixel when the display reports 565.
    VexaDibLayout layout = VexaDibLayoutFor(width, bpp, bpp == 2 && p.gdi->display565());
    if (!p.gdi->createDib(window, layout.width, height, bpp, layout.masks, &t.dib)) {
      VexaDisplaySetError(kNoDib);
      t.Undo();
      return nullptr;
    }
    t.hasDib = true;
    // The pitch is set from the layout after creation, replacing what createDib left.
    t.dib.pitch = layout.pitch;
    m.displayFlags = layout.pixelFormat | (scaleKinds ? kVexaDisplayScaledWhole : 0);
    m.scaleMask = 0xFF000000u;
  } else {
    // Nothing is taken yet, so failure needs no Undo.
    if (!VexaDirectDrawAcquire(window, changeMode)) {
      VexaDisplaySetError(kNoDirectDraw);
      return nullptr;
    }
    t.directDraw = true;
    const char* error = nullptr;
    if (!TryDirectDrawStyle(style, window, width, height, scaleKinds, &m, &error)) {
      // A style's own text wins; otherwise a 1 to 8 bit screen means a palette mode, else no style
      // fits.
      VexaDisplaySetError(error                                      ? error
                          : s.screenDepth >= 1 && s.screenDepth <= 8 ? kNoColorMode
                                                                     : kNoStyle);
      t.Undo();
      return nullptr;
    }
    // The shared primary is kept out of Taken so Undo never releases it.
    if (!m.primary) t.surface = m.surface;
    // Only overlay and off-screen surfaces get a clipper, bound to the window once the record
    // exists.
    if (m.overlay || m.offscreen) {
      t.clipper = p.directDraw->createClipper();
      if (!t.clipper) {
        VexaDisplaySetError(kNoStyle);
        t.Undo();
        return nullptr;
      }
    }
  }

  auto* d = static_cast<VexaDisplay*>(utilmalloc(sizeof(VexaDisplay)));
  if (!d) {
    VexaDisplaySetError(kNoMemory);
    t.Undo();
    return nullptr;
  }
  // Zeroing leaves every field not set below at 0.
  std::memset(d, 0, sizeof *d);
  d->videoWidth = width, d->videoHeight = height;
  d->displayFlags = m.displayFlags;
  d->screenWidth = s.screenWidth, d->screenHeight = s.screenHeight, d->screenDepth = s.screenDepth;
  d->scaleMask = m.scaleMask;
  d->surface = m.surface;
  d->clipper = t.clipper;
  d->window = window;
  d->overlay = m.overlay, d->offscreen = m.offscreen;
  d->hideCursor = m.hideCursor;
  d->style = style;
  d->primary = m.primary;
  // changedMode records the GDI use so VexaDisplayClose gives it back.
  d->usesDirectDraw = t.directDraw, d->changedMode = t.gdiMode;
  d->dib = t.dib;
  // The window's frame and client offsets are measured before the position and scale calculations
  // that follow use them.
  MeasureWindow(d);
  VexaDisplayWindowMoved(d, 0, 0);
  VexaDisplaySetScale(d, width, height);
  if (d->clipper) p.directDraw->clipperWindow(d->clipper, window);
  return d;
}

void VexaDisplayClose(VexaDisplay* d) {
  // A record with videoWidth 0 is treated as already closed; an open never stores width 0.
  if (!d || d->videoWidth == 0) return;
  const VexaDisplayPlatform& p = VexaDisplayCurrentPlatform();
  // The overlay is hidden on the primary before its surface is released.
  if (d->overlay && d->surface)
    p.directDraw->updateOverlay(d->surface, nullptr, VexaDisplayState().primarySurface, nullptr, 0,
                                false);
  // The primary surface is shared and is left for VexaDirectDrawRelease.
  if ((d->overlay || d->offscreen) && d->surface) p.directDraw->releaseSurface(d->surface);
  if (d->clipper) p.directDraw->releaseClipper(d->clipper);
  if (d->dib.bitmap) p.gdi->releaseDib(&d->dib);
  // The shared uses go last, after every object made from them.
  if (d->usesDirectDraw) VexaDirectDrawRelease();
  if (d->changedMode) VexaGdiModeRelease();
  std::memset(d, 0, sizeof *d);
  utilfree(d);
}

const char* VexaDisplayStyleName(const VexaDisplay* d) {
  if (!d) return nullptr;
  // An automatic open takes the DIB-section path, so it reports that name.
  return VexaBlitStyleName(d->style == kVexaBlitAutomatic ? kVexaBlitDibSection : d->style);
}
