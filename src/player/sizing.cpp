/*
 * Works out a movie's on-screen size from the /W and /H requests and the screen size, and records
 * in the display flags what kind of scaling each side needs. When the movie has no scale mode of
 * its own, an exact doubling is handed to the movie's doubling mode instead of the surface.
 * PlayerSizeMovie calls PlayerScaleSize once per side. PlayerCentre and PlayerPlaceWithStats then
 * place the resulting window, optionally keeping it inside a work area.
 */
#include "player/sizing.h"

#include "decoder/display/display.h"
#include "decoder/movie/movie.h"

// A positive n asks for the absolute size n/den, -1/1 asks for the screen side, any other negative
// n is a factor -n/den of d, and 0 keeps d. For example, n -3 and den 2 on d 320 give 480. The
// kind bit on d 320: r 640 is a multiple (x8), r 160 divides d (x2), r 480 grows (x4), r 200
// shrinks (x1), and r 320 sets nothing.
uint32_t PlayerScaleSize(PlayerState& s, int32_t n, int32_t den, uint32_t d, uint32_t screen,
                         uint32_t kindBase) {
  if (n == 0 || (n > 0 && den == 0)) return d;
  uint32_t r;
  if (n > 0) {
    r = static_cast<uint32_t>(n / den);
  } else if (n == -1 && den == 1) {
    r = screen;
  } else if (den <= 0) {
    return d;  // a factor with a zero (or negative) divisor means nothing
  } else {
    r = static_cast<uint32_t>(uint64_t{d} * (0u - static_cast<uint32_t>(n)) /
                              static_cast<uint32_t>(den));
  }
  if (d != 0 && r != d && r % d == 0)
    s.displayFlags |= kindBase * 8;
  else if (r != 0 && r != d && d % r == 0)
    s.displayFlags |= kindBase * 2;
  else if (r > d)
    s.displayFlags |= kindBase * 4;
  else if (r < d)
    s.displayFlags |= kindBase;
  return r;
}

void PlayerSizeMovie(PlayerState& s, uint32_t* width, uint32_t* height, uint32_t* movieFlags) {
  s.displayFlags &= ~kVexaDisplayOpenScaleKinds;
  const uint32_t w = *width, h = *height;
  int32_t rw = s.reqWidth, rh = s.reqHeight;
  int32_t dw = s.widthDen, dh = s.heightDen;
  // When both sides ask for the full screen, the aspect ratio is kept instead. For a 320x240 movie
  // on a 1280x1024 screen, wide is 320*1024/240 = 1365, which exceeds 1280, so the size becomes
  // 1280 x 240*1280/320 = 960.
  if (rw == -1 && rh == -1 && dw == 1 && dh == 1 && w != 0 && h != 0) {
    uint64_t wide = uint64_t{w} * s.screenHeight / h;
    if (wide > s.screenWidth) {
      rw = static_cast<int32_t>(s.screenWidth);
      rh = static_cast<int32_t>(uint64_t{h} * s.screenWidth / w);
    } else {
      rw = static_cast<int32_t>(wide);
      rh = static_cast<int32_t>(s.screenHeight);
    }
  }
  s.destWidth = PlayerScaleSize(s, rw, dw, w, s.screenWidth, kVexaScaleWidthShrink);
  s.destHeight = PlayerScaleSize(s, rh, dh, h, s.screenHeight, kVexaScaleHeightShrink);
  // A movie that already has a scale mode keeps the computed sizes, and the surface does the
  // scaling.
  if ((*movieFlags & kVexaOpenScaleMask) != 0) return;
  uint32_t mode = 0;
  // The tests run in order, so a later match overrides an earlier one: height doubled gives mode
  // 1, width doubled gives 3, and both doubled gives 4.
  if (s.destWidth == w && s.destHeight == 2 * h) mode = 1;
  if (s.destWidth == 2 * w && s.destHeight == h) mode = 3;
  if (s.destWidth == 2 * w && s.destHeight == 2 * h) mode = 4;
  if (mode == 0 || w == 0 || h == 0) return;
  if (mode != 3) *height = 2 * h;
  if (mode != 1) *width = 2 * w;
  *movieFlags |= mode << kVexaOpenScaleShift;
  // The movie's sides now equal the destination, so the scale kinds set above are dropped again.
  s.displayFlags &= ~kVexaDisplayOpenScaleKinds;
}

int32_t PlayerCentre(uint32_t windowSize, uint32_t screenSize, int32_t clientOffset,
                     bool roundTo4) {
  // A window wider or taller than the screen is not centred but moved back by clientOffset.
  if (windowSize > screenSize) return -clientOffset;
  int32_t p = static_cast<int32_t>((screenSize - windowSize) / 2);
  // Clearing the low two bits rounds down to a multiple of 4; for example, 203 becomes 200.
  return roundTo4 ? p & ~3 : p;
}

namespace {
// Moves [at, at + size) inside [low, high) when it fits there.
int32_t KeepInside(int32_t at, int32_t size, int32_t low, int32_t high) {
  // A span larger than the range is left where it is.
  if (size > high - low) return at;
  if (at + size > high) at = high - size;
  return at < low ? low : at;
}
}  // namespace

PlayerWindowPlace PlayerPlaceWithStats(int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t needed, int32_t stripHeight,
                                       const PlayerRect* workArea) {
  PlayerWindowPlace p{x, y, width, height + stripHeight, 0};
  if (width < needed) {
    // For example, width 300 and needed 410 give (110/2) = 55, rounded down to 52, so x moves 52
    // to the left.
    p.videoShift = ((needed - width) / 2) & ~3;
    p.x = x - p.videoShift;
    p.width = needed;
  }
  if (workArea) {
    p.x = KeepInside(p.x, p.width, workArea->left, workArea->right);
    p.y = KeepInside(p.y, p.height, workArea->top, workArea->bottom);
  }
  return p;
}
