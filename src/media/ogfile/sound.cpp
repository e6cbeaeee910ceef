// The AVI sound track: OGFilePutSoundAmount makes it and paces the host's
// sound; OGFilePutSound writes it.
#include <algorithm>
#include <cstring>

#include "common/export_guard.h"
#include "common/memory.h"
#include "media/ogfile/backends.h"
#include "media/ogfile/frame.h"
#include "media/ogfile/ogfile.h"
#include "media/ogfile/pacing.h"

namespace vexa::ogfile {
namespace {

// Sound held ahead of the first frame: at most this much (about a minute of
// 16-bit stereo at 44100 Hz).
constexpr uint32_t kHeldSoundLimit = 10u << 20;

uint32_t Le16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}
uint32_t Le32(const uint8_t* p) {
  return Le16(p) | Le16(p + 2) << 16;
}

bool IsAvi(const OGFile* f) {
  return f && f->outputKind >= 16 && f->aviReady;
}

bool MakeSoundTrack(OGFile& f, uint32_t rate, uint32_t bits, uint32_t channels) {
  SoundTrackPlan plan;
  if (!PlanSoundTrack(rate, bits, channels, f.frames, f.rateNumerator, f.rateDenominator, &plan)) {
    Report(f.callback, kSoundCreateError, kReportError);
    return false;
  }
  const AviStreamSpec spec = {FourCC('a', 'u', 'd', 's'), 0, plan.block,
                              plan.bytesPerSecond,        0, plan.block,
                              plan.initialFrames,         0, 0};
  const AviOps& avi = Avi();
  void* stream = nullptr;
  if (!plat::Guarded([&] { stream = avi.createStream(f.aviFile, spec); }) || !stream) {
    Report(f.callback, kSoundCreateError, kReportError);
    return false;
  }
  f.soundStream = stream;
  f.soundLead = plan.lead;
  FillPcmFormat(f.soundFormat, rate, bits, channels);
  // The format goes with the new stream at once: an AVI layer may refuse a
  // stream's first format once any stream has data.
  plat::Guarded([&] { avi.setFormat(stream, 0, f.soundFormat, sizeof f.soundFormat); });
  f.soundExpected = f.soundStillExpected = plan.expected;
  return true;
}

}  // namespace

uint32_t WriteSound(Writer& w, const void* sound, uint32_t bytes) {
  OGFile& f = w.pub;
  const uint32_t samples = bytes / Le16(f.soundFormat + 12);
  if (!samples) return 0;
  const AviOps& avi = Avi();
  uint32_t done = 0;
  bool ok = false;
  const bool ran = plat::Guarded([&] {
    ok = avi.setFormat(f.soundStream, int32_t(f.soundPosition), f.soundFormat,
                       sizeof f.soundFormat) &&
         avi.write(f.soundStream, int32_t(f.soundPosition), int32_t(samples), sound, bytes, false,
                   &done);
  });
  if (!ran) {
    if (SoundCrashNotice().First()) Report(f.callback, kSoundCrash, kReportWarning);
    Report(f.callback, kWriteFrameProgress, kReportProgress);
    f.writeError = 1;
    return 0;
  }
  if (!ok) MarkWriteError(w);
  f.bytesWritten += done;
  f.soundPosition += samples;
  return done;
}

void WriteHeldSound(Writer& w) {
  OGFile& f = w.pub;
  if (!w.videoFormatSet && f.videoStream)
    plat::Guarded(
        [&] { w.videoFormatSet = Avi().setFormat(f.videoStream, 0, f.dib, DibFormatBytes(f)); });
  if (!w.heldSound) return;
  uint8_t* held = w.heldSound;
  const uint32_t n = w.heldBytes;
  w.heldSound = nullptr;
  w.heldBytes = 0;
  WriteSound(w, held, n);
  utilfree(held);
}

}  // namespace vexa::ogfile

using namespace vexa::ogfile;

static uint32_t OGFilePutSoundAmountUnguarded(OGFile* file, uint32_t rate, uint32_t bits,
                                              uint32_t channels) {
  if (!IsAvi(file)) return 0;
  if (!file->soundStream && !MakeSoundTrack(*file, rate, bits, channels)) return 0;
  return SoundWanted(Le16(file->soundFormat + 12), Le32(file->soundFormat + 8), file->soundPuts,
                     file->rateNumerator, file->rateDenominator, file->soundLead,
                     file->soundWritten, file->soundStillExpected);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI OGFilePutSoundAmount(OGFile* file, uint32_t rate, uint32_t bits,
                                                        uint32_t channels) {
  return vexa::GuardExport(
      0u, [&] { return OGFilePutSoundAmountUnguarded(file, rate, bits, channels); });
}

static uint32_t OGFilePutSoundUnguarded(OGFile* file, const void* sound, uint32_t bytes) {
  if (!IsAvi(file) || !file->soundStream) return 0;
  OGFile& f = *file;
  Writer& w = *AsWriter(file);
  if (!sound) bytes = 0;
  const uint32_t block = Le16(f.soundFormat + 12);
  // Nothing is handed to the stream for a put without whole samples.
  const uint32_t whole = bytes / block * block;
  uint32_t done = 0;
  if (whole && !w.videoFormatSet && f.frameCounter == 0) {
    // Ahead of the first frame: held for it, up to a bound; past that the
    // video format is set from what the DIB holds so far.
    if (uint64_t{w.heldBytes} + whole <= kHeldSoundLimit) {
      auto* grown = static_cast<uint8_t*>(utilmalloc(w.heldBytes + whole));
      if (grown) {
        if (w.heldBytes) std::memcpy(grown, w.heldSound, w.heldBytes);
        std::memcpy(grown + w.heldBytes, sound, whole);
        utilfree(w.heldSound);
        w.heldSound = grown;
        w.heldBytes += whole;
        done = whole;
      }
    }
    if (!done) {
      WriteHeldSound(w);
      done = WriteSound(w, sound, whole);
    }
  } else if (whole) {
    done = WriteSound(w, sound, whole);
  }
  f.soundWritten += bytes;
  f.soundStillExpected -= std::min(bytes, f.soundStillExpected);
  ++f.soundPuts;
  return done;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI OGFilePutSound(OGFile* file, const void* sound, uint32_t bytes) {
  return vexa::GuardExport(0u, [&] { return OGFilePutSoundUnguarded(file, sound, bytes); });
}
