// The stream handle after its open: memory accounting, the block buffer and
// its reads, seek, advance, rewind and the timing statistics.
#include <cstring>

#include "common/memory.h"
#include "common/timer.h"
#include "kavrin/kavin.h"

using namespace vexa::kavrin;

namespace {

// The largest single read made straight into the caller's destination: 16384 bytes.
constexpr uint32_t kDirectPiece = 16384;

}  // namespace

// Adds size to the handle's running total and raises the peak with it. A failed allocation or a
// null handle counts nothing, so frees must pass the same size that was allocated.
void* KavinAllocTracked(uint32_t size, KavinMovie* m) {
  void* p = utilmalloc(size);
  if (p && m) {
    m->memoryTotal += size;
    if (m->memoryTotal > m->memoryPeak) m->memoryPeak = m->memoryTotal;
  }
  return p;
}

// Subtracts the size but clamps at zero, so a size larger than the running total cannot wrap it.
void KavinFreeTracked(void* block, uint32_t size, KavinMovie* m) {
  if (!block) return;
  utilfree(block);
  if (m) m->memoryTotal -= size < m->memoryTotal ? size : m->memoryTotal;
}

// Without a block buffer (in-memory handles), it reads straight from the file, if one is open.
// Otherwise it serves the held bytes first, then large whole-block reads, then a block refill for
// the tail. Only buffered reads set readError or move streamPosition.
uint32_t KavinReadBytes(KavinMovie* m, void* destination, uint32_t count) {
  const uint32_t t0 = QELTimerRead();
  auto* to = static_cast<uint8_t*>(destination);
  uint32_t delivered = 0;
  uint64_t fromFile = 0;
  if (!m->blockBuffer) {
    uint32_t got = 0;
    if (m->file) plat::FileRead(m->file, to, count, &got);
    delivered = fromFile = got;
  } else {
    uint32_t take = m->blockHeld < count ? m->blockHeld : count;
    std::memcpy(to, m->blockBuffer + m->blockRead, take);
    m->blockRead += take;
    m->blockHeld -= take;
    delivered = take;
    bool shortRead = false;
    // Large parts straight into the destination, in whole blocks.
    while (count - delivered > kKavinBlock && !shortRead) {
      const uint32_t want = count - delivered;
      // For example, 40000 bytes still wanted reads 16384. A smaller remainder is cut down to
      // whole blocks by the mask, which holds only while kKavinBlock is a power of two.
      const uint32_t piece = want >= kDirectPiece ? kDirectPiece : want & ~(kKavinBlock - 1);
      uint32_t got = 0;
      if (m->file) plat::FileRead(m->file, to + delivered, piece, &got);
      delivered += got;
      fromFile += got;
      shortRead = got < piece;
    }
    // The tail is shorter than one block. It comes through a full-block read, and its unused rest
    // stays held for the next call.
    if (!shortRead && count > delivered) {
      uint32_t got = 0;
      if (m->file) plat::FileRead(m->file, m->blockBuffer, kKavinBlock, &got);
      fromFile += got;
      const uint32_t want = count - delivered;
      take = got < want ? got : want;
      std::memcpy(to + delivered, m->blockBuffer, take);
      m->blockRead = take;
      m->blockHeld = got - take;
      delivered += take;
    }
    if (delivered < count) m->readError = 1;
    m->streamPosition += delivered;
  }
  // Only bytes taken from the file count here; bytes served from the held block were counted when
  // they were read.
  m->bytesRead += fromFile;
  m->readTime += QELTimerRead() - t0;
  return delivered;
}

uint32_t KavinReadFrameData(KavinMovie* m) {
  // The low two bits of a size entry are flags, not length.
  m->currentFrameSize = m->frameSizes[m->currentFrame] & ~3u;
  // A frame past the file's end (a file cut short) is a short read.
  if (m->currentFrame >= m->wholeFrames) {
    m->readError = 1;
    m->frameData = m->frameBuffer;
    m->currentFrameSize = 0;
    return 0;
  }
  // For in-memory handles the data is already held; the caller points frameData at the frame's
  // offset.
  if (m->flags & kKavinInMemory) return 0;
  m->frameData = m->frameBuffer;
  const uint32_t got = KavinReadBytes(m, m->frameBuffer, m->currentFrameSize);
  // A short read leaves no stale bytes of an earlier frame behind.
  std::memset(m->frameBuffer + got, 0, m->frameBufferSize + kKavinFrameSlack - got);
  return got;
}

uint32_t KavinSeekCurrentFrame(KavinMovie* m) {
  if (!m) return 0;
  if (m->currentFrame >= m->entries) m->currentFrame = 0;
  if (m->currentFrame == 0) std::memset(m->palette, 0, sizeof m->palette);
  const uint64_t offset = m->frameOffsets[m->currentFrame];
  if (m->flags & kKavinInMemory) {
    const uint32_t got = KavinReadFrameData(m);  // a frame past the file's end is a short read
    if (!m->readError) m->frameData = m->frameBuffer + offset;
    return got;
  }
  const uint64_t target = m->dataStart + offset;
  // A target inside the held bytes is reached by skipping within the buffer, with no file seek.
  // For example, position 1000, 500 held and target 1200 drops 200 bytes.
  if (target >= m->streamPosition && target - m->streamPosition < m->blockHeld) {
    const uint32_t drop = static_cast<uint32_t>(target - m->streamPosition);
    m->blockRead += drop;
    m->blockHeld -= drop;
  } else {
    m->blockRead = m->blockHeld = 0;
    if (!plat::FileSeek(m->file, static_cast<int64_t>(target))) m->readError = 1;
    // After an unaligned seek, only the bytes up to the next block boundary are read, so later
    // file reads start on block boundaries.
    if (target % kKavinBlock) {
      const uint32_t want = kKavinBlock - static_cast<uint32_t>(target % kKavinBlock);
      uint32_t got = 0;
      plat::FileRead(m->file, m->blockBuffer, want, &got);
      m->blockHeld = got;
      m->bytesRead += got;
    }
  }
  m->streamPosition = target;
  return KavinReadFrameData(m);
}

void KavinAdvanceFrame(KavinMovie* m) {
  if (!m) return;
  if (m->readError) {
    ++m->currentFrame;
    return;
  }
  // Timing is recorded before the index moves, so it is charged to the frame just decoded.
  KavinUpdateTiming(m);
  ++m->currentFrame;
  if (m->currentFrame < m->header.frameCount) {
    KavinReadFrameData(m);
    if ((m->flags & kKavinInMemory) && !m->readError)
      m->frameData = m->frameBuffer + m->frameOffsets[m->currentFrame];
  }
  if (!m->readError) KavinParseFrame(m);
}

void KavinRewind(KavinMovie* m) {
  // A handle at frame 0 with no error is already rewound.
  if (!m || (m->currentFrame == 0 && !m->readError)) return;
  // A new pass: a short read of the last one (a file cut short) is met again
  // where it was, after the same whole frames.
  m->readError = 0;
  m->frameDamaged = false;
  m->currentFrame = 0;
  KavinSeekCurrentFrame(m);
  // Reset so the first frame's palette counts as new.
  m->lastPaletteFrame = -1;
  KavinParseFrame(m);
}

void KavinUpdateTiming(KavinMovie* m) {
  // A zero start time means no decode is pending; KavinDecodeFrame never stores 0.
  if (!m->frameStartTime) return;
  const uint32_t elapsed = QELTimerRead() - m->frameStartTime;
  m->frameStartTime = 0;
  // The slowest and second-slowest entries always name different frames. For example, slowest
  // frame 3 at 50 and then frame 7 at 60 moves frame 3 to second place. Frame 3 again at 70 only
  // raises its own time.
  if (elapsed > m->slowestTime) {
    if (m->slowestFrame != m->currentFrame) {
      m->secondSlowestTime = m->slowestTime;
      m->secondSlowestFrame = m->slowestFrame;
      m->slowestFrame = m->currentFrame;
    }
    m->slowestTime = elapsed;
  } else if (elapsed > m->secondSlowestTime && m->currentFrame != m->slowestFrame) {
    m->secondSlowestTime = elapsed;
    m->secondSlowestFrame = m->currentFrame;
  }
}
