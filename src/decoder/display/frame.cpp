// The per-frame operations of a display surface: lock and unlock, blitting
// the changed rectangles, the destination size, clearing, and the picture's
// position when the window moves.
#include "decoder/display/clear.h"
#include "decoder/display/geometry.h"
#include "decoder/display/shared.h"

namespace {

// Hides the cursor while it overlaps the picture's screen rectangle; returns
// the number of hide steps taken.
uint32_t HideCursorOver(const VexaDisplay* d) {
  const VexaWindowOps* w = VexaDisplayCurrentPlatform().window;
  VexaRect c;
  if (!w || !w->cursorRect || !w->cursorRect(&c)) return 0;
  // The overlap test uses the picture's own size rather than the destination size, with 64-bit
  // ends so no sum overflows.
  int64_t l = d->videoScreenX, t = d->videoScreenY;
  int64_t r = l + d->videoWidth, b = t + d->videoHeight;
  if (c.right <= l || c.left >= r || c.bottom <= t || c.top >= b) return 0;
  uint32_t steps = 0;
  int32_t shown;
  // Hides until ShowCursor's count goes negative, at most 64 times; ShowCursorAgain undoes the
  // returned number of steps.
  do {
    shown = w->showCursor(false);
    ++steps;
  } while (shown >= 0 && steps < 64);
  return steps;
}

void ShowCursorAgain(VexaDisplay* d) {
  const VexaWindowOps* w = VexaDisplayCurrentPlatform().window;
  // One show for each recorded hide, leaving hiddenCount at 0 so a second call does nothing.
  for (; d->hiddenCount; --d->hiddenCount) w->showCursor(true);
}

// Shows the overlay at the picture's place (clipped to the screen), or hides it.
void UpdateOverlay(VexaDisplay* d) {
  // Only DirectDraw overlay displays have an overlay to place.
  if (!d->overlay || !d->surface) return;
  const VexaDisplayPlatform& p = VexaDisplayCurrentPlatform();
  void* primary = VexaDisplayState().primarySurface;
  VexaRect from, to;
  // A hidden window, or a picture wholly off the screen, hides the overlay; otherwise the clipped
  // part is shown, keyed to the shared colour key.
  if (p.window && p.window->visible(d->window) &&
      VexaClipOverlay(d->videoScreenX, d->videoScreenY, d->destWidth, d->destHeight, d->videoWidth,
                      d->videoHeight, d->screenWidth, d->screenHeight, &from, &to)) {
    // overlayShown is set by VexaDisplayUnlock, so the overlay stays hidden until a frame has been
    // written.
    p.directDraw->updateOverlay(d->surface, &from, primary, &to, VexaDisplayState().colorKey,
                                d->overlayShown != 0);
  } else {
    p.directDraw->updateOverlay(d->surface, nullptr, primary, nullptr, 0, false);
  }
}

}  // namespace

// On success returns 1 and sets lockedPointer, lockedPitch and lockedBytes so the caller can write
// one frame; VexaDisplayUnlock clears them afterwards.
uint32_t VexaDisplayLock(VexaDisplay* d) {
  if (!d) return 0;
  if (d->surface) {
    // Minimised windows are not drawn to; VexaDisplayWindowMoved keeps iconic current.
    if (d->iconic) return 0;
    const VexaDirectDrawOps& dd = *VexaDisplayCurrentPlatform().directDraw;
    // The cursor is hidden before the lock, and each failure path below shows it again.
    if (d->hideCursor) d->hiddenCount = HideCursorOver(d);
    VexaSurfaceLock l{};
    VexaLockResult r = dd.lock(d->surface, &l);
    // Any failed first try marks the frame for a full copy.
    if (r != kVexaLockOk) d->displayFlags |= kVexaDisplayFullCopy;
    // A lost surface is restored and locked once more; if that fails too, the lock gives up.
    if (r == kVexaLockLost && dd.restore(d->surface)) r = dd.lock(d->surface, &l);
    // Nothing is written while lost, nor outside the surface: a picture that
    // is not wholly on the primary surface is not written at all.
    const uint32_t bpp = VexaDisplayState().bytesPerPixel;
    if (r == kVexaLockOk &&
        (!l.memory || l.pitch <= 0 ||
         (d->primary ? !VexaPictureInside(d->videoScreenX, d->videoScreenY, d->videoWidth,
                                          d->videoHeight, l.width, l.height)
                     : l.width < d->videoWidth || l.height < d->videoHeight))) {
      dd.unlock(d->surface);
      d->displayFlags |= kVexaDisplayFullCopy;
      r = kVexaLockFailed;
    }
    if (r != kVexaLockOk) {
      ShowCursorAgain(d);
      return 0;
    }
    const uint64_t surfaceBytes =
        VexaSurfaceBytes(d->displayFlags & 15, uint32_t(l.pitch), l.height);
    uint64_t offset = 0;
    // On the primary the picture starts at its screen position: e.g. x 100, y 50, 2 bytes per
    // pixel and pitch 2048 give 200 + 102400 = 102600.
    if (d->primary)
      offset = uint64_t(d->videoScreenX) * bpp + uint64_t(d->videoScreenY) * uint64_t(l.pitch);
    d->lockedMemory = l.memory;
    d->lockedPointer = l.memory + offset;
    d->lockedPitch = l.pitch;
    // Counts from the picture's start to the end of the extent VexaSurfaceBytes gives for the low
    // four flag bits.
    d->lockedBytes = surfaceBytes - offset;
  } else if (d->dib.bits) {
    d->lockedPointer = d->dib.bits;
    d->lockedPitch = int32_t(d->dib.pitch);
    d->lockedBytes = uint64_t(d->dib.pitch) * d->videoHeight;
  } else {
    return 0;
  }
  return 1;
}

uint32_t VexaDisplayUnlock(VexaDisplay* d) {
  if (!d) return 0;
  if (d->surface) {
    // DirectDraw is asked to unlock only when a lock succeeded; the cursor is shown again either
    // way.
    if (d->lockedMemory) VexaDisplayCurrentPlatform().directDraw->unlock(d->surface);
    ShowCursorAgain(d);
    d->lockedMemory = nullptr;
    if (d->overlay) {
      // Once a frame has been written the overlay may show, and its place is refreshed.
      d->overlayShown = 1;
      UpdateOverlay(d);
    }
  }
  d->lockedPointer = nullptr;
  d->lockedPitch = 0;
  d->lockedBytes = 0;
  // A full-copy request lasts until the next unlock.
  d->displayFlags &= ~kVexaDisplayFullCopy;
  return 1;
}

void VexaDisplayBlitRects(VexaDisplay* d, const VexaChangedRect* rects, uint32_t count) {
  // A primary-surface picture is already on screen, so there is nothing to blit. A non-null list
  // with count 0 changes nothing, while a null list stands for the whole picture.
  if (!d || d->videoWidth == 0 || d->primary || (rects && count == 0)) return;
  const VexaDisplayPlatform& p = VexaDisplayCurrentPlatform();
  const VexaChangedRect whole{0, 0, int32_t(d->videoWidth), int32_t(d->videoHeight)};
  if (!rects) rects = &whole, count = 1;
  void* primary = VexaDisplayState().primarySurface;
  // Blits to the primary go through the window's clipper so they stay inside the window; it is
  // detached again after the loop.
  const bool viaClipper = (d->overlay || d->offscreen) && d->surface;
  if (viaClipper) p.directDraw->setClipper(primary, d->clipper);
  for (uint32_t i = 0; i < count; ++i) {
    VexaRect from;
    // Rectangles wholly outside the picture are skipped.
    if (!VexaClipToVideo(rects[i], d->videoWidth, d->videoHeight, &from)) continue;
    if (d->overlay && d->surface) {
      VexaRect to{d->videoScreenX + from.left, d->videoScreenY + from.top,
                  d->videoScreenX + from.right, d->videoScreenY + from.bottom};
      // For the whole picture, the fill covers the scaled destination rather than only the
      // picture's own size.
      if (rects == &whole)
        to = {d->videoScreenX, d->videoScreenY, d->videoScreenX + int32_t(d->destWidth),
              d->videoScreenY + int32_t(d->destHeight)};
      // Painting the colour key on the primary is what lets the overlay show there.
      p.directDraw->colorFill(primary, to, VexaDisplayState().colorKey);
    } else if (d->offscreen && d->surface) {
      // The changed rectangle is scaled into screen coordinates, and the blit stretches it.
      VexaRect to = VexaScaleRect(from, d->videoScreenX, d->videoScreenY, d->videoWidth,
                                  d->videoHeight, d->destWidth, d->destHeight);
      p.directDraw->blit(primary, to, d->surface, from);
    } else if (d->dib.bitmap && p.gdi) {
      // GDI draws in client coordinates, so the client position is used instead of the screen one.
      VexaRect to = VexaScaleRect(from, d->videoClientX, d->videoClientY, d->videoWidth,
                                  d->videoHeight, d->destWidth, d->destHeight);
      p.gdi->stretchBlt(d->window, d->dib, to, from);
    }
  }
  if (viaClipper) p.directDraw->setClipper(primary, nullptr);
}

uint32_t VexaDisplaySetScale(VexaDisplay* d, uint32_t width, uint32_t height) {
  if (!d) return 0;
  // Zero on an axis asks for the screen's size on that axis.
  if (width == 0) width = d->screenWidth;
  if (height == 0) height = d->screenHeight;
  uint32_t result = 1;
  uint32_t kind = VexaScaleKind(d->videoWidth, width);
  // Every bit of the width kind must be allowed in scaleMask; equal sizes give kind 0, which
  // always passes. A refused axis keeps its old size and makes the result 0.
  if (kind != 0xFFFFFFFFu && (d->scaleMask & kind) == kind) {
    d->destWidth = width;
  } else {
    result = 0;
  }
  kind = VexaScaleKind(d->videoHeight, height);
  // The height kind is checked shifted right by 4 against scaleMask.
  if (kind != 0xFFFFFFFFu && (d->scaleMask & (kind >> 4)) == (kind >> 4)) {
    d->destHeight = height;
  } else {
    result = 0;
  }
  // The window size is recomputed even when an axis was refused.
  d->windowWidth = d->destWidth + d->frameWidth;
  d->windowHeight = d->destHeight + d->frameHeight;
  return result;
}

uint32_t VexaDisplayClear(VexaDisplay* d) {
  // Locks, clears and unlocks in one call; returns 0 only when the lock fails.
  if (!VexaDisplayLock(d)) return 0;
  VexaClearPixels(d->lockedPointer, d->lockedPitch, d->videoWidth, d->videoHeight,
                  d->displayFlags & 15, VexaDisplayState().bytesPerPixel);
  VexaDisplayUnlock(d);
  return 1;
}

void VexaDisplayAlignPosition(const VexaDisplay* d, int32_t* x, int32_t* y) {
  if (!d) return;
  const uint32_t bpp = VexaDisplayState().bytesPerPixel;
  // The position is taken to screen coordinates through clientOffsetX, aligned there, and brought
  // back, so the alignment applies to the screen position.
  if (x)
    *x = VexaAlignScreenX(d->clientOffsetX + *x, d->primary, d->screenWidth, d->videoWidth, bpp) -
         d->clientOffsetX;
  if (y)
    *y = VexaAlignScreenY(d->clientOffsetY + *y, d->primary, d->screenHeight, d->videoHeight) -
         d->clientOffsetY;
}

uint32_t VexaDisplayWindowMoved(VexaDisplay* d, int32_t x, int32_t y) {
  if (!d) return 0;
  const VexaWindowOps* w = VexaDisplayCurrentPlatform().window;
  // A minimised window keeps its old position, and Lock refuses frames until a later call finds it
  // restored.
  d->iconic = w && w->iconic(d->window);
  if (d->iconic) return 1;
  int32_t cx = 0, cy = 0;
  if (w) w->clientOrigin(d->window, &cx, &cy);
  d->videoScreenX = cx + x, d->videoScreenY = cy + y;
  d->videoClientX = x, d->videoClientY = y;
  // A move forces a full copy of the next frame and moves the overlay at once.
  d->displayFlags |= kVexaDisplayFullCopy;
  UpdateOverlay(d);
  return 1;
}
