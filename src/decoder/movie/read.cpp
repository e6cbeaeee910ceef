// VexaMovieReadFrame: makes a frame current, from memory or through the file
// input into the frame buffer.
#include "common/timer.h"
#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/internal.h"

namespace {
constexpr uint32_t kRestartAfterMs = 300000;
}

bool VexaMovieReadFrame(VexaMovie* m, uint32_t n) {
  const uint32_t i = n ? n - 1 : 0;
  if (i >= m->frameCount) return false;
  m->skipState = 0;
  if (m->selectedCount) VexaMovieServiceSound(m);
  m->lastFrame = static_cast<uint32_t>(m->currentFrame);
  if (i == 0) {
    // A looping movie restarts its sound and clock once it passes frame 1
    // after five minutes.
    const uint32_t now = QELTimerRead();
    if (m->restartCheckTime == 0) {
      m->restartCheckTime = now;
    } else if (now - m->restartCheckTime > kRestartAfterMs) {
      m->restartCheckTime = now;
      m->restartRequest = 1;
    }
  }
  const uint32_t size = VexaFrameSize(m->frameIndex, i);
  bool whole = true;
  if (m->memoryData) {
    // The index may point anywhere: only a frame inside the memory is taken.
    const uint64_t at = static_cast<uint64_t>(VexaFrameOffset(m->frameIndex, i)) -
                        VexaFrameOffset(m->frameIndex, 0);
    if (at + size <= m->memoryBytes) {
      m->frameData = m->memoryData + at;
    } else {
      m->frameData = m->memoryData;
      whole = false;
      // A preload cut short by a read error stops decoding like any read error.
      if (m->fromMemoryAlloc && VexaFileInputLoad(&m->fileInput.error)) m->stopFlag = 1;
    }
  } else {
    VexaFileInput* in = &m->fileInput;
    m->frameData = m->frameBuffer;
    // The frame buffer holds the header's largest frame: a larger frame
    // would not fit and is refused. Where the buffer holds all of a file cut
    // short, such a frame reaches past the file's end, where the movie stops.
    if (size > m->frameBufferBytes) {
      whole = false;
      if (m->frameBufferCut) m->stopFlag = 1;
    } else {
      const uint32_t got =
          in->ops.ReadFrame(in, i, VexaFrameOffset(m->frameIndex, i), m->frameBuffer, size);
      // A frame wholly read plays even after a read error; the first one
      // that reaches past the bytes read stops the movie.
      if (got < size) {
        whole = false;
        if (VexaFileInputLoad(&in->error)) m->stopFlag = 1;
      }
    }
  }
  m->currentFrameSize = whole ? size : 0;
  if (m->selectedCount) VexaMovieServiceSound(m);
  // The sound service reads the current frame from the sound thread.
  __atomic_store_n(&m->currentFrame, static_cast<int32_t>(i + 1), __ATOMIC_RELEASE);
  return whole;
}
