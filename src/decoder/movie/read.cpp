// VexaMovieReadFrame: makes a frame current, from memory or through the file
// input into the frame buffer.
#include <cstring>

#include "common/memory.h"
#include "common/timer.h"
#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/internal.h"
#include "platform/file.h"

namespace {
constexpr uint32_t kRestartAfterMs = 300000;

// A file opened while it was still shorter than frame 1's offset plus its
// largest frame: when frame i reaches past the buffer, the file's size is
// looked at again, and where it now holds the frame, a larger buffer is made.
void GrowFrameBuffer(VexaMovie* m, uint32_t i) {
  VexaFileInput* in = &m->fileInput;
  if (!in->file) return;  // a caller's input: its length is unknown
  const int64_t now = plat::FileSize(in->file);
  if (now < 0 || static_cast<uint64_t>(now) <= in->base) return;
  const uint64_t first = VexaFrameOffset(m->frameIndex, 0);
  const uint64_t inFile = static_cast<uint64_t>(now) - in->base;
  const uint64_t end =
      static_cast<uint64_t>(VexaFrameOffset(m->frameIndex, i)) + VexaFrameSize(m->frameIndex, i);
  if (end > inFile || inFile <= first) return;
  // Room for what the file now holds after frame 1's offset, at most the
  // largest frame: the next growth needs no new buffer so soon.
  uint64_t bytes = inFile - first;
  bool cut = true;
  if (bytes >= m->largestFrame) {
    bytes = m->largestFrame;
    cut = false;
  }
  bytes += 1024;
  if (bytes > 0x7FFFFFFFu) return;
  auto* grown = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(bytes)));
  if (!grown) return;
  std::memset(grown, 0, static_cast<size_t>(bytes));
  utilfree(m->grownFrameBuffer);
  m->grownFrameBuffer = m->frameBuffer = grown;
  m->frameBufferBytes = static_cast<uint32_t>(bytes);
  m->frameBufferCut = cut ? 1 : 0;
}

// A preload of a file that held less than its movie at the open (one still
// being written): frame i, past the preload, read from the file when the
// file now holds it, into a frame buffer made for such frames. False when
// the file does not hold it (yet).
bool ReadPastPreload(VexaMovie* m, uint32_t i, uint32_t size) {
  VexaFileInput* in = &m->fileInput;
  if (!m->fromMemoryAlloc || !in->file) return false;
  if (size > m->frameBufferBytes) {
    m->frameBufferCut = 1;
    GrowFrameBuffer(m, i);
    if (size > m->frameBufferBytes) return false;
  }
  const uint64_t at = in->base + VexaFrameOffset(m->frameIndex, i);
  uint32_t got = 0;
  if (!plat::FileSeek(in->file, static_cast<int64_t>(at)) ||
      !plat::FileRead(in->file, m->frameBuffer, size, &got) || got < size)
    return false;
  VexaFileInputAdd(&in->bytesRead, got);
  return true;
}

}  // namespace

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
    } else if (ReadPastPreload(m, i, size)) {
      m->frameData = m->frameBuffer;
    } else {
      m->frameData = m->memoryData;
      whole = false;
      // A preload cut short by a read error stops decoding like any read error.
      if (m->fromMemoryAlloc && VexaFileInputLoad(&m->fileInput.error)) m->stopFlag = 1;
    }
  } else {
    VexaFileInput* in = &m->fileInput;
    // The frame buffer holds the header's largest frame: a larger frame
    // would not fit and is refused. Where the buffer holds all of a file cut
    // short, such a frame reaches past the file's end, where the movie stops,
    // unless the file has grown to hold it since.
    if (size > m->frameBufferBytes && m->frameBufferCut) GrowFrameBuffer(m, i);
    m->frameData = m->frameBuffer;
    if (size > m->frameBufferBytes) {
      whole = false;
      if (m->frameBufferCut) m->stopFlag = 1;
    } else {
      const uint32_t offset = VexaFrameOffset(m->frameIndex, i);
      uint32_t got = in->ops.ReadFrame(in, i, offset, m->frameBuffer, size);
      // A file still being written may hold the frame by now.
      if (got < size && VexaFileInputLookAgain(in, offset))
        got = in->ops.ReadFrame(in, i, offset, m->frameBuffer, size);
      // A frame wholly read plays even after a read error; the first one
      // that reaches past the bytes read stops the movie.
      if (got < size) {
        whole = false;
        if (VexaFileInputLoad(&in->error)) m->stopFlag = 1;
      }
    }
  }
  // A frame whose own size words cannot be is damage (zeros where a download
  // has not yet arrived): the movie stops before it, as at a cut.
  if (whole && VexaFrameDamaged(m->frameData, size, m->trackCount, m->flags, m->headerFlags)) {
    whole = false;
    m->stopFlag = 1;
    if (!m->damagedFrame) m->damagedFrame = i + 1;  // the first: where the movie stopped
  }
  m->currentFrameSize = whole ? size : 0;
  if (m->selectedCount) VexaMovieServiceSound(m);
  // The sound service reads the current frame from the sound thread.
  __atomic_store_n(&m->currentFrame, static_cast<int32_t>(i + 1), __ATOMIC_RELEASE);
  return whole;
}
