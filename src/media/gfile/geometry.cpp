/*
 * Turns size requests into scaled dimensions, clips a window against one axis, and maps input
 * frame counts to an output frame rate. ScaleOne decodes each side's request for GFileScaledSize.
 * GFileToOutput does the rate conversion and is used by GFileOutputFrames, which GFileWindowFrames
 * calls once it has clamped the first and last frames.
 */
#include "media/gfile/geometry.h"

#include "media/gfile/gfile.h"
#include "media/list/list_work.h"

namespace vexa::media {
namespace {

// Example with size 640: -1500 gives 500 per mille, which is 320, -2 gives double (1280), and 300
// gives 300.
uint64_t ScaleOne(int32_t request, uint32_t size) {
  if (request < -1000)
    return uint64_t{size} * static_cast<uint64_t>(-1000 - int64_t{request}) / 1000;
  if (request <= -2) return uint64_t{size} * static_cast<uint64_t>(-int64_t{request});
  if (request > 0) return static_cast<uint64_t>(request);
  return size;  // 0, and -1 until the other side is known
}

}  // namespace

bool GFileScaledSize(int32_t rw, int32_t rh, uint32_t w, uint32_t h, uint32_t flags, uint32_t* sw,
                     uint32_t* sh) {
  if (w == 0 || h == 0) return false;
  uint64_t x = ScaleOne(rw, w), y = ScaleOne(rh, h);
  // A -1 on one side keeps the aspect ratio from the other. Example for 640 x 480 with a height of
  // 240: the width becomes 640 x 240 / 480 = 320.
  if (rw == -1 && rh == -1) {
    x = w;
    y = h;
  } else if (rw == -1) {
    x = uint64_t{w} * y / h;
  } else if (rh == -1) {
    y = uint64_t{h} * x / w;
  }
  // Halving is applied after the aspect step, and a side of 0 is raised to 1. When the result is
  // too large, false is returned and the outputs are left unwritten.
  if (flags & kGFileHalveWidth) x /= 2;
  if (flags & kGFileHalveHeight) y /= 2;
  if (x == 0) x = 1;
  if (y == 0) y = 1;
  if (x > kGFileMaxSide || y > kGFileMaxSide || x * y > kGFileMaxPixels) return false;
  *sw = static_cast<uint32_t>(x);
  *sh = static_cast<uint32_t>(y);
  return true;
}

GFileAxis GFileWindowAxis(int32_t r, uint32_t o, uint32_t s) {
  const int64_t end = int64_t{r} + o;
  if (r >= 0) {
    const uint32_t ur = static_cast<uint32_t>(r);
    if (end > s) {
      // Example with r = 600, o = 100, s = 640: the result is {600, 40, 60, 0}, since only 40 of
      // the 100 lie inside.
      if (ur > s) return {ur, 0, s, 0};
      return {ur, s - ur, static_cast<uint32_t>(end - s), 0};
    }
    return {ur, o, 0, 0};
  }
  // A window that ends before 0 lies wholly outside the axis.
  if (end < 0) return {0, 0, 0, -static_cast<int32_t>(s)};
  if (end > s) return {0, s, static_cast<uint32_t>(end - s), r};
  return {0, static_cast<uint32_t>(end), 0, r};
}

uint64_t GFileToOutput(uint64_t x, uint32_t outN, uint32_t outD, uint32_t inN, uint32_t inD) {
  const uint64_t den = uint64_t{inN} * outD;
  if (den == 0) return 0;
  // Clamping x to 32 bits keeps x x outN within 64 bits. Example: 100 frames from 25/1 to 50/1
  // gives 100 x 50 x 1 / 25 = 200.
  if (x > 0xFFFFFFFFull) x = 0xFFFFFFFFull;
  // (x x outN) x inD / den with a 128-bit product in between: exact for every
  // 32-bit rate, on builds without a 128-bit type too.
  return ListMulDiv(x * outN, inD, den, ~0ull);
}

uint32_t GFileOutputFrames(uint32_t frames, uint32_t outN, uint32_t outD, uint32_t inN,
                           uint32_t inD) {
  uint64_t n = GFileToOutput(frames, outN, outD, inN, inD);
  // There is at least one output frame, capped to 32 bits.
  if (n == 0) n = 1;
  if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
  return static_cast<uint32_t>(n);
}

GFileFrameWindow GFileWindowFrames(uint32_t total, int32_t firstFrame, int32_t lastFrame,
                                   uint32_t inN, uint32_t inD, int32_t outRequestN,
                                   int32_t outRequestD) {
  GFileFrameWindow w{};
  // Example with total 100 and no first or last given: first is 1, last is 100, 100 frames,
  // firstIndex 0. A total of 0 gives 0 frames.
  uint32_t first = firstFrame > 0 ? static_cast<uint32_t>(firstFrame) : 1;
  if (first > total) first = total;
  if (first == 0) first = 1;
  w.firstIndex = first - 1;
  uint32_t last = lastFrame > 0 ? static_cast<uint32_t>(lastFrame) : 16777215;
  if (last > total) last = total;
  if (last < first) last = first;
  w.frames = total ? last - first + 1 : 0;
  w.outRateN = inN;
  w.outRateD = inD;
  if (outRequestN > 0 && outRequestD > 0) {
    int32_t on = outRequestN, od = outRequestD;
    GCDNums(&on, &od);
    // The requested rate is used only when it yields at least one output frame; otherwise the
    // input rate stays.
    if (GFileToOutput(w.frames, static_cast<uint32_t>(on), static_cast<uint32_t>(od), inN, inD) !=
        0) {
      w.outRateN = static_cast<uint32_t>(on);
      w.outRateD = static_cast<uint32_t>(od);
    }
  }
  w.outputFrames = GFileOutputFrames(w.frames, w.outRateN, w.outRateD, inN, inD);
  return w;
}

}  // namespace vexa::media
