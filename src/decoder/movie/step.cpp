// The playback cycle: the clock kept against the sound, decoding a frame,
// the lateness test, stepping on with resynchronisation, waiting with idle
// read-ahead, and pausing.
#include "decoder/movie/step.h"

#include <cstring>

#include "common/timer.h"
#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/internal.h"
#include "decoder/movie/sound_step.h"

namespace {

constexpr int32_t kResyncLateMs = 725;
constexpr uint32_t kShownLateLimit = 3;  // at least every fourth late decision shows its frame

void StartClock(VexaMovie* m, uint32_t now) {
  m->clockStartTime = now;
  m->clockStartFrame = m->framesDecoded - 1;
  m->pauseElapsed = 0;
}

void StartClockIfStopped(VexaMovie* m, uint32_t now) {
  if (m->clockStartTime == 0) StartClock(m, now);
}

// now - due - clock start: negative while the next frame is not yet due.
int32_t Lateness(VexaMovie* m, uint32_t now) {
  uint64_t due = 0;
  if (m->rateNumerator)
    due = static_cast<uint64_t>(m->framesDecoded - m->clockStartFrame) * 1000 * m->rateDenominator /
          m->rateNumerator;
  due = due * VexaMovieSoundClockFactor(m) / 65536;
  return static_cast<int32_t>(now - static_cast<uint32_t>(due) - m->clockStartTime);
}

// The last frame has been decoded and its time is over: the movie has
// played to its end.
bool PlayedToTheEnd(VexaMovie* m, uint32_t now) {
  return m->frameCount && static_cast<uint32_t>(m->currentFrame) == m->frameCount &&
         m->lastDecodedFrame == m->frameCount && m->clockStartTime &&
         (m->rateNumerator == 0 || Lateness(m, now) >= 0);
}

struct PacketWalk {
  VexaMovie* movie;
  bool locked;
  bool restart;  // frame 1 again after the movie's last: each track starts again
};

int SelectedOutput(const VexaMovie* m, uint32_t track) {
  for (uint32_t k = 0; k < m->selectedCount; ++k)
    if (m->selectedTracks[k] == track) return static_cast<int>(k);
  return -1;
}

bool TrackSelected(void* context, uint32_t track) {
  return SelectedOutput(static_cast<PacketWalk*>(context)->movie, track) >= 0;
}

void FeedPacket(void* context, const VexaAudioPacket& packet) {
  PacketWalk* walk = static_cast<PacketWalk*>(context);
  VexaMovie* m = walk->movie;
  const int k = SelectedOutput(m, packet.track);
  if (k < 0) return;
  // The sound job's mutex is taken once per frame and kept until every packet is in.
  if (!walk->locked) {
    VexaServiceJobLock(&m->soundJob);
    walk->locked = true;
  }
  VexaMovieFeedSoundPacket(m, static_cast<uint32_t>(k), packet, walk->restart);
}

uint32_t Smaller(uint32_t a, uint32_t b) {
  return a < b ? a : b;
}

}  // namespace

void VexaMovieSettleTimes(VexaMovie* m, uint32_t now, bool measure) {
  if (m->endOfDecodeMark) {
    m->blitMs += now - m->endOfDecodeMark;
    m->endOfDecodeMark = 0;
  }
  if (!measure || !m->slowestStart) return;
  const uint32_t d = now - m->slowestStart;
  m->slowestStart = 0;
  const uint32_t frame = static_cast<uint32_t>(m->currentFrame);
  if (d > m->slowestMs) {
    m->secondSlowestMs = m->slowestMs;
    m->secondSlowestFrame = m->slowestFrame;
    m->slowestMs = d;
    m->slowestFrame = frame;
  } else if (d > m->secondSlowestMs) {
    m->secondSlowestMs = d;
    m->secondSlowestFrame = frame;
  }
}

void VexaMovieReadAheadStep(VexaMovie* m, uint32_t num, uint32_t den, bool yieldWhenBusy) {
  VexaFileInput* in = &m->fileInput;
  if (m->memoryData || VexaFileInputLoad(&in->readingInBackground)) return;
  if (den) {
    const uint64_t limit =
        static_cast<uint64_t>(Smaller(m->peakBytes, VexaFileInputLoad(&in->target))) * num / den;
    if (VexaFileInputLoad(&in->held) >= limit) return;
  }
  if (VexaServiceJobTryLock(&in->readAheadJob)) {
    in->ops.BackgroundRead(in);
    VexaServiceJobUnlock(&in->readAheadJob);
  } else if (yieldWhenBusy && in->yield) {
    in->yield(in);
  }
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieDecodeFrame(VexaMovie* m) {
  if (!m) return 0;
  if (static_cast<uint32_t>(m->currentFrame) == m->lastDecodedFrame) return 0;
  if (m->restartRequest) {
    m->restartRequest = 0;
    if (m->soundOn) {
      VexaMovieSwitchSound(m, false);
      VexaMovieSwitchSound(m, true);
    }
    m->clockStartTime = 0;
    m->pauseElapsed = 0;
  }
  if (m->paused) {
    m->clockStartTime = 0;
    m->pauseElapsed = 0;
  }
  VexaFileInput* in = &m->fileInput;
  m->skipState = kVexaSkipUndecided;
  VexaFileInputStore(&in->mainBusy, 1);
  const uint32_t start = QELTimerRead();
  m->decodeStartTime = start;

  // The timing rings: one place back, then the decode start and the counters
  // as they stand before this decode.
  const uint32_t places = m->framesPerSecond;
  const uint32_t oldIndex = m->ringIndex < places ? m->ringIndex : 0;
  m->ringIndex = oldIndex == 0 ? places - 1 : oldIndex - 1;
  const uint32_t r = m->ringIndex;
  // The open's read-ahead is no part of playback: the background counters
  // start from 0 before frame 1 stores them, so no window spans the clear.
  if (m->framesDecoded == 0) {
    VexaFileInputStore(&in->idleBackgroundMs, 0);
    VexaFileInputStore(&in->busyBackgroundMs, 0);
  }
  m->timingRings[0][r] = start;
  m->timingRings[1][r] = m->audioMs;
  m->timingRings[2][r] = m->videoMs;
  m->timingRings[3][r] = m->blitMs;
  m->timingRings[4][r] = in->frameReadMs;
  m->timingRings[5][r] = VexaFileInputLoad(&in->idleBackgroundMs);
  m->timingRings[6][r] = VexaFileInputLoad(&in->busyBackgroundMs);
  if (m->framesDecoded == 0) {
    const uint32_t frameMs =
        m->fileRateNumerator
            ? static_cast<uint32_t>(1000ull * m->fileRateDenominator / m->fileRateNumerator)
            : 0;
    m->timingRings[0][oldIndex] = start - frameMs;
    m->firstDecodeTime = start;
  } else if (m->selectedCount) {
    VexaMovieServiceSound(m);
  }

  m->slowestStart = start;
  // A read error stops the movie where it cut a frame (the read sets the
  // stop flag); frames read whole before it still decode.
  if (m->stopFlag) {
    VexaFileInputStore(&in->mainBusy, 0);
    return 1;
  }

  // The frame's sound packets into the selected outputs' rings.
  // Frame 1 decoded after another frame: the movie has looped, and its
  // tracks' sound starts again as it did the first time, not blended with
  // the end of the pass before.
  PacketWalk walk{m, false, m->currentFrame == 1 && m->framesDecoded != 0};
  const uint32_t planeStart = VexaWalkAudioPackets(m->frameData, m->currentFrameSize, m->trackCount,
                                                   TrackSelected, FeedPacket, &walk);
  if (walk.locked) VexaServiceJobUnlock(&m->soundJob);

  const uint32_t t2 = QELTimerRead();
  if (m->videoOn && m->framePlanes) {
    if (!m->keepChangedMap)
      std::memset(m->changedBlockMap, 0, static_cast<size_t>(m->blockCount) + 16);
    VexaMovieReadAheadStep(m, 3, 4, !(m->flags & kVexaOpenNoReadThread));
    bool stopped = false;
    if (planeStart < m->currentFrameSize)
      m->planeResult = VexaDecodeVideoFrame(
          m->framePlanes, m->changedBlockMap, m->mapPitch, m->frameData + planeStart,
          m->frameData + m->currentFrameSize, m->bundleBuffers, m->flags, m->headerFlags, &stopped);
    m->planesStopped = stopped ? 1 : 0;
  }
  if (m->selectedCount) VexaMovieServiceSound(m);
  ++m->framesDecoded;
  m->rectCount = -1;
  StartClockIfStopped(m, QELTimerRead());

  const uint32_t t3 = QELTimerRead();
  m->endOfDecodeMark = t3;
  m->audioMs += t2 - start;
  m->videoMs += t3 - t2;
  m->lastDecodedFrame = m->lastFrame = static_cast<uint32_t>(m->currentFrame);
  VexaFileInputStore(&in->mainBusy, 0);
  return 0;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieShouldSkip(VexaMovie* m, uint32_t reportOnly) {
  if (!m) return 0;
  const uint32_t now = QELTimerRead();
  StartClockIfStopped(m, now);
  if (m->rateNumerator == 0) {
    m->skipState = kVexaSkipShown;
    return 0;
  }
  const int32_t late = Lateness(m, now);
  if (late < 0 || late <= static_cast<int32_t>(m->twoFrameTimes)) {
    m->skipState = kVexaSkipShown;
    return 0;
  }
  if (m->selectedCount == 0) {
    // Without sound a late movie plays slower instead of skipping.
    StartClock(m, now);
    m->skipState = kVexaSkipShown;
    return 0;
  }
  if (late > kResyncLateMs) m->resyncRequest = 1;
  if (m->lateCount >= kShownLateLimit) {
    m->skipState = kVexaSkipShown;
    m->lateCount = 0;
    return 0;
  }
  ++m->lateCount;
  if (!reportOnly) {
    ++m->skippedBlits;
    m->skipState = kVexaSkipSkipped;
    m->keepChangedMap = 1;
  }
  return 1;
}

namespace {

void Resync(VexaMovie* m) {
  VexaFileInput* in = &m->fileInput;
  ++m->resyncs;
  VexaServiceJobLockPair(&in->readAheadJob, &m->soundJob);
  VexaMovieSwitchSound(m, false);
  // A memory image has no file input to read from.
  if (!m->memoryData) {
    const uint64_t want = static_cast<uint64_t>(VexaFileInputLoad(&in->target)) * 29 / 32;
    while (VexaFileInputLoad(&in->held) < want) {
      const uint32_t got = in->ops.BackgroundRead(in);
      if (got == 0 || got == kVexaReadBusy) break;
    }
  }
  m->clockStartTime = 0;
  m->pauseElapsed = 0;
  VexaMovieSwitchSound(m, true);
  VexaServiceJobUnlock(&m->soundJob);
  VexaServiceJobUnlock(&in->readAheadJob);
}

}  // namespace

VEXA_EXTERN_C void VEXA_WINAPI VexaMovieNextFrame(VexaMovie* m) {
  if (!m) return;
  if (m->skipState == kVexaSkipUndecided) VexaMovieShouldSkip(m, 0);
  m->skipState = kVexaSkipUndecided;
  VexaFileInput* in = &m->fileInput;
  VexaFileInputStore(&in->mainBusy, 0);

  bool resync = m->resyncRequest != 0;
  m->resyncRequest = 0;
  const uint32_t current = static_cast<uint32_t>(m->currentFrame);
  for (uint32_t k = 0; k < m->selectedCount; ++k) {
    uint32_t threshold = 0;
    if (VexaMovieTakeSoundUnderrun(m, k, &threshold) && current > 1 && current <= threshold)
      resync = true;
  }
  if (resync) Resync(m);

  VexaFileInputStore(&in->mainBusy, 1);
  if (m->selectedCount) VexaMovieServiceSound(m);
  VexaMovieSettleTimes(m, QELTimerRead(), false);
  VexaMovieReadFrame(m, current >= m->frameCount ? 1 : current + 1);
  VexaFileInputStore(&in->mainBusy, 0);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieShouldWait(VexaMovie* m) {
  if (!m) return 0;
  if (m->framesDecoded == 0 && !m->paused) return 0;
  if (m->stopFlag) return 0;
  const uint32_t now = QELTimerRead();
  StartClockIfStopped(m, now);
  if (m->selectedCount) VexaMovieServiceSound(m);
  VexaMovieSettleTimes(m, now, true);
  bool wait = m->paused || (m->selectedCount && !m->soundOn);
  if (!wait) {
    if (m->rateNumerator == 0) return 0;
    if (Lateness(m, now) >= 0) return 0;
    wait = true;
  }
  // Idle time goes into reading ahead; with a read thread only when the ring
  // runs low.
  if (!m->memoryData) {
    if (m->flags & kVexaOpenNoReadThread)
      VexaMovieReadAheadStep(m, 0, 0, false);
    else
      VexaMovieReadAheadStep(m, 1, 2, false);
  }
  return 1;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMoviePause(VexaMovie* m, uint32_t on) {
  if (!m) return 0;
  const uint32_t now = QELTimerRead();
  VexaMovieSettleTimes(m, now, true);
  const uint32_t was = m->paused;
  m->paused = on ? 1 : 0;
  VexaServiceJobLock(&m->soundJob);
  // A movie paused once its last frame's time is over has ended: its outputs
  // keep playing the end of their tracks, which its close lets them finish.
  if (!on || !PlayedToTheEnd(m, now)) VexaMoviePauseSoundOutputs(m, on != 0);
  bool restart = false;
  if (!was && on) {
    m->pauseElapsed = m->clockStartTime ? QELTimerRead() - m->clockStartTime : 0;
  } else if (was && !on) {
    restart = true;
  }
  VexaServiceJobUnlock(&m->soundJob);
  if (m->framesDecoded && m->selectedCount) VexaMovieServiceSound(m);
  if (restart) m->clockStartTime = QELTimerRead() - m->pauseElapsed;
  return m->paused;
}
