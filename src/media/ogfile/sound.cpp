// The AVI sound track: OGFilePutSoundAmount makes it and paces the host's
// sound; OGFilePutSound writes it.
#include <algorithm>

#include "media/ogfile/backends.h"
#include "media/ogfile/frame.h"
#include "media/ogfile/ogfile.h"
#include "media/ogfile/pacing.h"

namespace vexa::ogfile {
namespace {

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
  if (!PlanSoundTrack(rate, bits, channels, f.frames, f.rateNumerator, f.rateDenominator,
                      &plan)) {
    Report(f, kSoundCreateError, kError);
    return false;
  }
  const AviStreamSpec spec = {FourCC('a', 'u', 'd', 's'), 0, plan.block, plan.bytesPerSecond, 0,
                              plan.block, plan.initialFrames, 0, 0};
  const AviOps& avi = Avi();
  void* stream = nullptr;
  if (!plat::Guarded([&] { stream = avi.createStream(f.aviFile, spec); }) || !stream) {
    Report(f, kSoundCreateError, kError);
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
}  // namespace vexa::ogfile

using namespace vexa::ogfile;

VEXA_EXTERN_C uint32_t VEXA_WINAPI OGFilePutSoundAmount(OGFile* file, uint32_t rate,
                                                        uint32_t bits, uint32_t channels) {
  if (!IsAvi(file)) return 0;
  if (!file->soundStream && !MakeSoundTrack(*file, rate, bits, channels)) return 0;
  return SoundWanted(Le16(file->soundFormat + 12), Le32(file->soundFormat + 8), file->soundPuts, file->rateNumerator,
                     file->rateDenominator, file->soundLead, file->soundWritten,
                     file->soundStillExpected);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI OGFilePutSound(OGFile* file, const void* sound,
                                                  uint32_t bytes) {
  if (!IsAvi(file) || !file->soundStream) return 0;
  OGFile& f = *file;
  if (!sound) bytes = 0;
  const uint32_t block = Le16(f.soundFormat + 12);
  const uint32_t samples = bytes / block;
  uint32_t done = 0;
  // Nothing is handed to the stream for a put without whole samples.
  if (samples) {
    const AviOps& avi = Avi();
    // Sound ahead of the first frame: the video stream takes its format
    // first, for the same reason.
    Writer& w = *AsWriter(file);
    if (!w.videoFormatSet && f.frameCounter == 0)
      plat::Guarded(
          [&] { w.videoFormatSet = avi.setFormat(f.videoStream, 0, f.dib, DibFormatBytes(f)); });
    bool ok = false;
    const bool ran = plat::Guarded([&] {
      ok = avi.setFormat(f.soundStream, int32_t(f.soundPosition), f.soundFormat,
                         sizeof f.soundFormat) &&
           avi.write(f.soundStream, int32_t(f.soundPosition), int32_t(samples), sound, bytes,
                     false, &done);
    });
    if (!ran) {
      if (SoundCrashNotice().First()) Report(f, kSoundCrash, kWarning);
      Report(f, kWriteFrameProgress, kProgress);
      f.writeError = 1;
      done = 0;
    } else {
      if (!ok) MarkWriteError(*AsWriter(file));
      f.bytesWritten += done;
      f.soundPosition += samples;
    }
  }
  f.soundWritten += bytes;
  f.soundStillExpected -= std::min(bytes, f.soundStillExpected);
  ++f.soundPuts;
  return done;
}
