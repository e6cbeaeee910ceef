// The two statistics records the player shows: the playback summary and the
// live figures over a window of recent frames. Every division is guarded.
#include <cstring>

#include "common/timer.h"
#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/step.h"

namespace {

uint32_t Divide(uint64_t a, uint64_t b) {
  return b ? static_cast<uint32_t>(a / b) : 0;
}

}  // namespace

VEXA_EXTERN_C void VEXA_WINAPI VexaMovieSummary(VexaMovie* m, VexaPlaybackSummary* summary) {
  if (!m || !summary) return;
  const uint32_t now = QELTimerRead();
  VexaMovieSettleTimes(m, now, true);
  uint32_t* w = summary->words;
  std::memset(w, 0, sizeof(summary->words));
  const VexaFileInput& in = m->fileInput;
  w[0] = m->width;
  w[1] = m->height;
  w[2] = m->framesDecoded ? now - m->firstDecodeTime : 0;
  w[3] = m->fileRateNumerator;
  w[4] = m->fileRateDenominator;
  w[5] = m->rateNumerator;
  w[6] = m->rateDenominator;
  w[7] = m->openMs;
  w[8] = m->frameCount;
  w[9] = m->framesDecoded;
  w[10] = 0;  // every frame is decoded; only copies are skipped
  w[11] = m->skippedBlits;
  w[12] = m->resyncs;
  w[13] = m->blitMs;
  w[14] = in.frameReadMs;
  w[15] = m->videoMs;
  w[16] = m->audioMs;
  w[17] = VexaFileInputLoad(&in.idleBackgroundMs);
  w[18] = VexaFileInputLoad(&in.busyBackgroundMs);
  w[19] = Divide(uint64_t{VexaFileInputLoad(&in.bytesRead)} * 1000,
                 uint64_t{VexaFileInputLoad(&in.readMs)} + 1);
  w[20] = m->slowestMs;
  w[21] = m->secondSlowestMs;
  w[22] = m->slowestFrame;
  w[23] = m->secondSlowestFrame;
  const uint32_t first = m->frameCount ? VexaFrameOffset(m->frameIndex, 0) : 0;
  const uint64_t frameBytes = m->sizeField > first ? m->sizeField - first : 0;
  w[24] =
      Divide(frameBytes * m->fileRateNumerator, uint64_t{m->frameCount} * m->fileRateDenominator);
  w[25] = Divide(frameBytes, m->frameCount);
  w[26] = m->memoryUsed;
  w[27] = in.ringSize;
  w[28] = VexaFileInputLoad(&in.mostHeld);
  w[29] = m->peakBytes;
  w[30] = m->peakFrame + 1;
}

VEXA_EXTERN_C void VEXA_WINAPI VexaMovieLiveStats(VexaMovie* m, VexaLiveStats* stats) {
  if (!m || !stats) return;
  VexaMovieSettleTimes(m, QELTimerRead(), true);
  uint32_t* w = stats->words;
  std::memset(w, 0, sizeof(stats->words));
  const VexaFileInput& in = m->fileInput;
  const uint32_t places = m->framesPerSecond ? m->framesPerSecond : 1;
  const uint32_t current = m->currentFrame > 0 ? static_cast<uint32_t>(m->currentFrame) : 0;
  uint32_t n = places - 1;
  if (current < places - 1) n = current ? current - 1 : 0;
  if (n == 0) n = 1;
  w[0] = m->lastFrame;
  w[1] = m->rateNumerator;
  w[2] = m->rateDenominator;
  w[3] = n;
  // Newest at the ring index, older places forward from it.
  const uint32_t newest = m->ringIndex % places;
  const uint32_t older = static_cast<uint32_t>((uint64_t{newest} + n) % places);
  auto span = [&](int ring) { return m->timingRings[ring][newest] - m->timingRings[ring][older]; };
  const uint32_t window = span(0);
  w[4] = window ? window : 1;
  w[5] = span(2);   // video
  w[6] = span(1);   // audio
  w[7] = span(4);   // frame read
  w[8] = span(5);   // idle background read
  w[9] = span(6);   // busy background read
  w[10] = span(3);  // blit
  w[11] = VexaFileInputLoad(&in.target);
  w[12] = VexaFileInputLoad(&in.held);
  // The data rate over the window, from the raw index words.
  if (current <= m->frameCount && current >= n) {
    const uint32_t bytes = m->frameIndex[current] - m->frameIndex[current - n];
    w[13] = Divide(uint64_t{bytes} * m->fileRateNumerator, uint64_t{m->fileRateDenominator} * n);
  }
}
