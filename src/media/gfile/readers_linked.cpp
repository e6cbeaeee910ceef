// The default reader table: the Flic and RLA readers, AVI through the AVI
// layer (the platform's AVIFile on Windows, our own RIFF reader elsewhere),
// QuickTime and DirectShow through their readers, the sound input for
// sound-only inputs.
#include <cstdio>
#include <cstring>

#include "media/avi/avi.h"
#include "media/directshow/directshow.h"
#include "media/flic/flic.h"
#include "media/gfile/fetch.h"
#include "media/gfile/internal.h"
#include "media/gfile/readers.h"
#include "media/quicktime/quicktime.h"
#include "media/rla/rla.h"
#include "media/sfile/sfile.h"
#include "platform/crash_guard.h"

namespace vexa::media {
namespace {

using namespace vexa::avi;

// Flic: 8-bit frames at the reader's rounded pitch; the period in 10 us
// units (negative) or milliseconds gives the rate. The reader's own name
// (with the extension it found) replaces the name.
bool FlicOpen(GFile* g, const char* name) {
  QELFlic* f = QELFlicOpen(name);
  if (!f) return false;
  if (f->period == 0 || f->width == 0 || f->height == 0 || f->frames == 0) {
    QELFlicClose(f);
    return false;
  }
  g->kind = kGFileFlic;
  std::strcpy(g->kindText, "Flic");
  g->sourceWidth = f->width;
  g->sourceHeight = f->height;
  g->frames = f->frames;
  if (f->period < 0) {
    g->sourceRateN = 100000;
    g->sourceRateD = static_cast<uint32_t>(-static_cast<int64_t>(f->period));
  } else {
    g->sourceRateN = 1000;
    g->sourceRateD = static_cast<uint32_t>(f->period);
  }
  g->sourceBits = 8;
  char own[1024] = {};
  if (QELFlicGetName(f, own) && std::strlen(own) < sizeof g->name) std::strcpy(g->name, own);
  g->flic = f;
  return true;
}

// RLA: one 32-bit still (colour with matte, auxiliary panels to its right).
bool RlaOpenStill(GFile* g, const char* name) {
  RlaReader* r = RlaOpen(name);
  if (!r) return false;
  g->kind = kGFileRla;
  std::strcpy(g->kindText, "RLA still image");
  g->sourceWidth = r->rowWidth;
  g->sourceHeight = r->height;
  g->frames = 1;
  g->sourceRateN = 15;
  g->sourceRateD = 1;
  g->sourceBits = 32;
  g->hasAlpha = 1;
  g->rla = r;
  return true;
}

bool Supported(uint32_t bits) {
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The bottom-up (or, with a negative height, top-down) rows of a packed DIB.
void TakeDib(GFile* g, const AviBitmapHeader* h) {
  const uint32_t bits = h->bitCount;
  const uint32_t w = static_cast<uint32_t>(h->width < 0 ? -h->width : h->width);
  const uint32_t rows = static_cast<uint32_t>(h->height < 0 ? -h->height : h->height);
  const uint32_t colours = bits <= 8 ? (h->clrUsed ? h->clrUsed : 1u << bits) : 0;
  const uint8_t* palette = reinterpret_cast<const uint8_t*>(h) + h->size;
  uint8_t* pixels = const_cast<uint8_t*>(palette) + 4 * colours;
  const int32_t pitch = static_cast<int32_t>(((uint64_t{bits} * w / 8) + 3) & ~3ull);
  g->currentBits = bits;
  g->framePalette = bits <= 8 ? palette : nullptr;
  if (h->height < 0) {
    g->currentBase = pixels;
    g->framePitch = pitch;
  } else {
    g->currentBase = pixels + static_cast<size_t>(rows ? rows - 1 : 0) * pitch;
    g->framePitch = -pitch;
  }
}

// A video stream whose pictures no decoder here takes (a codec the build
// lacks, or bits it does not show): the input goes on without them, and
// says so.
void ReportUndecodedPictures(GFile* g, AviStream* s, const char* name, uint32_t start) {
  AviBitmapHeader h{};
  int32_t size = sizeof h;
  char coding[16] = "";
  if (AviStreamReadFormat(s, static_cast<int32_t>(start), &h, &size) &&
      size >= static_cast<int32_t>(sizeof h)) {
    if (h.compression == 1 || h.compression == 2) {
      std::snprintf(coding, sizeof coding, " (RLE%d)", h.compression == 1 ? 8 : 4);
    } else if (h.compression != 0) {
      char c[4];
      for (int i = 0; i < 4; ++i) {
        const char k = static_cast<char>(h.compression >> (8 * i));
        c[i] = k >= 0x20 && k <= 0x7E ? k : '?';
      }
      std::snprintf(coding, sizeof coding, " ('%.4s')", c);
    } else {
      std::snprintf(coding, sizeof coding, " (%u bits)", unsigned{h.bitCount});
    }
  }
  ReportFormatted(g->callback, kReportWarning,
                  "The pictures of %s%s cannot be decoded here: the input leaves them out.", name,
                  coding);
}

bool AviOpen(GFile* g, const char* name) {
  QELAVIInit();
  AviStream* s = nullptr;
  if (!plat::Guarded([&] { s = AviStreamOpenFromFile(name, kStreamTypeVideo, 0); }) || !s)
    return false;
  AviGetFrame* frames = nullptr;
  AviStreamInfo info{};
  const AviBitmapHeader* first = nullptr;
  const bool ok = plat::Guarded([&] {
    if (!AviStreamInfoGet(s, &info) || info.rate == 0 || info.scale == 0 || info.length == 0)
      return;
    frames = AviStreamGetFrameOpen(s);
    if (frames) first = static_cast<const AviBitmapHeader*>(AviStreamGetFrame(frames, info.start));
  });
  if (!ok || !first || !Supported(first->bitCount) || first->width == 0 || first->height == 0) {
    // A movie that breaks before its first frame is whole has no picture to
    // give: it says so, and no other reader takes the file.
    AviStreamBreak at{};
    if (ok && !first && AviStreamBroken(s, &at) && at.wholeSamples == 0) {
      GFileReportBreak(g, 1, at.damaged);
      g->stillState |= kGFileInputBroken;
    } else if (ok && info.rate && info.scale && info.length) {
      ReportUndecodedPictures(g, s, name, info.start);
    }
    plat::Guarded([&] {
      if (frames) AviStreamGetFrameClose(frames);
      AviStreamRelease(s);
    });
    return false;
  }
  g->kind = kGFileAvi;
  std::strcpy(g->kindText, "AVI");
  g->sourceWidth = static_cast<uint32_t>(first->width < 0 ? -first->width : first->width);
  g->sourceHeight = static_cast<uint32_t>(first->height < 0 ? -first->height : first->height);
  g->sourceBits = first->bitCount;
  g->sourceRateN = info.rate;
  g->sourceRateD = info.scale;
  g->frames = info.length;
  g->aviStart = info.start;
  g->aviStream = s;
  g->aviFrameReader = frames;
  plat::Guarded([&] {
    if (AviStream* a = AviStreamOpenFromFile(name, kStreamTypeAudio, 0)) {
      g->hasSound = 1;
      // The format's first 16 bytes, as the sound input reads it: any PCM
      // format that long counts, whatever extra words follow them.
      AviWaveFormat w{};
      int32_t size = 16;
      const int32_t length = AviStreamLength(a);
      if (AviStreamReadFormat(a, AviStreamStart(a), &w, &size) && size >= 16 &&
          w.formatTag == kWaveFormatPcm && length > 0)
        g->aviSoundBytes = static_cast<uint32_t>(uint64_t(length) * w.bitsPerSample * w.channels /
                                                 8 / info.length);
      AviStreamRelease(a);
    }
  });
  return true;
}

int AviFetch(GFile* g) {
  auto* s = static_cast<AviStream*>(g->aviStream);
  auto* frames = static_cast<AviGetFrame*>(g->aviFrameReader);
  const int32_t sample = static_cast<int32_t>(g->aviStart + g->firstFrame + g->framesRead);
  const AviBitmapHeader* dib = nullptr;
  int32_t bytes = 0;
  // A file that breaks ends before its first frame that is not whole.
  AviStreamBreak at{};
  if (AviStreamBroken(s, &at) && uint64_t{g->firstFrame} + g->framesRead >= at.wholeSamples) {
    GFileReportBreak(g, uint64_t{at.wholeSamples} + 1, at.damaged);
    return kGFileFetchBroken;
  }
  if (!plat::Guarded([&] {
        AviStreamRead(s, sample, 1, nullptr, 0, &bytes, nullptr);
        dib = static_cast<const AviBitmapHeader*>(AviStreamGetFrame(frames, sample));
      }))
    return kGFileFetchCrashed;
  g->frameBytes = static_cast<uint32_t>(bytes > 0 ? bytes : 0) + g->aviSoundBytes;
  // A break found as this frame was read (a chunk the index named is not
  // there) ends the input as one found at the open does.
  if (!dib && AviStreamBroken(s, &at) &&
      uint64_t{g->firstFrame} + g->framesRead >= at.wholeSamples) {
    GFileReportBreak(g, uint64_t{at.wholeSamples} + 1, at.damaged);
    return kGFileFetchBroken;
  }
  if (!dib || !Supported(dib->bitCount)) return kGFileFetchNothing;
  // A frame of another size than the first one is not taken (its rows would
  // not fit the pipeline's frames).
  if (static_cast<uint32_t>(dib->width < 0 ? -dib->width : dib->width) != g->sourceWidth ||
      static_cast<uint32_t>(dib->height < 0 ? -dib->height : dib->height) != g->sourceHeight)
    return kGFileFetchNothing;
  TakeDib(g, dib);
  return kGFileFetchOk;
}

bool QuickTimeOpen(GFile* g, const char* name) {
  QTFile* q = nullptr;
  if (!plat::Guarded([&] {
        q = QTFileOpen(name, static_cast<uint32_t>(g->inRateRequestN),
                       static_cast<uint32_t>(g->inRateRequestD), g->callback);
      }) ||
      !q)
    return false;
  g->kind = kGFileQuickTime;
  std::strcpy(g->kindText, "QuickTime");
  g->quickTime = q;
  g->sourceWidth = q->width;
  g->sourceHeight = q->height;
  g->frames = q->frames;
  g->sourceRateN = q->rateNumerator;
  g->sourceRateD = q->rateDenominator;
  g->sourceBits = q->bits;
  g->hasSound = q->hasSound;
  g->hasAlpha = q->hasAlpha;
  return Supported(q->bits);
}

int QuickTimeFetch(GFile* g) {
  auto* q = static_cast<QTFile*>(g->quickTime);
  const bool first = g->framesRead == 0;
  if (!plat::Guarded([&] {
        if (first) QTFileGoto(q, g->firstFrame);
        QTFileGet(q);
      }))
    return kGFileFetchCrashed;
  if (!q->pixels) return kGFileFetchNothing;
  g->currentBase = q->pixels;
  g->framePitch = static_cast<int32_t>(q->pitch);
  g->currentBits = q->bits;
  g->framePalette = nullptr;
  g->frameBytes = q->frameSize;
  return kGFileFetchOk;
}

bool DirectShowOpen(GFile* g, const char* name) {
  // An AVI our reader keeps from the platform is read by the AVI probe.
  if (!AviPlatformMayRender(name)) return false;
  DSFile* d = nullptr;
  if (!plat::Guarded([&] { d = DSFileOpen(name); }) || !d) return false;
  g->kind = kGFileDirectShow;
  std::strcpy(g->kindText, "DirectShow");
  g->directShow = d;
  g->sourceWidth = d->width;
  g->sourceHeight = d->height;
  g->frames = d->frameCount;
  g->sourceRateN = d->rateNumerator;
  g->sourceRateD = d->rateDenominator;
  g->sourceBits = d->bits;
  g->hasSound = d->hasAudio;
  g->hasAlpha = d->alpha;
  return Supported(d->bits);
}

int DirectShowFetch(GFile* g) {
  auto* d = static_cast<DSFile*>(g->directShow);
  if (g->framesRead == 0) d->nextFrame = g->firstFrame;
  if (!plat::Guarded([&] { DSFileGet(d); })) return kGFileFetchCrashed;
  if (!d->frame) return kGFileFetchNothing;
  g->currentBits = d->bits;
  g->currentBase = d->frame + static_cast<size_t>(d->height ? d->height - 1 : 0) * d->pitch;
  g->framePitch = -static_cast<int32_t>(d->pitch);
  g->framePalette = d->bits <= 8 ? d->palette : nullptr;
  g->frameBytes = d->frameCount ? static_cast<uint32_t>(d->fileSize / d->frameCount) : 0;
  return kGFileFetchOk;
}

bool SoundOpen(GFile* g, const char* name) {
  SFile* s = SFileOpen(name, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  if (!s) return false;
  const uint64_t perSecond = uint64_t{s->srcRate} * s->srcBlock;
  if (perSecond == 0) {
    SFileClose(s);
    return false;
  }
  g->kind = kGFileSoundOnly;
  std::strcpy(g->kindText, "Sound-only");
  std::snprintf(g->name, sizeof g->name, "%.1023s", s->name);
  const uint64_t frames = s->total * 15 / perSecond + 1;
  g->frames = frames > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
  g->sourceWidth = g->sourceHeight = 4;
  g->sourceBits = 8;
  g->sourceRateN = 15;
  g->sourceRateD = 1;
  g->hasSound = 1;
  SFileClose(s);
  return true;
}

int Fetch(GFile* g) {
  switch (g->kind) {
    case kGFileAvi:
      return AviFetch(g);
    case kGFileQuickTime:
      return QuickTimeFetch(g);
    case kGFileDirectShow:
      return DirectShowFetch(g);
    default:
      return kGFileFetchNothing;
  }
}

void Close(GFile* g) {
  if (g->aviFrameReader) AviStreamGetFrameClose(static_cast<AviGetFrame*>(g->aviFrameReader));
  if (g->aviStream) AviStreamRelease(static_cast<AviStream*>(g->aviStream));
  if (g->quickTime) QTFileClose(static_cast<QTFile*>(g->quickTime));
  if (g->directShow) DSFileClose(static_cast<DSFile*>(g->directShow));
  if (g->flic) QELFlicClose(static_cast<QELFlic*>(g->flic));
  if (g->rla) RlaClose(static_cast<RlaReader*>(g->rla));
  g->aviFrameReader = g->aviStream = g->quickTime = g->directShow = g->flic = g->rla = nullptr;
}

const GFileReaders kLinked = {FlicOpen, RlaOpenStill, QuickTimeOpen, DirectShowOpen,
                              AviOpen,  SoundOpen,    Fetch,         Close};
const GFileReaders* g_readers = &kLinked;

}  // namespace

const GFileReaders& GFileReaderTable() {
  return *g_readers;
}
void GFileSetReaders(const GFileReaders* readers) {
  g_readers = readers ? readers : &kLinked;
}

}  // namespace vexa::media
