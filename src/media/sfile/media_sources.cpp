// The sound input's media sources: AVI sound streams through the AVI layer,
// QuickTime sound and DirectShow sound through their readers.
#include "media/sfile/media_sources.h"

#include <cstdint>
#include <cstring>

#include "media/avi/avi.h"
#include "media/directshow/directshow.h"
#include "media/quicktime/quicktime.h"
#include "media/sfile/sfile.h"

namespace vexa::sfile {
namespace {

constexpr uint32_t kReadChunk = 16384;

// Only what the conversion reads: 8 or 16 bits, 1 or 2 channels, a rate.
bool Convertible(uint32_t rate, uint32_t bits, uint32_t channels) {
  return rate != 0 && (bits == 8 || bits == 16) && (channels == 1 || channels == 2);
}

void SetSource(SFile* s, uint32_t rate, uint32_t bits, uint32_t channels, uint64_t total,
               uint32_t kind, const char* text) {
  s->srcRate = rate;
  s->srcBits = bits;
  s->srcChannels = channels;
  s->srcBlock = channels * bits / 8;
  s->total = total;
  s->kind = kind;
  CopyText(s->kindText, text, sizeof s->kindText);
  s->bufferSize = kReadChunk;
}

uint32_t PeriodOfRate(uint64_t numerator, uint64_t denominator) {
  if (numerator == 0 || denominator == 0) return 0;
  const uint64_t p = 100000 * denominator / numerator;
  return p > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(p);
}

}  // namespace

bool OpenDirectShowSound(SFile* s, const char* name, uint32_t* framePeriod) {
  char n[kSFileTextBytes];
  if (!WithDefaultExtension(n, name, ".avi", sizeof n)) return false;
  // An AVI our reader keeps from the platform is read by the AVI source.
  if (!vexa::avi::AviPlatformMayRender(n)) return false;
  DSSFile* d = DSSFileOpen(n, 0);
  if (!d) return false;
  if (!Convertible(d->rate, d->bits, d->channels)) {
    DSSFileClose(d);
    return false;
  }
  SetSource(s, d->rate, d->bits, d->channels, d->totalBytes, kSFileDirectShow, "DirectShow");
  s->directShowSound = d;
  // Frame numbers count frames of the file's video; 15 a second without one.
  *framePeriod = PeriodOfRate(15, 1);
  if (DSFile* v = DSFileOpen(n)) {
    if (const uint32_t p = PeriodOfRate(v->rateNumerator, v->rateDenominator)) *framePeriod = p;
    DSFileClose(v);
  }
  return true;
}

bool OpenAviSound(SFile* s, const char* name, int32_t track, uint32_t* framePeriod) {
  using namespace vexa::avi;
  if (track < 0) return false;
  char n[kSFileTextBytes];
  if (!WithDefaultExtension(n, name, ".avi", sizeof n)) return false;
  AviInit();
  AviStream* a = AviStreamOpenFromFile(n, kStreamTypeAudio, static_cast<uint32_t>(track));
  if (!a) return false;
  const int32_t first = AviStreamStart(a);
  AviWaveFormat w{};
  int32_t size = 16;
  bool ok = first >= 0 && AviStreamReadFormat(a, first, &w, &size) && size >= 16 &&
            w.formatTag == kWaveFormatPcm &&
            Convertible(w.samplesPerSec, w.bitsPerSample, w.channels);
  if (ok) {
    // A file whose only picture information is a rate other than the sound's
    // is left to the next reader.
    if (AviFile* f = AviFileOpen(n, kAviOpenRead)) {
      AviFileInfo info{};
      if (AviFileInfoGet(f, &info)) ok = info.width || info.height || info.rate == w.samplesPerSec;
      AviFileRelease(f);
    }
  }
  const int32_t length = ok ? AviStreamLength(a) : -1;
  if (!ok || length < 0) {
    AviStreamRelease(a);
    return false;
  }
  const uint32_t block = w.channels * w.bitsPerSample / 8u;
  SetSource(s, w.samplesPerSec, w.bitsPerSample, w.channels, static_cast<uint64_t>(length) * block,
            kSFileAvi, "AVI");
  s->aviStream = a;
  s->aviStreamStart = first;
  *framePeriod = 0;  // milliseconds without a video stream
  if (AviStream* v = AviStreamOpenFromFile(n, kStreamTypeVideo, 0)) {
    AviStreamInfo info{};
    if (AviStreamInfoGet(v, &info)) *framePeriod = PeriodOfRate(info.rate, info.scale);
    AviStreamRelease(v);
  }
  return true;
}

bool OpenQuickTimeSound(SFile* s, const char* name, int32_t track, uint32_t* framePeriod) {
  char n[kSFileTextBytes];
  if (!WithDefaultExtension(n, name, ".mov", sizeof n)) return false;
  QTSFile* q = QTSFileOpen(n, track < 0 ? 0u : static_cast<uint32_t>(track), s->callback);
  if (!q) return false;
  if (!Convertible(q->rate, q->bits, q->channels)) {
    QTSFileClose(q);
    return false;
  }
  SetSource(s, q->rate, q->bits, q->channels, q->totalBytes, kSFileQuickTime, "QuickTime");
  s->quickTimeSound = q;
  *framePeriod = PeriodOfRate(q->frameRateNumerator, q->frameRateDenominator);
  return true;
}

bool StartMediaSound(SFile* s, uint32_t startMs) {
  const uint64_t samples = static_cast<uint64_t>(startMs) * s->srcRate / 1000;
  const uint64_t bytes = samples * s->srcBlock;
  if (bytes >= s->total) return false;  // a start past the data plays the whole source
  s->total -= bytes;
  if (s->kind == kSFileAvi) {
    s->aviPosition += static_cast<uint32_t>(samples);
    s->aviFirstPosition = s->aviPosition;
  } else if (s->kind == kSFileQuickTime) {
    s->quickTimeStart = startMs;
  }
  return true;
}

uint32_t ReadMediaSound(SFile* s, uint8_t* to, uint32_t want) {
  switch (s->kind) {
    case kSFileAvi: {
      const int32_t samples = static_cast<int32_t>(want / s->srcBlock);
      int32_t bytes = 0, read = 0;
      // Stream positions are 32-bit: sound past that range cannot be asked
      // for, and the source ends there.
      const int64_t at = int64_t{s->aviStreamStart} + s->aviPosition;
      if (at > INT32_MAX ||
          !vexa::avi::AviStreamRead(static_cast<vexa::avi::AviStream*>(s->aviStream),
                                    static_cast<int32_t>(at), samples, to,
                                    static_cast<int32_t>(want), &bytes, &read) ||
          read <= 0 || bytes <= 0) {
        // A break found by this read, where the last read ended.
        vexa::avi::AviStreamBreak cut{};
        if (!s->broken &&
            vexa::avi::AviStreamBroken(static_cast<vexa::avi::AviStream*>(s->aviStream), &cut) &&
            s->aviPosition == cut.wholeSamples && cut.wholeSamples > 0)
          ReportBreak(s, cut.frame, cut.damaged);
        s->end = 1;
        s->remaining = 0;
        return 0;
      }
      // The sound of a file that breaks ends with the last of it before the
      // break, and says where.
      const uint32_t before = s->aviPosition;
      s->aviPosition += static_cast<uint32_t>(read);
      vexa::avi::AviStreamBreak cut{};
      if (vexa::avi::AviStreamBroken(static_cast<vexa::avi::AviStream*>(s->aviStream), &cut) &&
          before < cut.wholeSamples && s->aviPosition >= cut.wholeSamples)
        ReportBreak(s, cut.frame, cut.damaged);
      return static_cast<uint32_t>(bytes) < want ? static_cast<uint32_t>(bytes) : want;
    }
    case kSFileQuickTime:
      return QTSFileGet(static_cast<QTSFile*>(s->quickTimeSound), to, want);
    case kSFileDirectShow:
      return DSSFileGet(static_cast<DSSFile*>(s->directShowSound), to, want);
    default:
      return 0;
  }
}

void ResetMediaSound(SFile* s) {
  if (s->kind == kSFileAvi) s->aviPosition = s->aviFirstPosition;
  if (s->kind == kSFileQuickTime && s->quickTimeSound)
    QTSFileGoto(static_cast<QTSFile*>(s->quickTimeSound), s->quickTimeStart);
  if (s->kind == kSFileDirectShow && s->directShowSound)
    DSSFileReset(static_cast<DSSFile*>(s->directShowSound));
}

void CloseMediaSound(SFile* s) {
  if (s->aviStream) vexa::avi::AviStreamRelease(static_cast<vexa::avi::AviStream*>(s->aviStream));
  if (s->quickTimeSound) QTSFileClose(static_cast<QTSFile*>(s->quickTimeSound));
  if (s->directShowSound) DSSFileClose(static_cast<DSSFile*>(s->directShowSound));
  s->aviStream = s->quickTimeSound = s->directShowSound = nullptr;
}

}  // namespace vexa::sfile
