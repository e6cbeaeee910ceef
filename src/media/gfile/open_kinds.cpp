// The probes of the kinds this library reads itself: Kavrin, Vexa, a video
// appended to a program file, still images through the kit, raw frame files,
// and lists and numbered sequences.
#include <cstring>

#include "decoder/movie/movie.h"
#include "kavrin/kavin.h"
#include "media/exe_offset/exe_offset.h"
#include "media/gfile/geometry.h"
#include "media/gfile/internal.h"
#include "media/gfile/raw_frames.h"
#include "media/list/list.h"
#include "media/list/list_work.h"
#include "platform/crash_guard.h"
#include "platform/file.h"

namespace vexa::media {
namespace {

bool FromKavrin(GFile* g, KavinMovie* k) {
  // A header period of 0 ("no period") plays at 15 frames a second unless the
  // host gives an input rate.
  uint32_t n = 15, d = 1;
  if (k->header.framePeriod != 0) GFileRateFromPeriod(k->header.framePeriod, &n, &d);
  g->kavrin = k;
  g->kind = kGFileKavrin;
  std::strcpy(g->kindText, "Kavrin");
  g->sourceWidth = k->header.width;
  g->sourceHeight = k->header.height;
  g->frames = k->header.frameCount;
  g->sourceRateN = n;
  g->sourceRateD = d;
  g->sourceBits = 8;
  for (uint32_t t = 0; t < kKavinTracks; ++t) {
    g->soundTrackWords[t] = k->header.trackWords[t];
    if (k->header.trackWords[t]) g->hasSound = 1;
  }
  return true;
}

bool FromVexa(GFile* g, VexaMovie* m) {
  if (!m->frameCount || !m->rateNumerator || !m->rateDenominator || !m->width || !m->height) {
    VexaMovieClose(m);
    return false;
  }
  g->vexa = m;
  g->kind = kGFileVexa;
  std::strcpy(g->kindText, "Vexa");
  g->sourceWidth = m->width;
  g->sourceHeight = m->height;
  g->frames = m->frameCount;
  g->sourceRateN = m->rateNumerator;
  g->sourceRateD = m->rateDenominator;
  g->hasAlpha = (m->headerFlags & 0x100000) ? 1 : 0;
  g->sourceBits = 32;
  g->hasSound = m->trackCount > 0;
  for (uint32_t t = 0; t < m->trackCount && t < 256; ++t) {
    g->soundTrackWords[t] = m->trackFlags[t];
    g->vexaTrackIds[t] = m->trackIds[t];
  }
  return true;
}

}  // namespace

bool GFileOpenKavrin(GFile* g, const char* name) {
  KavinMovie* k = KavinOpen(name, 0, 0);
  return k && FromKavrin(g, k);
}

bool GFileOpenVexa(GFile* g, const char* name) {
  VexaSetNextSoundTracks(0, nullptr);
  VexaMovie* m = VexaMovieOpen(name, 0x8104000);
  return m && FromVexa(g, m);
}

bool GFileOpenAppended(GFile* g, const char* name) {
  uint32_t offset;
  if (!ExeOffsetString(name, &offset)) return false;
  plat::File* f = plat::FileOpen(name, plat::kFileRead, plat::FileShare::kRead,
                                 plat::FileMode::kOpenExisting, plat::kFileSequential);
  if (!f) return false;
  void* native = reinterpret_cast<void*>(plat::FileNative(f));
  g->appendedHandle = reinterpret_cast<intptr_t>(f);
  g->appendedOffset = offset;
  if (plat::FileSeek(f, offset)) {
    if (KavinMovie* k = KavinOpen(native, kKavinOpenHandle, 0)) {
      if (FromKavrin(g, k)) return true;
    }
  }
  if (plat::FileSeek(f, offset)) {
    VexaSetNextSoundTracks(0, nullptr);
    if (VexaMovie* m = VexaMovieOpen(native, 0x8b04000)) {
      if (FromVexa(g, m)) return true;
    }
  }
  plat::FileClose(f);
  g->appendedHandle = 0;
  g->appendedOffset = 0;
  return false;
}

namespace {

struct StillKind {
  uint32_t kind;
  const char* text;
  int32_t(VEXA_WINAPI* info)(const char*, QELImageInfo*);
  GFileStillLoader load;
  GFileStillAlphaLoader alphaLoad;
};

const StillKind kStillKinds[] = {
    {kGFileBmp, "BMP still image", bmpinfo, loadbmp, nullptr},
    {kGFileGif, "GIF still image", gifinfo, loadgif, nullptr},
    {kGFileTiff, "TIF still image", tiffinfo, loadtif, loadtifwithalpha},
    {kGFileJpeg, "JPEG still image", jpeginfo, loadjpg, nullptr},
    {kGFileTga, "TGA still image", tgainfo, loadtga, loadtgawithalpha},
    {kGFilePng, "PNG still image", pnginfo, loadpng, loadpngwithalpha},
    {kGFilePcx, "PCX still image", pcxinfo, loadpcx, nullptr},
};

// Whether a file's first bytes can begin a still of the kind: the same
// marks its reader asks for first. Detection reads these bytes only; the
// kit's reader, which reads the whole file, runs on a file that has them.
bool StillHeaderIs(const char* name, uint32_t kind) {
  plat::File* f =
      plat::FileOpen(name, plat::kFileRead, plat::FileShare::kRead, plat::FileMode::kOpenExisting);
  if (!f) return false;
  uint8_t d[18] = {};
  uint32_t n = 0;
  const bool read = plat::FileRead(f, d, sizeof d, &n);
  plat::FileClose(f);
  if (!read) return false;
  switch (kind) {
    case kGFileBmp:
      return n >= 2 && d[0] == 'B' && d[1] == 'M';
    case kGFileGif:
      return n >= 3 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F';
    case kGFilePcx:
      return n >= 3 && d[0] == 0x0A && d[2] <= 1;
    case kGFileTga:
      return n >= 18 && d[1] <= 1 && (d[2] & ~8u) >= 1 && (d[2] & ~8u) <= 3;
    case kGFileTiff:
      return n >= 4 && ((d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
                        (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43)));
    case kGFileJpeg:
      return n >= 2 && d[0] == 0xFF && d[1] == 0xD8;
    case kGFilePng:
      return n >= 4 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G';
    default:
      return true;
  }
}

}  // namespace

bool GFileOpenStill(GFile* g, const char* name, uint32_t kind) {
  const StillKind* s = nullptr;
  for (const StillKind& k : kStillKinds)
    if (k.kind == kind) s = &k;
  if (!s || !StillHeaderIs(name, kind)) return false;
  QELImageInfo info{};
  int32_t status = -1;
  // The kit's information calls run guarded: a crash is a failed probe.
  if (!plat::Guarded([&] { status = s->info(name, &info); }) || status != 0) return false;
  if (info.width < 1 || info.height < 1 || info.width > QELImageMaxSide ||
      info.height > QELImageMaxSide)
    return false;
  if (kind == kGFileGif && info.imageCount != 1) return false;
  if (kind == kGFileTga && info.depth > 32) return false;
  g->kind = kind;
  std::strcpy(g->kindText, s->text);
  g->sourceWidth = info.width;
  g->sourceHeight = info.height;
  g->sourceBits = info.bits < 8 ? 8 : info.bits > 8 ? 24 : 8;
  g->stillLoader = s->load;
  g->stillAlphaLoader = nullptr;
  if (info.hasAlpha && s->alphaLoad) {
    g->stillAlphaLoader = s->alphaLoad;
    g->hasAlpha = 1;
  }
  g->frames = 1;
  g->sourceRateN = 15;
  g->sourceRateD = 1;
  return true;
}

bool GFileOpenRaw(GFile* g, const char* name) {
  char candidate[1030];
  std::strcpy(candidate, name);
  if (!GFileHasExtension(name)) std::strcat(candidate, ".raw");
  QELFile* f = QELFileOpen(4096, candidate, QELFileModeRead);
  if (!f) return false;
  RawFrameHeader h;
  uint32_t n, d;
  if (!RawFrameReadHeader(f, &h) || !RawFrameRate(h.period, &n, &d)) {
    QELFileClose(f);
    return false;
  }
  std::strcpy(g->name, candidate);
  g->rawFile = f;
  g->kind = kGFileRaw;
  g->sourceWidth = h.width;
  g->sourceHeight = h.height;
  g->frames = h.frames;
  g->sourceRateN = n;
  g->sourceRateD = d;
  g->sourceBits = 8;
  return true;
}

uint32_t GFileListNextOf(GFile* g, char* name, int32_t* first, int32_t* last) {
  GFileListWalk w{g->listFile,           g->name,          g->sequencePattern,
                  &g->sequenceNext,      &g->sequenceEnd,  &g->sequenceReverse,
                  &g->sequenceOpenEnded, &g->listRepeat,   g->listRepeatEntry,
                  &g->listRepeatStart,   &g->listRepeatEnd};
  return GFileListNext(w, name, first, last);
}

namespace {

// The open arguments an entry is opened with, besides its name and window.
uint32_t EntryFlags(const GFile* g) {
  // Entries scale, halve and (un)premultiply themselves; the list only copies.
  return g->normalisedFlags | g->halveFlags | (g->premultiply ? uint32_t{kGFilePremultiply} : 0u) |
         (g->unpremultiply ? uint32_t{kGFileUnpremultiply} : 0u);
}

GFile* OpenEntry(GFile* g, const char* name, int32_t first, int32_t last) {
  // The host may cancel while a list is opened or counted.
  if (Cancels(ReportFormatted(g->callback, kReportProgress, "Opening %s...", name))) return nullptr;
  if (!ListTakeOpen(name)) {
    Report(g->callback, kGFileListTooLong, kReportError);
    return nullptr;
  }
  return GFileOpenNested(name, EntryFlags(g), g->inRateRequestN, g->inRateRequestD,
                         g->outRateRequestN, g->outRateRequestD, g->scaleWidthRequest,
                         g->scaleHeightRequest, 0, 0, 0, 0, first, last, 65536, 0, 256, 0, 0, 2,
                         nullptr, "", g->callback, g->nesting + 1);
}

void RewindList(GFile* g) {
  if (g->listFile) QELFileSetPos(g->listFile, 0);
  g->sequenceNext = g->sequenceEnd = g->sequenceReverse = g->sequenceOpenEnded = 0;
  g->listRepeat = 0;
}

// What an entry adds to its list's count.
struct EntryCount {
  uint32_t sourceBits, scaledWidth, scaledHeight, outRateN, outRateD, hasSound, hasAlpha;
  uint64_t frames, fileSize;
};

// What an entry gives before its frame window: a line that names it again,
// whatever frames it asks for, is counted from these by arithmetic.
struct EntryFacts {
  uint32_t sourceBits, scaledWidth, scaledHeight, hasSound, hasAlpha;
  uint32_t totalFrames, inRateN, inRateD;
  uint32_t height;  // lists it holds, itself included (0: not a list)
  uint64_t fileSize;
};

// What the facts depend on besides the name: the entry's open arguments.
struct EntryTag {
  uint32_t words[8];
  explicit EntryTag(const GFile* g)
      : words{'G',
              EntryFlags(g),
              static_cast<uint32_t>(g->inRateRequestN),
              static_cast<uint32_t>(g->inRateRequestD),
              static_cast<uint32_t>(g->outRateRequestN),
              static_cast<uint32_t>(g->outRateRequestD),
              static_cast<uint32_t>(g->scaleWidthRequest),
              static_cast<uint32_t>(g->scaleHeightRequest)} {}
};

EntryFacts FactsOf(const GFile* e) {
  return {e->sourceBits, e->scaledWidth, e->scaledHeight,
          e->hasSound,   e->hasAlpha,    e->totalFrames,
          e->inRateN,    e->inRateD,     e->kind == kGFileList ? e->listHeight : 0u,
          e->fileSize};
}

EntryCount CountOf(const GFile* g, const EntryFacts& f, int32_t first, int32_t last) {
  const GFileFrameWindow w = GFileWindowFrames(f.totalFrames, first, last, f.inRateN, f.inRateD,
                                               g->outRateRequestN, g->outRateRequestD);
  return {f.sourceBits, f.scaledWidth, f.scaledHeight, w.outRateN, w.outRateD,
          f.hasSound,   f.hasAlpha,    w.outputFrames, f.fileSize};
}

constexpr uint64_t kCountLimit = 1ull << 40;  // far past what the record holds

// Adds an entry, times over: the largest sizes and bits, any sound or alpha,
// the sums of frames and bytes.
void Merge(EntryCount* into, const EntryCount& e, uint64_t times) {
  if (e.sourceBits > into->sourceBits) into->sourceBits = e.sourceBits;
  if (e.scaledWidth > into->scaledWidth) into->scaledWidth = e.scaledWidth;
  if (e.scaledHeight > into->scaledHeight) into->scaledHeight = e.scaledHeight;
  into->hasSound |= e.hasSound;
  into->hasAlpha |= e.hasAlpha;
  into->frames = ListSaturatingAdd(into->frames, e.frames, times, kCountLimit);
  into->fileSize = ListSaturatingAdd(into->fileSize, e.fileSize, times, ~0ull);
}

// The entry's count for this line: from what the call knows of it, or by
// opening it (and remembering it). False when the list fails here.
bool CountEntry(GFile* g, const char* name, int32_t first, int32_t last, EntryFacts* facts,
                EntryCount* count) {
  const EntryTag tag(g);
  switch (ListRecall(name, tag.words, sizeof tag.words, facts, sizeof *facts)) {
    case ListRecallResult::kSpent:
      Report(g->callback, kGFileListTooLong, kReportError);
      return false;
    case ListRecallResult::kHit:
      // Known, unless its lists would now nest too deep: then the open fails
      // where the limit is met, as it would have.
      if (g->nesting + 1 + facts->height <= kGFileMaxNesting) {
        *count = CountOf(g, *facts, first, last);
        return true;
      }
      break;
    case ListRecallResult::kMiss:
      break;
  }
  GFile* e = OpenEntry(g, name, first, last);
  if (!e) return false;
  *facts = FactsOf(e);
  *count = {e->sourceBits, e->scaledWidth, e->scaledHeight, e->outRateN, e->outRateD,
            e->hasSound,   e->hasAlpha,    e->outputFrames, e->fileSize};
  GFileClose(e);
  ListRemember(name, tag.words, sizeof tag.words, facts, sizeof *facts);
  return true;
}

}  // namespace

GFile* GFileOpenListEntry(GFile* g, const char* name, int32_t first, int32_t last) {
  return OpenEntry(g, name, first, last);
}

// Counts the list: every entry the call has not met yet opened once, the
// others counted from memory; a line's repeats are counted by multiplying
// what its first pass gave, never by opening it again.
bool GFileOpenList(GFile* g, uint32_t) {
  std::strcpy(g->kindText, "List");
  EntryCount total{};
  EntryCount line{};  // the first pass of the repeated line being read
  bool firstEntry = true;
  uint32_t height = 1;
  for (;;) {
    char name[1024];
    int32_t first, last;
    const int32_t repeatBefore = g->listRepeat;
    if (!GFileListNextOf(g, name, &first, &last)) break;
    if (g->listRepeat < repeatBefore) {
      // The walk starts the line over: its first pass is whole, and the
      // passes left (this one included) add the same again.
      Merge(&total, line, static_cast<uint32_t>(repeatBefore));
      g->listRepeat = 0;
      g->sequenceNext = g->sequenceEnd = g->sequenceReverse = g->sequenceOpenEnded = 0;
      continue;
    }
    if (repeatBefore == 0) line = EntryCount{};
    EntryFacts facts;
    EntryCount count;
    if (!CountEntry(g, name, first, last, &facts, &count)) return false;
    if (facts.height + 1 > height) height = facts.height + 1;
    if (firstEntry) {
      g->sourceRateN = count.outRateN;
      g->sourceRateD = count.outRateD;
      firstEntry = false;
    }
    Merge(&total, count, 1);
    Merge(&line, count, 1);
  }
  if (total.frames == 0) {
    Report(g->callback, "No files in the list file.", kReportError);
    return false;
  }
  g->sourceBits = total.sourceBits;
  g->sourceWidth = total.scaledWidth;
  g->sourceHeight = total.scaledHeight;
  g->hasSound = total.hasSound;
  g->hasAlpha = total.hasAlpha;
  g->fileSize = total.fileSize;
  g->frames = total.frames > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total.frames);
  g->listHeight = height;
  g->kind = kGFileList;
  g->deinterlace = 0;
  RewindList(g);
  return true;
}

void GFileRewindList(GFile* g) {
  RewindList(g);
}

void GFileCloseListEntry(GFile* g) {
  if (!g->listEntry) return;
  GFileClose(g->listEntry);
  g->listEntry = nullptr;
  g->currentBase = nullptr;
  g->windowPointer = nullptr;
  g->framePalette = nullptr;
}

}  // namespace vexa::media
