// GFileOpen: the record, the detection chain over every input kind, and the
// common tail (frame window, scaled size, visible window, rates).
#include <cstdio>
#include <cstring>

#include "common/export_guard.h"
#include "media/gfile/geometry.h"
#include "media/gfile/internal.h"
#include "media/gfile/readers.h"
#include "media/list/list.h"
#include "media/list/list_work.h"
#include "platform/heap.h"

namespace vexa::media {

namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

const char* Extension(const char* name) {
  const char* dot = nullptr;
  for (const char* p = name; *p; ++p) {
    if (*p == '.') dot = p;
    if (*p == '/' || *p == '\\' || *p == ':') dot = nullptr;
  }
  return dot;
}

}  // namespace

bool GFileHasExtension(const char* name) {
  return Extension(name) != nullptr;
}

bool GFileExtensionIs(const char* name, const char* ext) {
  const char* e = Extension(name);
  if (!e) return false;
  for (; *e && *ext; ++e, ++ext)
    if (Lower(*e) != Lower(*ext)) return false;
  return *e == 0 && *ext == 0;
}

namespace {

// "try X": the name, or the name with X appended when it has no extension.
struct Candidate {
  char text[1030];
  bool appended;
  Candidate(const char* name, const char* ext) {
    // A name at the length limit is tried as it is.
    appended = !GFileHasExtension(name) && std::strlen(name) + std::strlen(ext) <= kGFileNameMax;
    std::snprintf(text, sizeof text, "%s%s", name, appended ? ext : "");
  }
};

bool Keep(GFile* g, const Candidate& c) {
  std::snprintf(g->name, sizeof g->name, "%.1023s", c.text);
  return true;
}

bool TryReader(bool (*open)(GFile*, const char*), GFile* g, const char* name, const char* ext) {
  Candidate c(name, ext);
  return open(g, c.text) && Keep(g, c);
}

struct Still {
  uint32_t kind;
  const char* ext;
};

// The remaining probes (5.8 to 5.13) with their loop; true with the record filled.
bool ProbeMedia(GFile* g, const char* name) {
  const GFileReaders& r = GFileReaderTable();
  bool quickTimeTried = false, pngTried = false, pngFromLoop = false;
  enum Step { kLoop, kDirectShow, kAvi, kTiff, kJpeg, kQuickTime, kPng, kSound, kRaw } step = kLoop;
  for (int guard = 0; guard < 64 && !plat::OutOfMemoryNoted(); ++guard) {
    switch (step) {
      case kLoop:
        if (GFileExtensionIs(name, ".jpg") || GFileExtensionIs(name, ".jpeg")) {
          step = kTiff;
        } else if ((GFileExtensionIs(name, ".qt") || GFileExtensionIs(name, ".mov")) &&
                   !quickTimeTried) {
          quickTimeTried = true;
          step = kQuickTime;
        } else if (GFileExtensionIs(name, ".png") && !pngTried) {
          if (g->keepAlpha && !quickTimeTried) {
            quickTimeTried = true;
            step = kQuickTime;
          } else {
            pngTried = true;
            pngFromLoop = true;
            step = kPng;
          }
        } else {
          step = kDirectShow;
        }
        break;
      case kDirectShow:
        if (TryReader(r.directShowOpen, g, name, ".wmv")) return true;
        step = kAvi;
        break;
      case kAvi: {
        Candidate c(name, ".avi");
        if (c.appended && !GFileExists(c.text)) {
          step = kQuickTime;
          break;
        }
        if (r.aviOpen(g, c.text)) return Keep(g, c);
        if (g->stillState & kGFileInputBroken) return false;  // an AVI with no whole frame
        step = quickTimeTried ? kPng : kTiff;
        break;
      }
      case kTiff:
        if (GFileOpenStill(g, Candidate(name, ".tif").text, kGFileTiff))
          return Keep(g, Candidate(name, ".tif"));
        step = kJpeg;
        break;
      case kJpeg: {
        Candidate c(name, ".jpg");
        if (!GFileExtensionIs(name, ".mov") && !GFileExtensionIs(name, ".qt") &&
            qelfilesize(c.text) < 3500000 && GFileOpenStill(g, c.text, kGFileJpeg))
          return Keep(g, c);
        step = kQuickTime;
        break;
      }
      case kQuickTime: {
        Candidate c(name, ".mov");
        if (c.appended && !GFileExists(c.text)) {
          step = kPng;
          break;
        }
        if (r.quickTimeOpen(g, c.text)) return Keep(g, c);
        step = quickTimeTried ? kLoop : kPng;
        break;
      }
      case kPng:
        if (GFileOpenStill(g, Candidate(name, ".png").text, kGFilePng))
          return Keep(g, Candidate(name, ".png"));
        step = pngFromLoop ? kLoop : kSound;
        pngFromLoop = false;
        break;
      case kSound:
        if (TryReader(r.soundOpen, g, name, ".wav")) return true;
        step = kRaw;
        break;
      case kRaw:
        return GFileOpenRaw(g, name);
    }
  }
  return false;
}

bool Detect(GFile* g, const char* name) {
  const GFileReaders& r = GFileReaderTable();
  // 5.1 Wave: a RIFF WAVE file goes straight to the sound-only probe.
  {
    Candidate c(name, ".wav");
    if (QELFile* f = QELFileOpen(1024, c.text, QELFileModeRead)) {
      uint8_t head[12] = {};
      const bool wave = QELFileGet(f, head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
                        std::memcmp(head + 8, "WAVE", 4) == 0;
      QELFileClose(f);
      if (wave) return r.soundOpen(g, c.text) && Keep(g, c);
    }
  }
  // A probe that failed for want of memory ends the detection: the file may
  // be of that kind, and no later probe may take it for another.
  if (r.flicOpen(g, name)) return true;  // the reader appends its own extension
  if (plat::OutOfMemoryNoted()) return false;
  if (GFileOpenKavrin(g, Candidate(name, ".kvn").text)) return Keep(g, Candidate(name, ".kvn"));
  if (plat::OutOfMemoryNoted()) return false;
  if (GFileOpenVexa(g, Candidate(name, ".vxa").text)) return Keep(g, Candidate(name, ".vxa"));
  if (plat::OutOfMemoryNoted()) return false;
  if ((GFileExtensionIs(name, ".exe") || GFileExtensionIs(name, ".scr")) &&
      GFileOpenAppended(g, name))
    return Keep(g, Candidate(name, ""));
  if (plat::OutOfMemoryNoted()) return false;
  if (TryReader(r.rlaOpen, g, name, ".rla")) return true;
  QELVICInit();
  static const Still kStills[] = {
      {kGFileBmp, ".bmp"}, {kGFilePcx, ".pcx"}, {kGFileTga, ".tga"}, {kGFileGif, ".gif"}};
  for (const Still& s : kStills) {
    if (plat::OutOfMemoryNoted()) return false;
    Candidate c(name, s.ext);
    if (GFileOpenStill(g, c.text, s.kind)) return Keep(g, c);
  }
  return !plat::OutOfMemoryNoted() && ProbeMedia(g, name);
}

void StoreFlags(GFile* g, uint32_t flags) {
  const uint32_t mode = flags & kGFilePaletteModeMask;
  g->trueColour = mode == 0;
  g->paletteMode = mode ? mode - 1 : 0;
  g->keepAlpha = (flags & kGFileKeepAlpha) ? 1 : 0;
  g->filterKind = (flags & kGFileTriangle) ? 1 : (flags & kGFileBox) ? 2 : 0;
  uint32_t d = 0;
  if (flags & kGFileFirstField) d = 1;
  if (flags & kGFileSecondField) d = 2;
  if (flags & kGFileBlend) d += 8;
  g->deinterlace = d;
  g->premultiply = (flags & kGFilePremultiply) ? 1 : 0;
  g->unpremultiply = (flags & kGFileUnpremultiply) ? 1 : 0;
  g->normalisedFlags =
      mode | (flags & (kGFileKeepAlpha | kGFileFirstField | kGFileSecondField | kGFileBlend)) |
      (g->filterKind == 1 ? uint32_t{kGFileTriangle} : 0u) |
      (g->filterKind == 2 ? uint32_t{kGFileBox} : 0u);
}

}  // namespace

void GFileComputeWindow(GFile* g, uint32_t sw, uint32_t sh) {
  const GFileAxis x = GFileWindowAxis(g->windowRequestX, g->outputWidth, sw);
  const GFileAxis y = GFileWindowAxis(g->windowRequestY, g->outputHeight, sh);
  g->windowX = x.start;
  g->visibleWidth = x.visible;
  g->rightBlank = x.blank;
  g->leftOffset = x.offset;
  g->windowY = y.start;
  g->visibleHeight = y.visible;
  g->bottomBlank = y.blank;
  g->topOffset = y.offset;
}

void GFileFinishOpen(GFile* g, bool withFileSize) {
  if (withFileSize) g->fileSize = qelfilesize(g->name);
  if (withFileSize && g->kind == kGFileAvi && g->fileSize >= (1ull << 31))
    Report(g->callback,
           "This AVI file is larger than 2 GB.\n\nYou need to install DirectShow to read "
           "these files.\nOtherwise, Windows will crash when the\nQEL Video Tools asks it to "
           "decompress the first frame past the 2 GB limit.\n\nYou should re-create this "
           "file in a format that supports greater than 2 GB files\n(like QuickTime) or use "
           "a series of still images.\n\nThe QEL Video Tools will try to use the file "
           "anyway unless you cancel the operation...",
           kReportWarning);
}

namespace {

// The common tail of the open: the frame window (first and last frame), the
// scaled and output sizes with the visible window, and the input and output
// rates. False when the sizes are out of bounds or a rate is 0.
bool Tail(GFile* g, int32_t firstFrame, int32_t lastFrame, int32_t outputW, int32_t outputH,
          int32_t scaleW, int32_t scaleH) {
  // A list's entries scale (and halve) themselves.
  const uint32_t halve = g->kind == kGFileList ? 0 : g->halveFlags;
  if (!GFileScaledSize(scaleW, scaleH, g->sourceWidth, g->sourceHeight, halve, &g->scaledWidth,
                       &g->scaledHeight))
    return false;
  g->outputWidth = outputW > 0 ? static_cast<uint32_t>(outputW) : g->scaledWidth;
  g->outputHeight = outputH > 0 ? static_cast<uint32_t>(outputH) : g->scaledHeight;
  if (g->outputWidth > kGFileMaxSide || g->outputHeight > kGFileMaxSide ||
      uint64_t{g->outputWidth} * g->outputHeight > kGFileMaxPixels)
    return false;
  g->outputPitch = (g->outputWidth + 3) & ~3u;
  GFileComputeWindow(g, g->scaledWidth, g->scaledHeight);
  g->unscaledBits = g->sourceBits;
  if (g->scaledWidth != g->sourceWidth || g->scaledHeight != g->sourceHeight) g->sourceBits = 32;

  if (g->sourceRateN == 0 || g->sourceRateD == 0) return false;
  int32_t n = static_cast<int32_t>(g->sourceRateN), d = static_cast<int32_t>(g->sourceRateD);
  GCDNums(&n, &d);
  g->sourceRateN = static_cast<uint32_t>(n);
  g->sourceRateD = static_cast<uint32_t>(d);
  if (g->inRateRequestN > 0 && g->inRateRequestD > 0) {
    n = g->inRateRequestN;
    d = g->inRateRequestD;
  }
  GCDNums(&n, &d);
  g->inRateN = static_cast<uint32_t>(n);
  g->inRateD = static_cast<uint32_t>(d);
  // The frame window and the output rate (the arithmetic a list also uses to
  // count an entry it knows already).
  const GFileFrameWindow w = GFileWindowFrames(g->frames, firstFrame, lastFrame, g->inRateN,
                                               g->inRateD, g->outRateRequestN, g->outRateRequestD);
  g->totalFrames = g->frames;
  g->firstFrame = w.firstIndex;
  g->frames = w.frames;
  g->outRateN = w.outRateN;
  g->outRateD = w.outRateD;
  // A period past the word's range (a rate below one frame in six hours) is
  // the longest one it holds.
  const uint64_t period = uint64_t{100000} * g->outRateD / g->outRateN;
  g->framePeriod = -static_cast<int32_t>(period < 0x7FFFFFFFu ? period : 0x7FFFFFFFu);
  g->outputFrames = w.outputFrames;
  return true;
}

}  // namespace

GFile* GFileOpenNested(const char* name, uint32_t flags, int32_t inN, int32_t inD, int32_t outN,
                       int32_t outD, int32_t scaleW, int32_t scaleH, int32_t windowX,
                       int32_t windowY, int32_t outputW, int32_t outputH, int32_t firstFrame,
                       int32_t lastFrame, uint32_t framesPerPalette, uint32_t paletteFirst,
                       uint32_t paletteColours, uint32_t shift, uint32_t systemColours,
                       uint32_t pass24, const char* paletteFile, const char* statusPrefix,
                       MediaCallback callback, uint32_t depth) {
  if (!name) return nullptr;
  auto* g = static_cast<GFile*>(utilmalloc(sizeof(GFile)));
  if (!g) return nullptr;
  std::memset(g, 0, sizeof *g);
  // Out of memory part-way (an exception from a reader): the record and
  // whatever it holds go back before the failure goes on up.
  try {
    g->image = &g->imageDesc;
    g->alphaImage = &g->alphaImageDesc;
    g->callback = callback;
    StoreFlags(g, flags);
    g->halveFlags = flags & (kGFileHalveWidth | kGFileHalveHeight);
    g->nesting = depth;
    g->inRateRequestN = inN;
    g->inRateRequestD = inD;
    g->outRateRequestN = outN;
    g->outRateRequestD = outD;
    g->scaleWidthRequest = scaleW;
    g->scaleHeightRequest = scaleH;
    g->windowRequestX = windowX;
    g->windowRequestY = windowY;
    g->framesPerPalette = framesPerPalette ? framesPerPalette : 65536;
    // Palette ranges stay inside the 256 entries.
    if (paletteFirst > 255) paletteFirst = 255;
    if (paletteColours == 0 || paletteColours > 256 - paletteFirst)
      paletteColours = 256 - paletteFirst;
    uint32_t half = (paletteColours + 1) / 2;
    g->alternationShift = shift < half ? shift : half;
    g->paletteCount = paletteColours - g->alternationShift;
    g->paletteFirst = g->paletteFirstRequest = paletteFirst;
    g->paletteColours = paletteColours;
    g->systemColours = systemColours;
    g->pass24 = pass24;
    std::snprintf(g->statusPrefix, sizeof g->statusPrefix, "%s",
                  statusPrefix ? statusPrefix : "Processing");
    auto fail = [&](bool report) {
      if (report) ReportFormatted(callback, kReportError, "Error opening: %s", name);
      GFileClose(g);
      return static_cast<GFile*>(nullptr);
    };
    if (paletteFile && std::strlen(paletteFile) > kGFileNameMax) return fail(true);
    if (paletteFile) std::snprintf(g->paletteFile, sizeof g->paletteFile, "%s", paletteFile);
    if (std::strlen(name) > kGFileNameMax) return fail(true);
    std::strcpy(g->name, name);

    char first[1024];
    int32_t f0, l0;
    bool list = GFileListNextOf(g, first, &f0, &l0) != 0;
    if (list) {
      *g->sequencePattern = 0;
      g->sequenceNext = g->sequenceEnd = g->sequenceReverse = g->sequenceOpenEnded = 0;
    } else if (GFileExtensionIs(name, ".lst")) {
      g->listFile = QELFileOpen(4096, name, QELFileModeRead);
      if (!g->listFile) return fail(true);
      list = true;
    }
    if (list) {
      // Lists nested too deep (a list naming itself, or two naming each other)
      // fail where the limit is met; the lists above pass that failure on.
      if (depth >= kGFileMaxNesting) return fail(true);
      if (!GFileOpenList(g, depth)) return fail(false);
      if (!Tail(g, firstFrame, lastFrame, outputW, outputH, 0, 0)) return fail(true);
      return g;
    }
    if (GFileHasExtension(name) && !GFileExists(name)) return fail(true);
    // The note tells this detection's shortage apart; one noted before it
    // (by the call that opens this entry of a list) is kept.
    const bool notedBefore = plat::OutOfMemoryNoted();
    plat::ClearOutOfMemoryNote();
    const bool detected = Detect(g, name);
    const bool shortOfMemory = plat::OutOfMemoryNoted();
    if (notedBefore) plat::NoteOutOfMemory();
    if (!detected) return fail(!shortOfMemory);  // the export says out of memory
    GFileFinishOpen(g, true);
    if (!Tail(g, firstFrame, lastFrame, outputW, outputH, scaleW, scaleH)) return fail(true);
    return g;
  } catch (...) {
    GFileClose(g);
    throw;
  }
}

}  // namespace vexa::media

VEXA_EXTERN_C GFile* VEXA_WINAPI GFileOpen(
    const char* name, uint32_t flags, int32_t inN, int32_t inD, int32_t outN, int32_t outD,
    int32_t scaleW, int32_t scaleH, int32_t windowX, int32_t windowY, int32_t outputW,
    int32_t outputH, int32_t firstFrame, int32_t lastFrame, uint32_t framesPerPalette,
    uint32_t paletteFirst, uint32_t paletteColours, uint32_t shift, uint32_t systemColours,
    uint32_t pass24, const char* paletteFile, const char* statusPrefix, MediaCallback callback) {
  using namespace vexa::media;
  auto outOfMemory = [&] {
    Report(callback, "Out of memory", kReportError);
    return static_cast<GFile*>(nullptr);
  };
  return vexa::GuardExport(outOfMemory, [&] {
    ListWorkScope work;
    // An open that fails after an allocation failed (its record, a list's
    // entry, a reader's buffers) says so.
    plat::ClearOutOfMemoryNote();
    GFile* g = GFileOpenNested(name, flags, inN, inD, outN, outD, scaleW, scaleH, windowX, windowY,
                               outputW, outputH, firstFrame, lastFrame, framesPerPalette,
                               paletteFirst, paletteColours, shift, systemColours, pass24,
                               paletteFile, statusPrefix, callback, 0);
    return g || !plat::OutOfMemoryNoted() ? g : outOfMemory();
  });
}
