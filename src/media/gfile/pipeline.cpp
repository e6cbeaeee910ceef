/*
 * Turns a fetched current frame into the frame handed on: up to two resampling passes to the
 * scaled size, a chain of 32-bit filters, then an optional dithered 24-bit copy of the visible
 * window. Each stage reads the current frame, writes whichever of the two scaled-size work frames
 * does not hold it, and makes that one current, so base, pitch, bits and window pointer describe
 * the newest result. GFileRunPipeline chooses the scaling passes itself, except for lists.
 */
#include "media/gfile/pipeline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/gfile/filters.h"
#include "media/resample/resample.h"

namespace vexa::media {

// Read8 finds its palette through this pointer, so it must name the input being converted before
// any 8-bit row is read.
GFile*& GFileCurrent() {
  static GFile* current = nullptr;
  return current;
}

namespace {

uint32_t Read24(const uint8_t* row, uint32_t x) {
  const uint8_t* p = row + 3 * x;
  return p[0] | p[1] << 8 | uint32_t{p[2]} << 16;
}
// Each 5-bit field moves to the top of its byte, so 0x7FFF gives 0xF8F8F8, with alpha zero.
uint32_t Read16(const uint8_t* row, uint32_t x) {
  const uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
  return ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
}
uint32_t Read8(const uint8_t* row, uint32_t x) {
  const uint8_t* e = GFileCurrent()->sourcePalette + 3 * row[x];
  return uint32_t{e[0]} << 16 | e[1] << 8 | e[2];
}
// Each colour byte is multiplied by alpha / 255 and alpha is kept: alpha 128 turns 255 into 128.
uint32_t Read32Premultiplied(const uint8_t* row, uint32_t x) {
  uint32_t p;
  std::memcpy(&p, row + 4 * x, 4);
  const uint32_t a = p >> 24;
  return (p & 0xFF000000u) | (((p >> 16) & 255) * a / 255) << 16 |
         (((p >> 8) & 255) * a / 255) << 8 | ((p & 255) * a / 255);
}

// Any depth other than 32, 24 or 16 reads as 8-bit indices; premultiplying applies only to 32-bit
// rows.
ResamplePixelReader ReaderFor(uint32_t bits, bool premultiply) {
  switch (bits) {
    case 32:
      return premultiply ? Read32Premultiplied : ResampleRead32;
    case 24:
      return Read24;
    case 16:
      return Read16;
    default:
      return Read8;
  }
}

// A frame already allocated is kept as it is; false when an allocation fails, with any made before
// it staying allocated.
bool EnsureWorkFrames(GFile* g) {
  const size_t bytes = size_t{g->scaledWidth} * g->scaledHeight * 4;
  for (uint32_t*& w : g->workFrame) {
    if (!w) w = static_cast<uint32_t*>(utilmalloc(static_cast<uint32_t>(bytes)));
    if (!w) return false;
  }
  return true;
}

// The work frame that does not hold the current frame.
uint32_t* Other(GFile* g) {
  // When the current frame is a reader's own buffer, this gives work frame 0.
  return reinterpret_cast<uint8_t*>(g->workFrame[0]) == g->currentBase ? g->workFrame[1]
                                                                       : g->workFrame[0];
}

// The window pointer derives from base and pitch, so it is recomputed here.
void MakeCurrent(GFile* g, uint32_t* frame, uint32_t width) {
  g->currentBase = reinterpret_cast<uint8_t*>(frame);
  g->currentBits = 32;
  g->framePitch = static_cast<int32_t>(width * 4);
  GFileSetWindowPointer(g);
}

// Valid only once the current frame is packed 32-bit of the scaled size.
GFileFrame32 CurrentFrame(GFile* g) {
  return {reinterpret_cast<uint32_t*>(g->currentBase), g->scaledWidth, g->scaledHeight,
          g->scaledWidth};
}

// Filters a 32-bit current frame of the scaled size into the other work frame.
template <typename F>
void Step(GFile* g, F filter) {
  uint32_t* out = Other(g);
  filter(CurrentFrame(g), GFileFrame32{out, g->scaledWidth, g->scaledHeight, g->scaledWidth});
  MakeCurrent(g, out, g->scaledWidth);
}

// A current frame of another depth, or at another pitch, as 32-bit words.
void Widen(GFile* g) {
  // The current pitch may be negative for bottom-up rows; no premultiplying is done here.
  uint32_t* out = Other(g);
  ResamplePixelReader read = ReaderFor(g->currentBits, false);
  for (uint32_t y = 0; y < g->scaledHeight; ++y) {
    const uint8_t* row = g->currentBase + static_cast<ptrdiff_t>(y) * g->framePitch;
    uint32_t* o = out + static_cast<size_t>(y) * g->scaledWidth;
    for (uint32_t x = 0; x < g->scaledWidth; ++x) o[x] = read(row, x);
  }
  MakeCurrent(g, out, g->scaledWidth);
}

// Equal sizes need no plan, so any plan is freed; a plan of the same four sizes is reused. False
// only when creation fails, which leaves pass null.
bool SetPass(GFile* g, ResamplePlan*& pass, uint32_t w, uint32_t h, uint32_t nw, uint32_t nh) {
  if (w == nw && h == nh) {
    ResampleFree(pass);
    pass = nullptr;
    return true;
  }
  if (pass && pass->sourceWidth == w && pass->sourceHeight == h && pass->newWidth == nw &&
      pass->newHeight == nh)
    return true;
  ResampleFree(pass);
  pass = ResampleCreate(g->filterKind, h, nw, nh, w);
  return pass != nullptr;
}

}  // namespace

void GFileSetWindowPointer(GFile* g) {
  const uint32_t bytesPerPixel = g->currentBits >= 8 ? g->currentBits / 8 : 1;
  g->windowPointer = g->currentBase + static_cast<ptrdiff_t>(g->windowY) * g->framePitch +
                     static_cast<ptrdiff_t>(g->windowX) * bytesPerPixel;
}

bool GFileSetupScaling(GFile* g, uint32_t a, uint32_t v) {
  const uint32_t sw = g->scaledWidth, sh = g->scaledHeight, w = g->sourceWidth, h = g->sourceHeight;
  // The size change in 25600ths of the source side: 640 scaled to 320 gives 320 * 25600 / 640 =
  // 12800.
  const uint32_t hd = static_cast<uint32_t>(uint64_t{sw > w ? sw - w : w - sw} * 25600 / w);
  const uint32_t vd = static_cast<uint32_t>(uint64_t{sh > h ? sh - h : h - sh} * 25600 / h);
  // The low half of the soften amount is horizontal and the high half vertical; an amount no
  // greater than the scaling change is dropped.
  uint32_t low = a & 0xFFFF, high = a >> 16;
  if (low <= hd) low = 0;
  // Deinterlace value 8 makes the intermediate at most half the scaled height.
  if (v == 8 && high < 12800) high = 12800;
  if (high <= vd) high = 0;
  if (low > 25600) low = 25600;
  if (high > 25600) high = 25600;
  if (low || high) {
    // A scaled width of 640 with an amount of 6400 gives 640 * 19200 / 25600 = 480; an amount of
    // 25600 gives 0, which is raised to 1.
    uint32_t m = static_cast<uint32_t>(uint64_t{sw} * (25600 - low) / 25600);
    uint32_t n = static_cast<uint32_t>(uint64_t{sh} * (25600 - high) / 25600);
    if (m < 1) m = 1;
    if (n < 1) n = 1;
    return SetPass(g, g->firstPass, w, h, m, n) && SetPass(g, g->secondPass, m, n, sw, sh);
  }
  // Passing 0 by 0 to 0 by 0 counts as equal sizes, so the second plan is freed.
  return SetPass(g, g->firstPass, w, h, sw, sh) && SetPass(g, g->secondPass, 0, 0, 0, 0);
}

bool GFileRunPipeline(GFile* g, const GFileFilterArgs& f) {
  // Set before any pass so that Read8 sees this input.
  GFileCurrent() = g;
  // A list's entries ran every filter already (premultiplying included).
  const bool list = g->kind == kGFileList;
  const bool premultiply = g->premultiply != 0 && !list;
  const bool unpremultiply = g->unpremultiply != 0 && !list;
  if (!list && !GFileSetupScaling(g, f.soften, g->deinterlace)) return false;
  if (!EnsureWorkFrames(g)) return false;
  bool scaled = false;
  // Reads the fetched frame in its own depth and pitch.
  if (g->firstPass) {
    uint32_t* out = Other(g);
    ResampleApply(g->firstPass, reinterpret_cast<uint8_t*>(out),
                  static_cast<int32_t>(g->firstPass->newWidth * 4), g->currentBase, g->framePitch,
                  ReaderFor(g->currentBits, premultiply && g->currentBits == 32));
    MakeCurrent(g, out, g->firstPass->newWidth);
    scaled = true;
  }
  if (g->secondPass) {
    uint32_t* out = Other(g);
    ResampleApply(g->secondPass, reinterpret_cast<uint8_t*>(out),
                  static_cast<int32_t>(g->secondPass->newWidth * 4), g->currentBase, g->framePitch,
                  ReaderFor(g->currentBits, premultiply && !scaled && g->currentBits == 32));
    MakeCurrent(g, out, g->secondPass->newWidth);
    scaled = true;
  }
  const bool deinterlace = (g->deinterlace & 7) != 0 && g->scaledHeight > 1;
  const bool gamma = std::fabs(f.gamma - 1.0f) > 0.0001f;
  const bool filters = (premultiply && !scaled) || deinterlace || gamma || f.darks || f.levels ||
                       f.brightness != 100 || f.median || unpremultiply;
  // A frame the passes left packed at the scaled width is used as it is.
  if (filters &&
      (g->currentBits != 32 || g->framePitch != static_cast<int32_t>(g->scaledWidth * 4)))
    Widen(g);
  // Without a scaling pass, premultiplying runs as a filter; unpremultiply comes after every other
  // filter.
  if (premultiply && !scaled) Step(g, GFilePremultiply);
  if (deinterlace)
    Step(g, [&](const GFileFrame32& s, const GFileFrame32& d) {
      GFileDeinterlace(s, d, g->deinterlace);
    });
  if (gamma)
    Step(g, [&](const GFileFrame32& s, const GFileFrame32& d) { GFileGamma(s, d, f.gamma); });
  if (f.darks)
    Step(g, [&](const GFileFrame32& s, const GFileFrame32& d) { GFileDarks(s, d, f.darks); });
  if (f.levels)
    Step(g, [&](const GFileFrame32& s, const GFileFrame32& d) { GFileLevels(s, d, f.levels); });
  if (f.brightness != 100)
    Step(g, [&](const GFileFrame32& s, const GFileFrame32& d) {
      GFileBrightness(s, d, f.brightness);
    });
  if (f.median) Step(g, GFileMedian3x3);
  if (unpremultiply) Step(g, GFileUnpremultiply);
  // A value of 1 forces the pass; 0 chooses it for frames deeper than 8 bits that are not true
  // colour, in inputs of at least 10 frames; any other value turns it off.
  const bool pass24 =
      g->pass24 == 1 || (g->pass24 == 0 && !g->trueColour && g->currentBits > 8 && g->frames >= 10);
  if (pass24 && g->visibleWidth && g->visibleHeight) {
    // The visible window as 32-bit words (it lies inside the current frame,
    // whatever that frame's size), then the pass into the other work frame.
    const uint32_t vw = g->visibleWidth, vh = g->visibleHeight;
    std::vector<uint32_t> window(size_t{vw} * vh);
    ResamplePixelReader read = ReaderFor(g->currentBits, false);
    for (uint32_t y = 0; y < vh; ++y) {
      const uint8_t* row = g->windowPointer + static_cast<ptrdiff_t>(y) * g->framePitch;
      for (uint32_t x = 0; x < vw; ++x) window[size_t{y} * vw + x] = read(row, x);
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(Other(g));
    const uint32_t outPitch = vw * 3;
    GFileDitherTo24(window.data(), vw, vw, vh, out, outPitch);
    // The window is now the whole frame, at a pitch of three bytes per pixel.
    g->currentBase = g->windowPointer = out;
    g->currentBits = 24;
    g->framePitch = static_cast<int32_t>(outPitch);
  }
  return true;
}

}  // namespace vexa::media
