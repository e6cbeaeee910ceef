/*
 * Integer geometry for placing and scaling the picture: it classes a scale factor, scales changed
 * rectangles to the destination, clips to the video and, for overlays, to the screen, and aligns
 * the picture's screen position. Intermediate sums and products run in 64 bits and are clamped or
 * bounded before going back to 32, so large coordinates do not wrap.
 */
#include "decoder/display/geometry.h"

#include <algorithm>

uint32_t VexaScaleKind(uint32_t video, uint32_t size) {
  // 0xFFFFFFFF marks a size that cannot be classed, which VexaDisplaySetScale refuses.
  if (size == 0 || video == 0) return 0xFFFFFFFFu;
  // Equal sizes need no scaling and give kind 0.
  if (size == video) return 0;
  // Exact multiples give the integer kinds: video 320 to 640 is an integer stretch, to 160 an
  // integer shrink, and to 480 a plain stretch.
  if (size % video == 0) return kVexaScaleWidthIntStretch;
  if (video % size == 0) return kVexaScaleWidthIntShrink;
  return size > video ? kVexaScaleWidthStretch : kVexaScaleWidthShrink;
}

namespace {

// Scales v by to/from, truncating toward zero for both signs (-3 by 2/4 gives -1); a from of 0
// leaves v unchanged.
int32_t Scale(int32_t v, uint32_t to, uint32_t from) {
  if (from == 0) return v;
  int64_t s =
      v < 0 ? -int64_t(uint64_t(-int64_t(v)) * to / from) : int64_t(uint64_t(v) * to / from);
  return int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

int32_t Add(int32_t a, int32_t b) {
  return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

}  // namespace

VexaRect VexaScaleRect(const VexaRect& s, int32_t x, int32_t y, uint32_t videoWidth,
                       uint32_t videoHeight, uint32_t destWidth, uint32_t destHeight) {
  VexaRect r;
  r.left = Add(x, Scale(s.left, destWidth, videoWidth));
  r.top = Add(y, Scale(s.top, destHeight, videoHeight));
  // Right and bottom add the scaled width and height to the scaled left and top. E.g. left 1,
  // right 3, video 3, destination 4: left 1, width 2*4/3 = 2, right 3.
  r.right = Add(r.left, Scale(s.right - s.left, destWidth, videoWidth));
  r.bottom = Add(r.top, Scale(s.bottom - s.top, destHeight, videoHeight));
  return r;
}

bool VexaClipToVideo(const VexaChangedRect& rect, uint32_t videoWidth, uint32_t videoHeight,
                     VexaRect* c) {
  // Widened to 64 bits so x + width cannot overflow; e.g. x -10 with width 30 clips to 0..20.
  int64_t left = std::max<int64_t>(rect.x, 0), top = std::max<int64_t>(rect.y, 0);
  int64_t right = std::min<int64_t>(int64_t(rect.x) + rect.width, videoWidth);
  int64_t bottom = std::min<int64_t>(int64_t(rect.y) + rect.height, videoHeight);
  if (left >= right || top >= bottom) return false;
  *c = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
  return true;
}

bool VexaClipOverlay(int32_t screenX, int32_t screenY, uint32_t destWidth, uint32_t destHeight,
                     uint32_t videoWidth, uint32_t videoHeight, uint32_t screenWidth,
                     uint32_t screenHeight, VexaRect* source, VexaRect* destination) {
  // An empty destination cannot be shown; this check also keeps the divisions in cut from dividing
  // by zero.
  if (destWidth == 0 || destHeight == 0) return false;
  int64_t l = screenX, t = screenY, r = l + destWidth, b = t + destHeight;
  int64_t cl = std::max<int64_t>(l, 0), ct = std::max<int64_t>(t, 0);
  int64_t cr = std::min<int64_t>(r, screenWidth), cb = std::min<int64_t>(b, screenHeight);
  if (cl >= cr || ct >= cb) return false;
  // The source is cut by the destination's share of each edge.
  auto cut = [](int64_t off, uint32_t video, uint32_t dest) {
    return int32_t(uint64_t(off) * video / dest);
  };
  VexaRect s{cut(cl - l, videoWidth, destWidth), cut(ct - t, videoHeight, destHeight),
             int32_t(videoWidth) - cut(r - cr, videoWidth, destWidth),
             int32_t(videoHeight) - cut(b - cb, videoHeight, destHeight)};
  // A thin visible strip may not cover one whole source pixel; then nothing is shown.
  if (s.left >= s.right || s.top >= s.bottom) return false;
  *source = s;
  *destination = {int32_t(cl), int32_t(ct), int32_t(cr), int32_t(cb)};
  return true;
}

namespace {

int64_t RoundUp(int64_t v, int64_t m) {
  // Rounds up for positive values and toward zero, which is also up, for negative ones: -5 with m
  // 4 gives -4.
  int64_t q = v >= 0 ? (v + m - 1) / m : -((-v) / m);
  return q * m;
}

}  // namespace

int32_t VexaAlignScreenX(int32_t screenX, bool primary, uint32_t screenWidth, uint32_t videoWidth,
                         uint32_t bytesPerPixel) {
  // Steps of 2, 8 or 4 pixels keep the byte offset a multiple of 8 at 4 and 2 bytes per pixel and
  // of 24 at 3.
  int64_t m = bytesPerPixel == 4 ? 2 : bytesPerPixel == 3 ? 8 : 4;
  int64_t x = screenX;
  int64_t limit = int64_t(screenWidth) - int64_t(videoWidth);
  // On the primary the position is first clamped into 0..screen width minus video width, or to 0
  // when the picture is wider than the screen.
  if (primary) x = std::max<int64_t>(std::min(x, limit), 0);
  // E.g. screen 638, video 320, 3 bytes per pixel: the limit is 318, x 317 rounds up to 320, which
  // passes the limit, so 312 is used.
  int64_t aligned = RoundUp(x, m);
  // On the primary surface the picture must stay on the screen: step back
  // a multiple instead when rounding up passes its edge.
  if (primary && aligned > limit) aligned = std::max<int64_t>(aligned - m, 0);
  return int32_t(std::clamp<int64_t>(aligned, INT32_MIN, INT32_MAX));
}

int32_t VexaAlignScreenY(int32_t screenY, bool primary, uint32_t screenHeight,
                         uint32_t videoHeight) {
  int64_t y = screenY;
  // Only the primary clamps y; other surfaces take any y.
  if (primary) y = std::max<int64_t>(std::min(y, int64_t(screenHeight) - int64_t(videoHeight)), 0);
  return int32_t(y);
}

bool VexaPictureInside(int32_t x, int32_t y, uint32_t videoWidth, uint32_t videoHeight,
                       uint32_t surfaceWidth, uint32_t surfaceHeight) {
  // The sums are in 64 bits, so a large position cannot wrap back into range.
  return x >= 0 && y >= 0 && int64_t(x) + videoWidth <= surfaceWidth &&
         int64_t(y) + videoHeight <= surfaceHeight;
}
