// The movie's sound side: an output per selected track opened at the movie's
// open, packets decoded into the rings during the frame step, the sound
// service under the sound job's mutex (on the sound service thread or the
// caller's), switching and pausing the outputs, and closing them.
#include <cstddef>
#include <cstring>

#include "common/memory.h"
#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/internal.h"
#include "decoder/movie/sound_step.h"
#include "decoder/sound/decoder.h"
#include "decoder/sound_out/sound_service.h"

// The sound outputs read the movie's frame count and playback rate where
// they say these lie.
static_assert(offsetof(VexaMovie, frameCount) == kVexaMovieFrameCountAt &&
              offsetof(VexaMovie, rateNumerator) == kVexaMovieRateNumeratorAt &&
              offsetof(VexaMovie, rateDenominator) == kVexaMovieRateDenominatorAt);

namespace {

constexpr uint32_t kLeadMs = 750;  // the file keeps its sound this far ahead of the pictures

VexaMovie* MovieOfSoundJob(VexaServiceJob* job) {
  return reinterpret_cast<VexaMovie*>(reinterpret_cast<char*>(job) - offsetof(VexaMovie, soundJob));
}

uint32_t CurrentFrame(const VexaMovie* m) {
  return static_cast<uint32_t>(__atomic_load_n(&m->currentFrame, __ATOMIC_ACQUIRE));
}

}  // namespace

const char kVexaTextSoundTrackUnplayable[] =
    "A sound track cannot be played; the movie plays without it.";

uint32_t VexaSoundOutputRecordBytes() {
  return sizeof(VexaSoundOutput);
}
bool VexaSoundBackendAvailable() {
  return VexaSoundOutputInitFunction() != nullptr;
}

bool VexaMovieStartSoundOutput(VexaMovie* m, uint32_t k, uint32_t track, uint32_t rate,
                               uint32_t bits, uint32_t channels, uint32_t ringBytes,
                               uint32_t startSilence) {
  VexaSoundOutput* out = &m->soundOutputs[k];
  const VexaSoundOutputInit init = VexaSoundOutputInitFunction();
  if (!init || !init(out, rate, bits, channels, m->flags, m)) return false;
  if (out->sampleMask == 0) out->sampleMask = 0xFFFFFFFFu;
  auto* ring = static_cast<uint8_t*>(utilmalloc(ringBytes));
  if (!ring) {
    out->ops.Close(out);
    VexaSetErrorText(kVexaTextSoundTrackUnplayable);
    return false;
  }
  m->memoryUsed += ringBytes;
  const uint32_t lead = out->latency < kLeadMs ? kLeadMs - out->latency : 0;
  out->eightBit = bits == 8 ? 1 : 0;
  out->ringSize = ringBytes;
  out->ringStart = out->readPosition = out->writePosition = ring;
  out->ringEnd = ring + ringBytes;
  const uint64_t preload =
      ((static_cast<uint64_t>(channels) * rate * 2 * lead / 1000) & ~uint64_t{3}) + startSilence;
  out->preload = preload < ringBytes ? static_cast<uint32_t>(preload) : ringBytes;
  const uint32_t tf = m->trackFlags[track];
  const bool dct = !(tf & kVexaTrackRealDft) && (tf & kVexaTrackDct);
  out->decoder = VexaAudioDecoderOpen(tf & kVexaTrackRateMask, channels, dct ? 1 : 0);
  if (!out->decoder) {
    out->ops.Close(out);
    utilfree(ring);
    m->memoryUsed -= ringBytes;
    VexaSoundCountOutputOpened();
    return false;
  }
  VexaSoundCountOutputOpened();
  // A movie shorter than the lead has all its sound in the ring from frame 1
  // on: the threshold stays at 0 rather than wrapping.
  // Where a frame lasts longer than the lead, the last frame's packet
  // carries the rest of the track: from the last frame on it all drains.
  uint64_t leadFrames = 3ull * m->fileRateNumerator / (4ull * m->fileRateDenominator);
  if (leadFrames == 0) leadFrames = 1;
  out->frameThreshold =
      m->frameCount > leadFrames ? static_cast<uint32_t>(m->frameCount - leadFrames) : 0;
  VexaSoundStore(&out->held, 0);
  // The open sizes the ring to hold this silence beside the largest packet.
  if (startSilence && startSilence < ringBytes) {
    std::memset(ring, 0, startSilence);
    out->writePosition = ring + startSilence;
    VexaSoundStore(&out->held, startSilence);
  }
  if (out->clockFactor == 0) out->clockFactor = 65536;
  return true;
}

void VexaMovieServiceSound(VexaMovie* m) {
  const uint32_t count = m->selectedCount;
  if (count == 0 || !m->soundOutputs[count - 1].ops.Ready) return;
  if (!VexaServiceJobTryLock(&m->soundJob)) return;  // another thread is servicing
  VexaSoundServiceOutputs(m->soundOutputs, count, CurrentFrame(m));
  VexaServiceJobUnlock(&m->soundJob);
}

void VexaMovieCloseSoundOutputs(VexaMovie* m) {
  for (uint32_t k = 0; k < m->selectedCount; ++k) {
    VexaSoundOutput* out = &m->soundOutputs[k];
    if (out->ops.Close) out->ops.Close(out);
    VexaAudioDecoderClose(out->decoder);
    utilfree(out->ringStart);
    out->decoder = nullptr;
    out->ringStart = out->ringEnd = out->readPosition = out->writePosition = nullptr;
  }
  m->selectedCount = 0;
}

uint32_t VexaMovieSoundNeed(VexaServiceJob* job, uint32_t tick) {
  const VexaMovie* m = MovieOfSoundJob(job);
  return m->soundJobLastTick != tick ? 0xFFFFFFFFu - m->soundJobLastTick : 0;
}

void VexaMovieSoundService(VexaServiceJob* job, uint32_t tick) {
  VexaMovie* m = MovieOfSoundJob(job);
  VexaMovieServiceSound(m);
  m->soundJobLastTick = tick;
}

bool VexaMovieSoundServicesItself(VexaMovie* m) {
  return m->selectedCount && m->soundOutputs[0].servicesItself;
}

uint32_t VexaMovieSoundClockFactor(VexaMovie* m) {
  if (m->selectedCount == 0 || m->soundOutputs[0].clockFactor == 0) return 65536;
  return m->soundOutputs[0].clockFactor;
}

void VexaMovieFeedSoundPacket(VexaMovie* m, uint32_t k, const VexaAudioPacket& packet,
                              bool restart) {
  VexaSoundOutput* out = &m->soundOutputs[k];
  if (!out->decoder) return;
  if (restart) VexaAudioDecoderRestart(out->decoder);
  // A packet never decodes to more than the ring holds (the track's largest
  // packet), and only to whole samples; every decoded frame counts in full,
  // stored or not, so a full ring cannot hold the loop.
  uint32_t remaining = packet.decodedBytes < out->ringSize ? packet.decodedBytes : out->ringSize;
  remaining -= remaining % (2 * out->channels);
  const uint8_t* at = packet.data;
  const uint8_t* end = packet.data + packet.dataBytes;
  while (remaining) {
    const int16_t* samples = nullptr;
    uint32_t bytes = 0;
    const uint8_t* next = at;
    VexaAudioDecode(out->decoder, at, end, &samples, &bytes, &next);
    if (bytes == 0) break;
    const uint32_t n = bytes < remaining ? bytes : remaining;
    VexaSoundRingPut(out, reinterpret_cast<const uint8_t*>(samples), n);
    remaining -= n;
    at = next;
  }
}

bool VexaMovieTakeSoundUnderrun(VexaMovie* m, uint32_t k, uint32_t* threshold) {
  VexaSoundOutput* out = &m->soundOutputs[k];
  *threshold = out->frameThreshold;
  return VexaSoundTake(&out->underrun) != 0;
}

void VexaMovieSwitchSound(VexaMovie* m, bool on) {
  VexaMovieSoundOn(m, on ? 1 : 0);
}

void VexaMoviePauseSoundOutputs(VexaMovie* m, bool on) {
  for (uint32_t k = 0; k < m->selectedCount; ++k) {
    VexaSoundOutput* out = &m->soundOutputs[k];
    if (out->ops.Pause) out->ops.Pause(out, on ? 1 : 0);
  }
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieSoundOn(VexaMovie* m, uint32_t on) {
  if (!m || m->selectedCount == 0) return 0;
  const bool wasOn = m->soundOn != 0;
  // At its very start (frame 1 not yet decoded) the ring's sound begins with
  // the movie: no silence goes in front.
  const bool atStart = m->currentFrame == 1 && m->lastDecodedFrame != 1;
  bool locked = false;
  uint32_t result = 0;
  for (uint32_t k = 0; k < m->selectedCount; ++k) {
    VexaSoundOutput* out = &m->soundOutputs[k];
    if (!out->ops.SetOnOff) continue;
    if (!locked) {
      VexaServiceJobLock(&m->soundJob);
      locked = true;
    }
    if (out->ops.SetOnOff(out, on ? 1 : 0)) {
      result = 1;
      if (!m->soundOn) {
        m->soundOn = 1;
        m->clockStartTime = 0;
        m->pauseElapsed = 0;
      }
    } else if (wasOn) {
      VexaSoundRingEmpty(out);
      if (!atStart) VexaSoundPutPreload(out);
      m->soundOn = 0;
    }
  }
  if (locked) VexaServiceJobUnlock(&m->soundJob);
  return result;
}
