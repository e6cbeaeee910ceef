// The seek: from the key frame at or before the target (and one second of
// sound lead-in before it) every frame is decoded up to the target, which is
// left current and undecoded. Video decoding is off only for the lead-in
// frames before the key frame: every frame from the key frame on is decoded
// with video, so the target is built from fresh references.
#include "decoder/container/file_input.h"
#include "decoder/movie/movie.h"
#include "decoder/movie/sound_step.h"
#include "decoder/movie/step.h"
#include "media/movie_additions/movie_additions.h"

namespace {

void SetBusy(VexaMovie* m, bool busy) {
  VexaFileInputStore(&m->fileInput.mainBusy, busy ? 1 : 0);
}

uint32_t Current(const VexaMovie* m) {
  return m->currentFrame < 0 ? 0 : static_cast<uint32_t>(m->currentFrame);
}

}  // namespace

VEXA_EXTERN_C void VEXA_WINAPI VexaMovieSeekFrame(uint32_t frame, VexaMovie* m, uint32_t flags) {
  if (!m || m->frameCount == 0) return;
  if (frame == 0) frame = 1;
  if (frame > m->frameCount) frame = m->frameCount;
  m->skipState = kVexaSkipUndecided;
  SetBusy(m, true);

  uint32_t start = frame;
  if (!(flags & kVexaSeekNoSoundLeadIn) && m->trackCount > 0 && m->rateDenominator != 0) {
    uint32_t second = (m->rateNumerator + m->rateDenominator - 1) / m->rateDenominator;
    start = frame > second ? frame - second : 1;
    if (start < 1) start = 1;
  }
  if (Current(m) == frame) {
    SetBusy(m, false);
    return;
  }
  if ((flags & (kVexaSeekFrameIsStart | kVexaSeekNoSoundLeadIn)) ==
      (kVexaSeekFrameIsStart | kVexaSeekNoSoundLeadIn)) {
    VexaMovieReadFrame(m, frame);
    SetBusy(m, false);
    return;
  }
  uint32_t key =
      (flags & kVexaSeekFrameIsStart) ? frame : VexaMovieFindKeyFrame(frame, kVexaKeyPrevious, m);
  if (key == 0) key = 1;
  uint32_t walkStart = key > start ? start : key;
  // A current frame at or after the key frame can go on (its references are
  // those of the walk); one before it only when the lead-in covers it.
  uint32_t current = Current(m);
  if (current < walkStart || current > frame) {
    VexaMovieReadFrame(m, walkStart);
    if (walkStart == frame) {
      SetBusy(m, false);
      return;
    }
  }
  const uint32_t videoWas = m->videoOn;
  VexaServiceJobLock(&m->soundJob);
  const bool soundWas = m->soundOn != 0;
  if (soundWas) VexaMovieSoundOn(m, 0);
  auto videoFor = [&](uint32_t f) { m->videoOn = f < key ? 0 : videoWas; };
  videoFor(Current(m));
  if (static_cast<uint32_t>(m->currentFrame) != m->lastDecodedFrame) VexaMovieDecodeFrame(m);
  for (;;) {
    VexaMovieNextFrame(m);
    if (Current(m) == frame || Current(m) == 1) break;
    videoFor(Current(m));
    VexaMovieDecodeFrame(m);
  }
  m->clockStartTime = 0;
  m->lateCount = 0;
  m->videoOn = videoWas;
  VexaServiceJobUnlock(&m->soundJob);
  if (soundWas) VexaMovieSoundOn(m, 1);
  SetBusy(m, false);
}

void VexaMovieNewPass(VexaMovie* m) {
  if (!m || !m->stopFlag) return;
  // All in memory, or a file read again from its start: the same bytes
  // again (and whatever a growing file holds by now).
  const bool again = m->memoryData || !VexaFileInputLoad(&m->fileInput.error) ||
                     VexaFileInputRewind(&m->fileInput);
  if (!again) return;
  m->stopFlag = 0;
  m->damagedFrame = 0;
}
