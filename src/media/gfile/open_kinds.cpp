// The probes of the kinds this library reads itself: Kavrin, Vexa, a video
// appended to a program file, still images through the kit, raw frame files,
// and lists and numbered sequences.
#include <cstring>

#include "decoder/movie/movie.h"
#include "kavrin/kavin.h"
#include "media/exe_offset/exe_offset.h"
#include "media/gfile/internal.h"
#include "media/gfile/raw_frames.h"
#include "media/list/list.h"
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

}  // namespace

bool GFileOpenStill(GFile* g, const char* name, uint32_t kind) {
  const StillKind* s = nullptr;
  for (const StillKind& k : kStillKinds)
    if (k.kind == kind) s = &k;
  if (!s) return false;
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

GFile* OpenEntry(GFile* g, const char* name, int32_t first, int32_t last) {
  ReportFormatted(g->callback, kReportProgress, "Opening %s...", name);
  // Entries scale, halve and (un)premultiply themselves; the list only copies.
  const uint32_t flags = g->normalisedFlags | g->halveFlags |
                         (g->premultiply ? uint32_t{kGFilePremultiply} : 0u) |
                         (g->unpremultiply ? uint32_t{kGFileUnpremultiply} : 0u);
  return GFileOpenNested(name, flags, g->inRateRequestN, g->inRateRequestD, g->outRateRequestN,
                         g->outRateRequestD, g->scaleWidthRequest, g->scaleHeightRequest, 0, 0, 0,
                         0, first, last, 65536, 0, 256, 0, 0, 2, nullptr, "", g->callback,
                         g->nesting + 1);
}

void RewindList(GFile* g) {
  if (g->listFile) QELFileSetPos(g->listFile, 0);
  g->sequenceNext = g->sequenceEnd = g->sequenceReverse = g->sequenceOpenEnded = 0;
  g->listRepeat = 0;
}

}  // namespace

GFile* GFileOpenListEntry(GFile* g, const char* name, int32_t first, int32_t last) {
  return OpenEntry(g, name, first, last);
}

bool GFileOpenList(GFile* g, uint32_t) {
  std::strcpy(g->kindText, "List");
  bool firstEntry = true;
  uint64_t frames = 0;
  for (;;) {
    char name[1024];
    int32_t first, last;
    if (!GFileListNextOf(g, name, &first, &last)) break;
    GFile* e = OpenEntry(g, name, first, last);
    if (!e) return false;
    if (e->sourceBits > g->sourceBits) g->sourceBits = e->sourceBits;
    if (e->scaledWidth > g->sourceWidth) g->sourceWidth = e->scaledWidth;
    if (e->scaledHeight > g->sourceHeight) g->sourceHeight = e->scaledHeight;
    if (firstEntry) {
      g->sourceRateN = e->outRateN;
      g->sourceRateD = e->outRateD;
      firstEntry = false;
    }
    g->hasSound |= e->hasSound;
    g->hasAlpha |= e->hasAlpha;
    frames += e->outputFrames;
    g->fileSize += e->fileSize;
    GFileClose(e);
  }
  if (frames == 0) {
    Report(g->callback, "No files in the list file.", kReportError);
    return false;
  }
  g->frames = frames > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
  g->kind = kGFileList;
  g->deinterlace = 0;
  RewindList(g);
  return true;
}

void GFileRewindList(GFile* g) {
  RewindList(g);
}

}  // namespace vexa::media
