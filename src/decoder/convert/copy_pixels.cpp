#include "decoder/convert/copy_pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoder/convert/rows.h"
#include "decoder/convert/select.h"

namespace {

// Everything one copy needs, in decoded coordinates (mode 6: rows halved).
struct CopyJob {
  VexaConverterState* st;
  bool yv12, grey, alpha;
  uint32_t mode;
  const uint8_t *luma, *alphaPlane, *vPlane, *uPlane;
  ptrdiff_t lumaPitch, vPitch, uPitch;  // doubled in mode 6
  uint32_t x, y, w, h;
  uint8_t* dest;            // first row, at the rectangle's left edge
  ptrdiff_t rowStep;        // s
  ptrdiff_t rowAdvance;     // s, or 2s when every row is written twice
  uint8_t *destV, *destU;   // YV12 chroma destinations of the first row
  ptrdiff_t chromaAdvance;  // YV12: after an even source row
  uint32_t dpp;             // destination bytes per source pixel
  uint32_t chunk;           // largest count for one converter call
  const uint8_t* map;
  uint32_t mapPitch;
  bool halvedRows;  // mode 6: the picture row of row r is 2r
};

alignas(16) uint8_t g_intermediate[512 + 64];
alignas(16) uint8_t g_greyRow[512 + 64];

bool DoublesRows(uint32_t mode) {
  return mode == 1 || mode == 4;
}
bool Interlaces(uint32_t mode) {
  return mode == 2 || mode == 5 || mode == 6;
}

// Even rows in [a, b).
uint32_t EvenRows(uint32_t a, uint32_t b) {
  return (b + 1) / 2 - (a + 1) / 2;
}

// Chroma samples a run from the rectangle's left edge to runX has consumed.
uint32_t ChromaOffset(const CopyJob& job, uint32_t runX) {
  if (job.yv12) return job.x / 2 + (runX - job.x + 1) / 2;
  return runX / 2;
}

void ConvertRun(const CopyJob& job, VexaRowContext& ctx, uint32_t r, uint32_t runX, uint32_t runN) {
  const VexaConverterState& st = *job.st;
  const uint32_t row = job.y + r;
  const ptrdiff_t chromaRow = ptrdiff_t(row / 2);
  ctx.luma = job.luma + ptrdiff_t(row) * job.lumaPitch + runX;
  ctx.alpha = job.alpha ? job.alphaPlane + ptrdiff_t(row) * job.lumaPitch + runX : nullptr;
  ctx.chroma1 = job.vPlane + chromaRow * job.vPitch + ChromaOffset(job, runX);
  ctx.chroma2 = job.uPlane + chromaRow * job.uPitch + ChromaOffset(job, runX);
  ctx.dest = job.dest + ptrdiff_t(r) * job.rowAdvance + ptrdiff_t(runX - job.x) * job.dpp;
  ctx.sourceRow = row;
  if (job.yv12) {
    ptrdiff_t c = ptrdiff_t(EvenRows(job.y, row)) * job.chromaAdvance +
                  ptrdiff_t((runX - job.x + 1) / 2) * (job.dpp == 2 ? 2 : 1);
    ctx.destV = job.destV + c;
    ctx.destU = job.destU + c;
  }
  uint8_t* out = ctx.dest;
  uint32_t remaining = runN, cx = runX;
  while (remaining) {
    uint32_t n = std::min(remaining, job.chunk);
    // A lone first pixel goes through the writer by itself, so a doubling
    // writer sees whole pairs after it.
    if (st.intermediate && (cx & 1)) n = 1;
    if (job.grey) ctx.chroma1 = ctx.chroma2 = g_greyRow;
    if (st.intermediate) ctx.dest = g_intermediate;
    uint32_t left = st.converter(&ctx, n, cx);
    if (st.intermediate) out = st.writer(&ctx, out, g_intermediate, ctx.dest);
    if (left >= n) break;  // converters always make progress; never loop on one that does not
    remaining -= n - left;
    cx += n - left;
  }
}

void ConvertWholeRect(const CopyJob& job, VexaRowContext& ctx) {
  for (uint32_t r = 0; r < job.h; ++r) {
    ConvertRun(job, ctx, r, job.x, job.w);
    VexaAdvanceDither(ctx.dither);
  }
}

// The runs of changed pieces of one block row: pieces cut at multiples of 16
// of the source x, consecutive changed ones joined. They serve all 16 rows of
// the block row.
void FindRuns(const CopyJob& job, const uint8_t* mapRow, std::vector<uint32_t>& runs) {
  runs.clear();
  const uint32_t end = job.x + job.w;
  uint32_t px = job.x;
  bool inRun = false;
  while (px < end) {
    uint32_t len = (0u - px) & 15;
    if (len == 0) len = 16;
    len = std::min(len, end - px);
    bool changed = mapRow[px / 16] != 0;
    if (changed && !inRun) runs.push_back(px);
    if (!changed && inRun) runs.push_back(px);
    inRun = changed;
    px += len;
  }
  if (inRun) runs.push_back(end);
}

void ConvertChangedBlocks(const CopyJob& job, VexaRowContext& ctx) {
  std::vector<uint32_t> runs;
  runs.reserve(job.w / 16 + 4);
  uint32_t blockRow = ~0u;
  for (uint32_t r = 0; r < job.h; ++r) {
    uint32_t pictureRow = job.halvedRows ? 2 * (job.y + r) : job.y + r;
    if (pictureRow / 16 != blockRow) {
      blockRow = pictureRow / 16;
      FindRuns(job, job.map + size_t(blockRow) * job.mapPitch, runs);
    }
    for (size_t i = 0; i + 1 < runs.size(); i += 2)
      ConvertRun(job, ctx, r, runs[i], runs[i + 1] - runs[i]);
    VexaAdvanceDither(ctx.dither);
  }
}

// Rows of the destination used by R converted rows, counted from the first.
uint32_t RowsFitting(uint32_t mode, uint32_t available) {
  if (DoublesRows(mode)) return available / 2;
  if (Interlaces(mode)) return (available + 1) / 2;
  return available;
}

// The decoded picture's size, never larger than the planes hold.
struct DecodedSize {
  uint32_t w, h;
};
DecodedSize DecodedSizeOf(const VexaCopySource& src, const VexaFramePlanes& fp,
                          const VexaPictureBuffer& buf) {
  const VexaPlane& yPlane = buf.planes[kVexaPlaneY];
  const VexaPlane& c1Plane = buf.planes[kVexaPlaneChroma1];
  const VexaPlane& c2Plane = buf.planes[kVexaPlaneChroma2];
  uint32_t dw = std::min({src.decodedWidth, fp.yWidth, yPlane.pitch});
  uint32_t dh = std::min(src.decodedHeight, fp.yHeight);
  uint32_t chromaW = std::min({fp.chromaWidth, c1Plane.pitch, c2Plane.pitch});
  if ((dw + 1) / 2 > chromaW) dw = 2 * chromaW;
  if ((dh + 1) / 2 > fp.chromaHeight) dh = 2 * fp.chromaHeight;
  return {dw, dh};
}

// A rectangle of display coordinates in decoded ones, clipped to the picture.
struct DecodedRect {
  uint64_t x, y, w, h;
};
DecodedRect ToDecoded(const VexaCopySource& src, DecodedSize d, uint32_t sourceX, uint32_t sourceY,
                      uint32_t sourceWidth, uint32_t sourceHeight) {
  uint64_t x = uint64_t(sourceX) * d.w / src.width, w = uint64_t(sourceWidth) * d.w / src.width;
  uint64_t y = uint64_t(sourceY) * d.h / src.height, h = uint64_t(sourceHeight) * d.h / src.height;
  x = std::min<uint64_t>(x, d.w);
  y = std::min<uint64_t>(y, d.h);
  w = std::min<uint64_t>(w, d.w - x);
  h = std::min<uint64_t>(h, d.h - y);
  return {x, y, w, h};
}

// The job's source side: the planes the flags choose (alpha as the picture,
// swapped chroma), their row steps in the scale mode, and the rectangle.
void SetSource(CopyJob& job, const VexaPictureBuffer& buf, uint32_t flags, DecodedRect r) {
  const VexaPlane& yPlane = buf.planes[kVexaPlaneY];
  const VexaPlane& c1Plane = buf.planes[kVexaPlaneChroma1];
  const VexaPlane& c2Plane = buf.planes[kVexaPlaneChroma2];
  const VexaPlane& aPlane = buf.planes[kVexaPlaneAlpha];
  job.yv12 = (flags & kVexaCopyFormatMask) == kVexaYv12;
  job.mode = VexaScaleModeOf(flags);
  if (job.mode == kVexaScaleForceNone) job.mode = kVexaScaleNone;
  job.grey = (flags & kVexaCopyGrey) != 0;
  const bool swap = (flags & kVexaCopySwapChroma) != 0;
  const bool alphaAsPicture = (flags & kVexaCopyAlphaAsPicture) != 0;
  job.luma = alphaAsPicture ? aPlane.samples : yPlane.samples;
  job.alphaPlane = alphaAsPicture ? yPlane.samples : aPlane.samples;
  const VexaPlane& vp = swap ? c2Plane : c1Plane;
  const VexaPlane& up = swap ? c1Plane : c2Plane;
  job.vPlane = vp.samples;
  job.uPlane = up.samples;
  const ptrdiff_t rowFactor = job.mode == kVexaScaleInterlaced ? 2 : 1;
  job.lumaPitch = ptrdiff_t(yPlane.pitch) * rowFactor;
  job.vPitch = ptrdiff_t(vp.pitch) * rowFactor;
  job.uPitch = ptrdiff_t(up.pitch) * rowFactor;
  job.halvedRows = job.mode == kVexaScaleInterlaced;
  job.x = uint32_t(r.x);
  job.w = uint32_t(r.w);
  job.y = uint32_t(job.halvedRows ? r.y / 2 : r.y);
  job.h = uint32_t(job.halvedRows ? r.h / 2 : r.h);
}

// YV12: the two chroma planes after the luma plane of H rows of pitch P; the
// rectangle shrinks until its last chroma byte lies inside them.
void PlaceChroma(CopyJob& job, const VexaCopyDestination& dst, int64_t P, uint64_t H) {
  const ptrdiff_t p = ptrdiff_t(dst.pitch);
  const int64_t cp = P / 2;
  const uint64_t planeBytes = uint64_t(cp) * (H / 2);
  job.chromaAdvance = job.rowStep / 2 + (DoublesRows(job.mode) ? p / 2 : 0);
  const int64_t origin = int64_t(dst.y / 2) * cp + dst.x / 2;
  auto fits = [&](uint32_t w2, uint32_t h2) {
    uint32_t evens = EvenRows(job.y, job.y + h2);
    if (!evens) return true;
    int64_t last = origin + int64_t(evens - 1) * job.chromaAdvance +
                   (DoublesRows(job.mode) ? job.chromaAdvance / 2 : 0) +
                   int64_t((w2 + 1) / 2) * (job.dpp == 2 ? 2 : 1);
    return last <= int64_t(planeBytes) && origin + 0 <= int64_t(planeBytes);
  };
  while (job.w && !fits(job.w, 1)) --job.w;
  while (job.h && !fits(job.w, job.h)) --job.h;
  uint8_t* v = dst.pixels + P * int64_t(H);
  job.destV = v + origin;
  job.destU = v + planeBytes + origin;
}

// The destination: false for one that cannot be placed; the rest clips the
// job's rectangle to it.
bool PlaceDestination(CopyJob& job, const VexaCopyDestination& dst) {
  const VexaConverterState& st = *job.st;
  const bool bottomUp = dst.pitch < 0;
  const int64_t P = bottomUp ? -int64_t(dst.pitch) : int64_t(dst.pitch);
  uint64_t H = dst.height;
  const uint32_t bpp = st.converter ? st.bytesPerPixel : 1;
  const uint32_t dpp = st.converter ? st.destBytesPerPixel : 1;
  if (job.yv12 && bottomUp) return false;
  const uint64_t need = uint64_t(P) * H + (job.yv12 ? 2 * uint64_t(P / 2) * (H / 2) : 0);
  if (need > uint64_t(PTRDIFF_MAX)) return false;  // no such buffer in this address space
  if (dst.bufferBytes) {
    if (dst.bufferBytes < need) {
      if (job.yv12 || bottomUp) return false;
      H = dst.bufferBytes / uint64_t(P ? P : 1);
    }
  }
  if (P == 0 || dst.y >= H || uint64_t(dst.x) * bpp >= uint64_t(P)) return false;
  job.w = uint32_t(std::min<uint64_t>(job.w, (uint64_t(P) - uint64_t(dst.x) * bpp) / dpp));
  job.h = uint32_t(std::min<uint64_t>(job.h, RowsFitting(job.mode, uint32_t(H - dst.y))));
  job.dpp = dpp;
  const ptrdiff_t p = ptrdiff_t(dst.pitch);
  job.rowStep = Interlaces(job.mode) ? 2 * p : p;
  job.rowAdvance = DoublesRows(job.mode) ? 2 * job.rowStep : job.rowStep;
  job.dest = dst.pixels +
             (bottomUp ? ptrdiff_t(H - 1 - dst.y) * ptrdiff_t(P) : ptrdiff_t(dst.y) * p) +
             ptrdiff_t(dst.x) * bpp;
  if (job.yv12) PlaceChroma(job, dst, P, H);
  return job.w && job.h;
}

// Converts the job's rows: the whole rectangle, or only the changed blocks
// when the map can say which they are.
void Convert(CopyJob& job, const VexaCopySource& src, uint32_t flags, uint32_t decodedWidth) {
  const VexaConverterState& st = *job.st;
  const uint32_t whole = st.intermediate ? 512u >> st.intermediateShift : 0xFFFFFFFFu;
  job.chunk = job.grey ? std::min(job.w, st.intermediate ? whole : 256u) : whole;
  if (job.grey) std::memset(g_greyRow, 128, sizeof g_greyRow);

  VexaRowContext ctx{};
  ctx.state = job.st;
  ctx.rowStep = job.rowStep;
  ctx.chromaRowStep = job.chromaAdvance / 2;
  std::memcpy(ctx.dither, st.dither, sizeof ctx.dither);
  if (job.y & 1) VexaAdvanceDither(ctx.dither);

  const bool mapUsable = src.changedMap && uint64_t(src.mapPitch) * 16 >= decodedWidth;
  if ((flags & kVexaCopyEverything) || !mapUsable || src.planeResult < src.quarterBlockCount) {
    ConvertWholeRect(job, ctx);
  } else {
    job.map = src.changedMap;
    job.mapPitch = src.mapPitch;
    ConvertChangedBlocks(job, ctx);
  }
}

// The copy of a rectangle while the source is marked busy: the converter for
// the flags, the job, the destination, then the lateness hook (which may skip
// the copy) and the read-ahead top-up before the rows are converted.
uint32_t CopyRect(const VexaCopySource& src, const VexaCopyDestination& dst,
                  const VexaPictureBuffer& buf, DecodedSize decoded, DecodedRect rect,
                  uint32_t flags) {
  const VexaPlane& aPlane = buf.planes[kVexaPlaneAlpha];
  const bool hasAlpha = aPlane.present && aPlane.samples;
  if (!hasAlpha) flags &= ~uint32_t(kVexaCopyAlphaAsPicture);

  VexaConverterState& st = VexaGlobalConverterState();
  VexaSelectConverter(st, flags, hasAlpha);

  CopyJob job{};
  job.st = &st;
  job.alpha = hasAlpha;
  SetSource(job, buf, flags, rect);
  if (!PlaceDestination(job, dst)) return 0;

  uint32_t result = 0;
  const VexaCopyHooks& hooks = src.hooks;
  if (hooks.lateness) {
    uint32_t late = hooks.lateness(hooks.context, flags);
    if (late == kVexaCopyLateSkip) return 1;
    if (late == kVexaCopyLate) result = 1;
  }
  if (!(flags & kVexaCopyNoReadAhead) && hooks.topUp) hooks.topUp(hooks.context, flags);
  if (src.lastCopyFlags) *src.lastCopyFlags = flags;
  if (st.converter) Convert(job, src, flags, decoded.w);
  return result;
}

}  // namespace

uint32_t VexaCopyToPixels(const VexaCopySource& src, const VexaCopyDestination& dst,
                          uint32_t sourceX, uint32_t sourceY, uint32_t sourceWidth,
                          uint32_t sourceHeight, uint32_t flags) {
  if (!src.planes || !dst.pixels) return 0;
  const VexaFramePlanes& fp = *src.planes;
  if (fp.current > 1) return 0;
  const VexaPictureBuffer& buf = fp.buffers[fp.current];
  if (!buf.planes[kVexaPlaneY].samples || !buf.planes[kVexaPlaneChroma1].samples ||
      !buf.planes[kVexaPlaneChroma2].samples)
    return 0;
  if (!src.width || !src.height) return 0;

  const DecodedSize decoded = DecodedSizeOf(src, fp, buf);
  const DecodedRect rect = ToDecoded(src, decoded, sourceX, sourceY, sourceWidth, sourceHeight);
  if (!rect.w || !rect.h || src.skipped) return src.skipped ? 1 : 0;

  flags |= src.movieFlags & 0x70030000u;
  const VexaCopyHooks& hooks = src.hooks;
  if (hooks.setBusy) hooks.setBusy(hooks.context, true);
  const uint32_t result = CopyRect(src, dst, buf, decoded, rect, flags);
  if (hooks.setBusy) hooks.setBusy(hooks.context, false);
  return result;
}
