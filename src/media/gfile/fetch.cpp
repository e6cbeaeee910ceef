#include "media/gfile/fetch.h"

#include <cstring>
#include <utility>

#include "decoder/movie/movie.h"
#include "decoder/movie/step.h"
#include "kavrin/kavin.h"
#include "media/flic/flic.h"
#include "media/gfile/geometry.h"
#include "media/gfile/internal.h"
#include "media/gfile/raw_frames.h"
#include "media/gfile/readers.h"
#include "media/movie_additions/movie_additions.h"
#include "media/rla/rla.h"
#include "media/still/picture.h"
#include "platform/crash_guard.h"
#include "platform/heap.h"

namespace vexa::media {
namespace {

constexpr const char kTail[] = "!!\n\nThe QEL Video Tools will attempt to work around the crash.";
plat::OnceNotice g_kavrinCrash, g_kavrinSkipCrash, g_vexaCrash, g_vexaSkipCrash, g_stillCrash,
    g_rlaCrash, g_readerCrash[3];

void CrashNotice(GFile* g, plat::OnceNotice& once, const char* what, bool progress) {
  if (plat::OutOfMemoryNoted()) return;  // no crash: the call answers out of memory
  if (once.First())
    ReportFormatted(g->callback, kReportWarning, "%s (possibly corrupted)%s", what, kTail);
  if (progress) Report(g->callback, "Crash while reading input file...", kReportProgress);
}

// A frame buffer made once, cleared; sizes are bounded at open.
template <typename T>
T* AllocOnceT(T*& p, uint64_t bytes) {
  if (!p && bytes && bytes < 0x7FFFFFFFull) {
    p = static_cast<T*>(utilmalloc(static_cast<uint32_t>(bytes)));
    if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  }
  return p;
}

void SetFrame(GFile* g, uint8_t* base, int32_t pitch, uint32_t bits) {
  g->currentBase = base;
  g->framePitch = pitch;
  g->currentBits = bits;
  GFileSetWindowPointer(g);
}

bool CopyRgbPalette(GFile* g, const uint8_t* rgb) {
  const bool changed = std::memcmp(g->sourcePalette, rgb, 768) != 0;
  std::memcpy(g->sourcePalette, rgb, 768);
  return changed;
}

void ReportSkip(GFile* g, uint32_t i) {
  const uint64_t n = GFileToOutput(i, g->outRateN, g->outRateD, g->inRateN, g->inRateD) + 1;
  ReportFormatted(g->callback, i == 0 ? kReportInformation : kReportProgress,
                  "Skipping frame %li...", static_cast<long>(n));
}

// A movie input that breaks part-way (cut short, or a frame that cannot be
// read) ends at its last whole frame: frame is the 1-based input frame where
// it broke, counted from the start of the file.
GFileFetchResult Broken(GFile* g, uint64_t frame, bool damaged) {
  const long at = static_cast<long>(frame), last = static_cast<long>(frame ? frame - 1 : 0);
  if (damaged)
    ReportFormatted(g->callback, kReportWarning,
                    "Frame %li of %s is damaged (perhaps not yet written or downloaded): the "
                    "input ends after frame %li.",
                    at, g->name, last);
  else
    ReportFormatted(g->callback, kReportWarning,
                    "%s is cut short inside frame %li: the input ends after frame %li.", g->name,
                    at, last);
  return GFileFetchResult::kBroken;
}

// A still that decoded only in part gives the rows that decoded, with one
// warning for the record.
void ReportDamagedStill(GFile* g) {
  if (g->stillState & kGFileStillDamageReported) return;
  g->stillState |= kGFileStillDamageReported;
  ReportFormatted(g->callback, kReportWarning,
                  "%s is damaged or ends early: only the part that could be read is shown.",
                  g->name);
}

GFileFetchResult FetchKavrin(GFile* g, bool* changed) {
  KavinMovie* k = g->kavrin;
  const uint32_t w = g->sourceWidth, h = g->sourceHeight;
  if (!g->frameBuffer) {
    if (!AllocOnceT(g->frameBuffer, uint64_t{w} * h)) return GFileFetchResult::kNoMemory;
    KavinSetOutput(k, 0, 0, w, h, g->frameBuffer, 0);
  }
  // The first fetch after the open or a reset delivers the stream's palette
  // as a change: a reset cleared the record's palettes, and a stream that had
  // already wrapped to frame 0 reports no change of its own.
  bool firstFetch = false;
  if (!g->startSkipped) {
    g->startSkipped = 1;
    firstFetch = true;
    for (uint32_t i = 0; i < g->firstFrame; ++i) {
      if (k->readError || k->frameDamaged) return Broken(g, i + 1, !k->readError);
      ReportSkip(g, i);
      if (!plat::Guarded([&] { KavinDecodeFrame(k); }))
        CrashNotice(g, g_kavrinSkipCrash, "Crashed while reading this Kavrin file", true);
      if (k->frameDamaged) return Broken(g, i + 1, true);
      KavinAdvanceFrame(k);
    }
  }
  // A stream that met a short read decodes nothing more, and a frame that
  // cannot be as written (zeros) is none: the input ends here.
  const uint64_t frame = uint64_t{g->firstFrame} + g->framesRead + 1;
  if (k->readError || k->frameDamaged) return Broken(g, frame, !k->readError);
  if (!plat::Guarded([&] { KavinDecodeFrame(k); }))
    CrashNotice(g, g_kavrinCrash, "Crashed while reading this Kavrin file", false);
  if (k->frameDamaged) return Broken(g, frame, true);
  g->frameBytes = k->currentFrameSize;
  if (k->paletteChanged || firstFetch) {
    uint8_t rgb[768];
    std::memcpy(rgb, k->palette, 768);
    *changed |= CopyRgbPalette(g, rgb) || firstFetch;
  }
  KavinAdvanceFrame(k);
  SetFrame(g, g->frameBuffer, static_cast<int32_t>(w), 8);
  return GFileFetchResult::kFrame;
}

using vexa::flic::FlicNextFrame;

// Flic: the frame buffer is the reader's rounded pitch x rows; the frames
// before the window are decoded once and count as a palette change.
GFileFetchResult FetchFlic(GFile* g, bool* changed) {
  auto* f = static_cast<QELFlic*>(g->flic);
  if (!AllocOnceT(g->frameBuffer, vexa::flic::QELFlicFrameBytes(f)))
    return GFileFetchResult::kNoMemory;
  bool paletteChanged = false;
  if (!g->startSkipped) {
    g->startSkipped = 1;
    for (uint32_t i = 0; i < g->firstFrame; ++i) {
      ReportSkip(g, i);
      if (const auto s = vexa::flic::QELFlicNextFrameState(f); s != FlicNextFrame::kWhole)
        return Broken(g, i + 1, s == FlicNextFrame::kDamaged);
      QELFlicGetNext(f, g->frameBuffer);
    }
    paletteChanged = true;
  }
  // A frame that reaches past the file's end (cut short), or whose size
  // cannot be (zeros), ends the input.
  if (const auto s = vexa::flic::QELFlicNextFrameState(f); s != FlicNextFrame::kWhole)
    return Broken(g, uint64_t{g->firstFrame} + g->framesRead + 1, s == FlicNextFrame::kDamaged);
  if (QELFlicGetNext(f, g->frameBuffer) == 2) paletteChanged = true;
  g->frameBytes = f->lastFrameSize;
  if (paletteChanged) *changed |= CopyRgbPalette(g, QELFlicGetPalette(f)) || g->firstFrame > 0;
  SetFrame(g, g->frameBuffer, static_cast<int32_t>(f->pitch), 8);
  return GFileFetchResult::kFrame;
}

// RLA: the whole image into a 32-bit frame, guarded.
GFileFetchResult FetchRla(GFile* g) {
  auto* r = static_cast<RlaReader*>(g->rla);
  const uint64_t pitch = uint64_t{r->rowWidth} * 4;
  if (!AllocOnceT(g->rlaFrame, pitch * r->height)) return GFileFetchResult::kNoMemory;
  bool whole = true;
  if (!plat::Guarded([&] { whole = RlaReadImage(r, g->rlaFrame, static_cast<int32_t>(pitch)); })) {
    CrashNotice(g, g_rlaCrash, "Crashed while reading this RLA file", true);
  }
  if (!whole) ReportDamagedStill(g);
  // The reader gives red, green, blue, matte; the pipeline's 32-bit pixels
  // are blue, green, red, alpha.
  auto* p = reinterpret_cast<uint8_t*>(g->rlaFrame);
  for (uint64_t i = 0, n = uint64_t{r->rowWidth} * r->height; i < n; ++i, p += 4)
    std::swap(p[0], p[2]);
  g->frameBytes = static_cast<uint32_t>(pitch * r->height);
  SetFrame(g, reinterpret_cast<uint8_t*>(g->rlaFrame), static_cast<int32_t>(pitch), 32);
  return GFileFetchResult::kFrame;
}

GFileFetchResult VexaBroken(GFile* g) {
  const VexaMovie* m = g->vexa;
  const uint32_t at = static_cast<uint32_t>(m->currentFrame);
  return Broken(g, at, m->damagedFrame == at);
}

GFileFetchResult FetchVexa(GFile* g, bool* changed) {
  VexaMovie* m = g->vexa;
  const uint32_t w = g->sourceWidth, h = g->sourceHeight;
  if (!AllocOnceT(g->vexaFrame, uint64_t{w} * 4 * h)) return GFileFetchResult::kNoMemory;
  uint32_t full = 0;
  if (!g->startSkipped) {
    g->startSkipped = 1;
    for (uint32_t i = 0; i < g->firstFrame; ++i) {
      if (m->stopFlag) return VexaBroken(g);
      ReportSkip(g, i);
      if (!plat::Guarded([&] { VexaMovieDecodeFrame(m); }))
        CrashNotice(g, g_vexaSkipCrash, "Crashed while reading this Vexa file", true);
      if (m->planesStopped) return Broken(g, i + 1, true);
      VexaMovieNextFrame(m);
    }
    *changed = true;
    full = 0x80000000u;
  }
  // The movie stops where a frame could not be read whole or is damaged.
  if (m->stopFlag) return VexaBroken(g);
  if (!plat::Guarded([&] {
        VexaMovieDecodeFrame(m);
        VexaMovieCopyFrame(m, 5 | full, reinterpret_cast<uint8_t*>(g->vexaFrame),
                           static_cast<int32_t>(w * 4), h, 0, 0);
      }))
    CrashNotice(g, g_vexaCrash, "Crashed while reading this Vexa file", true);
  // A frame whose planes stopped as malformed (its first out-of-range value,
  // or its reader at its limit) is damage too: it is not given.
  if (m->planesStopped) return Broken(g, static_cast<uint32_t>(m->currentFrame), true);
  g->frameBytes = m->currentFrameSize;
  VexaMovieNextFrame(m);
  SetFrame(g, reinterpret_cast<uint8_t*>(g->vexaFrame), static_cast<int32_t>(w * 4), 32);
  return GFileFetchResult::kFrame;
}

GFileFetchResult FetchRaw(GFile* g, bool* changed) {
  const uint32_t w = g->sourceWidth, h = g->sourceHeight, pitch = (w + 3) & ~3u;
  if (!AllocOnceT(g->frameBuffer, uint64_t{pitch} * h)) return GFileFetchResult::kNoMemory;
  RawFrameHeader header{g->totalFrames, w, h, 1};
  auto readOne = [&]() {
    uint8_t palette[768];
    std::memcpy(palette, g->sourcePalette, 768);
    bool paletteRead = false;
    const RawFrameResult r =
        RawFrameReadNext(g->rawFile, header, g->frameBuffer, pitch, palette, &paletteRead);
    if (paletteRead) *changed |= CopyRgbPalette(g, palette);
    return r == RawFrameResult::kFrame;
  };
  if (!g->startSkipped) {
    g->startSkipped = 1;
    // Palette records lie between the frames: skipping reads them.
    for (uint32_t i = 0; i < g->firstFrame; ++i)
      if (!readOne()) return Broken(g, i + 1, false);
  }
  if (!readOne()) return Broken(g, uint64_t{g->firstFrame} + g->framesRead + 1, false);
  g->frameBytes = w * h;
  SetFrame(g, g->frameBuffer, static_cast<int32_t>(pitch), 8);
  return GFileFetchResult::kFrame;
}

GFileFetchResult FetchStill(GFile* g, bool* changed) {
  const uint32_t w = g->sourceWidth, h = g->sourceHeight, bits = g->unscaledBits;
  const bool withAlpha = g->keepAlpha && g->stillAlphaLoader;
  if (!g->imageDesc.pixels && allocimage(&g->imageDesc, w + 1, h, bits) != 0) {
    Report(g->callback, "Out of memory", kReportError);
    return GFileFetchResult::kNoMemory;
  }
  if (withAlpha && !g->alphaImageDesc.pixels && allocimage(&g->alphaImageDesc, w, h, 8) != 0) {
    Report(g->callback, "Out of memory", kReportError);
    return GFileFetchResult::kNoMemory;
  }
  int32_t status = -1;
  const bool ran = plat::Guarded([&] {
    status = withAlpha ? g->stillAlphaLoader(g->name, &g->imageDesc, &g->alphaImageDesc)
                       : g->stillLoader(g->name, &g->imageDesc);
  });
  g->frameBytes = g->totalFrames ? static_cast<uint32_t>(g->fileSize / g->totalFrames) : 0;
  if (!ran) {
    CrashNotice(g, g_stillCrash, "Crashed while reading this file", true);
    return GFileFetchResult::kCrashed;
  }
  // A file that no longer loads is an error and gives no picture; a damaged
  // one gives the rows that decoded, with one warning for the record.
  if (status != 0 && status != QELImageDamaged) {
    g->stillState |= kGFileStillLoadFailed;
    ReportFormatted(g->callback, kReportError, "Error reading %s: %s", g->name,
                    vexa::still::StatusText(status));
    return GFileFetchResult::kFailed;
  }
  g->stillState &= ~kGFileStillLoadFailed;
  if (status == QELImageDamaged) ReportDamagedStill(g);
  const QELImage& im = g->imageDesc;
  g->framePalette = im.palette;
  if (bits <= 8) *changed |= GFilePaletteChanged(g, im.palette, 256);
  uint8_t* top = im.pixels + static_cast<size_t>(h - 1) * im.pitch;
  if (withAlpha) {
    if (!AllocOnceT(g->alphaFrame, uint64_t{w} * 4 * h)) return GFileFetchResult::kNoMemory;
    const QELImage& a = g->alphaImageDesc;
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* src = top - static_cast<ptrdiff_t>(y) * im.pitch;
      const uint8_t* alpha = a.pixels + static_cast<size_t>(h - 1 - y) * a.pitch;
      uint32_t* out = g->alphaFrame + static_cast<size_t>(y) * w;
      for (uint32_t x = 0; x < w; ++x)
        out[x] = src[3 * x] | src[3 * x + 1] << 8 | src[3 * x + 2] << 16 | uint32_t{alpha[x]} << 24;
    }
    SetFrame(g, reinterpret_cast<uint8_t*>(g->alphaFrame), static_cast<int32_t>(w * 4), 32);
  } else {
    SetFrame(g, top, -static_cast<int32_t>(im.pitch), bits);
  }
  return GFileFetchResult::kFrame;
}

GFileFetchResult FetchSoundOnly(GFile* g) {
  if (!AllocOnceT(g->frameBuffer, 16)) return GFileFetchResult::kNoMemory;
  SetFrame(g, g->frameBuffer, 4, 8);
  return GFileFetchResult::kFrame;
}

GFileFetchResult FetchList(GFile* g, const GFileFilterArgs& f, bool* changed) {
  if (g->listEntry && g->listEntry->inputEnded) GFileCloseListEntry(g);
  uint64_t skip = 0;
  if (!g->startSkipped) {
    g->startSkipped = 1;
    skip = g->firstFrame;
  }
  while (!g->listEntry) {
    char name[1024];
    int32_t first, last;
    if (!GFileListNextOf(g, name, &first, &last) && !GFileListNextOf(g, name, &first, &last))
      return GFileFetchResult::kFailed;
    GFile* e = GFileOpenListEntry(g, name, first, last);
    if (!e) return GFileFetchResult::kFailed;
    if (skip >= e->outputFrames) {
      skip -= e->outputFrames;
      // The repeats of a line naming one file are skipped by arithmetic (all
      // of them when it gives no frames), never opened one by one.
      if (g->listRepeat > 0 && !std::strchr(g->listRepeatEntry, '?')) {
        uint64_t passes = e->outputFrames ? skip / e->outputFrames : ~0ull;
        if (passes > static_cast<uint32_t>(g->listRepeat))
          passes = static_cast<uint32_t>(g->listRepeat);
        skip -= passes * e->outputFrames;
        g->listRepeat -= static_cast<int32_t>(passes);
      }
      GFileClose(e);
      continue;
    }
    if (skip) {
      const int32_t moved = static_cast<int32_t>((first > 0 ? first : 1) + skip);
      GFileClose(e);
      e = GFileOpenListEntry(g, name, moved, last);
      skip = 0;
      if (!e) return GFileFetchResult::kFailed;
    }
    g->listEntry = e;
    *changed = true;  // a new entry brings its own palette
  }
  GFile* e = g->listEntry;
  e->windowRequestX = static_cast<int32_t>(g->windowX);
  e->windowRequestY = static_cast<int32_t>(g->windowY);
  GFileComputeWindow(e, e->scaledWidth, e->scaledHeight);
  const bool entryChanged =
      GFileStepFrame(e, f.median, f.soften, f.levels, f.brightness, f.gamma, f.darks);
  // An entry that broke part-way (it has said where) ends the list: the
  // frames counted for the list would otherwise come round again as new.
  if (e->stillState & kGFileInputBroken) return GFileFetchResult::kBroken;
  // An entry whose still image did not load fails the list's frame too.
  g->stillState =
      (g->stillState & ~kGFileStillLoadFailed) | (e->stillState & kGFileStillLoadFailed);
  if (e->stillState & kGFileStillLoadFailed) return GFileFetchResult::kFailed;
  GFileComputeWindow(g, e->scaledWidth, e->scaledHeight);
  g->currentBase = e->currentBase;
  g->framePitch = e->framePitch;
  g->currentBits = e->currentBits;
  g->framePalette = e->framePalette;
  g->frameBytes = e->frameBytes;
  // The entry's window starts at this record's window start.
  g->windowPointer = e->windowPointer;
  if (entryChanged || *changed) *changed |= CopyRgbPalette(g, e->sourcePalette) || *changed;
  GFileCurrent() = g;
  return GFileFetchResult::kFrame;
}

}  // namespace

bool GFilePaletteChanged(GFile* g, const uint8_t* bgr0, uint32_t n) {
  bool changed = false;
  for (uint32_t i = 0; i < n && i < 256; ++i) {
    uint8_t* e = g->sourcePalette + 3 * i;
    const uint8_t rgb[3] = {bgr0[4 * i + 2], bgr0[4 * i + 1], bgr0[4 * i]};
    if (std::memcmp(e, rgb, 3) != 0) {
      std::memcpy(e, rgb, 3);
      changed = true;
    }
  }
  return changed;
}

void GFileReportBreak(GFile* g, uint64_t frame, bool damaged) {
  Broken(g, frame, damaged);
}

void GFileResetCrashNotices() {
  for (plat::OnceNotice* n :
       {&g_kavrinCrash, &g_kavrinSkipCrash, &g_vexaCrash, &g_vexaSkipCrash, &g_stillCrash,
        &g_rlaCrash, &g_readerCrash[0], &g_readerCrash[1], &g_readerCrash[2]})
    n->Reset();
}

GFileFetchResult GFileFetch(GFile* g, const GFileFilterArgs& f, bool* changed) {
  *changed = false;
  if (GFileIsStill(g->kind)) return FetchStill(g, changed);
  switch (g->kind) {
    case kGFileKavrin:
      return FetchKavrin(g, changed);
    case kGFileVexa:
      return FetchVexa(g, changed);
    case kGFileRaw:
      return FetchRaw(g, changed);
    case kGFileSoundOnly:
      return FetchSoundOnly(g);
    case kGFileList:
      return FetchList(g, f, changed);
    case kGFileFlic:
      if (g->flic) return FetchFlic(g, changed);
      break;
    case kGFileRla:
      if (g->rla) return FetchRla(g);
      break;
    default:
      break;
  }
  // The readers of the table: AVI, QuickTime, DirectShow (guarded by the
  // reader), Flic and RLA.
  const int fetched = GFileReaderTable().fetch(g);
  if (fetched == kGFileFetchBroken) return GFileFetchResult::kBroken;
  if (fetched == kGFileFetchNothing) return GFileFetchResult::kFailed;
  if (fetched != kGFileFetchOk) {
    const int which = g->kind == kGFileAvi ? 0 : g->kind == kGFileQuickTime ? 1 : 2;
    static const char* const kWhat[3] = {"Windows crashed while reading this AVI file",
                                         "QuickTime crashed while reading this file",
                                         "DirectShow crashed while reading this file"};
    if (g->kind == kGFileAvi || g->kind == kGFileQuickTime || g->kind == kGFileDirectShow) {
      CrashNotice(g, g_readerCrash[which], kWhat[which], true);
      return GFileFetchResult::kCrashed;
    }
    if (g->kind == kGFileRla)
      CrashNotice(g, g_rlaCrash, "Crashed while reading this RLA file", true);
    return GFileFetchResult::kFailed;
  }
  GFileSetWindowPointer(g);
  if (g->currentBits <= 8 && g->framePalette)
    *changed = GFilePaletteChanged(g, g->framePalette, 256);
  return GFileFetchResult::kFrame;
}

}  // namespace vexa::media
