// The stream handle: open (header, tables, trees, memory or frame-by-frame
// reading), the block buffer, seek, advance, rewind and close.
#include <cstring>

#include "common/memory.h"
#include "common/timer.h"
#include "decoder/sound/decoder.h"
#include "kavrin/kavin.h"
#include "kavrin/log.h"
#include "kavrin/output.h"

using namespace vexa::kavrin;

namespace {

constexpr uint32_t kBlock = 4096;
constexpr uint32_t kDirectPiece = 16384;
constexpr uint32_t kHeaderBytes = sizeof(KavinFileHeader);
constexpr uint32_t kSlack = 8;  // the video bit reader may look this far past a frame

bool ReadExact(plat::File* f, void* to, uint32_t n) {
  uint32_t got = 0;
  return n == 0 || (plat::FileRead(f, to, n, &got) && got == n);
}

// Frees what an open made so far (the file too when the open made it).
void Discard(KavinMovie* m) {
  if (!m) return;
  if (m->file) plat::FileClose(m->file);
  for (VexaAudioDecoder* d : m->soundDecoders) VexaAudioDecoderClose(d);
  KavinSetOutput(m, 0, 0, 0, 0, nullptr, 0);
  utilfree(m->trees);
  utilfree(m->frameSizes);
  utilfree(m->frameOffsets);
  utilfree(m->frameBuffer);
  utilfree(m->blockBuffer);
  std::memset(m, 0, sizeof *m);
  utilfree(m);
}

KavinMovie* Fail(KavinMovie* m, const char* line) {
  if (line) LogLine(line);
  Discard(m);
  return nullptr;
}

bool PictureSizeOk(const KavinFileHeader& h) {
  return h.width >= 4 && h.height >= 4 && h.width <= kKavinMaxDimension &&
         h.height <= kKavinMaxDimension && h.width % 4 == 0 && h.height % 4 == 0;
}

}  // namespace

void* KavinAllocTracked(uint32_t size, KavinMovie* m) {
  void* p = utilmalloc(size);
  if (p && m) {
    m->memoryTotal += size;
    if (m->memoryTotal > m->memoryPeak) m->memoryPeak = m->memoryTotal;
  }
  return p;
}

void KavinFreeTracked(void* block, uint32_t size, KavinMovie* m) {
  if (!block) return;
  utilfree(block);
  if (m) m->memoryTotal -= size < m->memoryTotal ? size : m->memoryTotal;
}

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
    while (count - delivered > kBlock && !shortRead) {
      const uint32_t want = count - delivered;
      const uint32_t piece = want >= kDirectPiece ? kDirectPiece : want & ~(kBlock - 1);
      uint32_t got = 0;
      if (m->file) plat::FileRead(m->file, to + delivered, piece, &got);
      delivered += got;
      fromFile += got;
      shortRead = got < piece;
    }
    if (!shortRead && count > delivered) {
      uint32_t got = 0;
      if (m->file) plat::FileRead(m->file, m->blockBuffer, kBlock, &got);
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
  m->bytesRead += fromFile;
  m->readTime += QELTimerRead() - t0;
  return delivered;
}

uint32_t KavinReadFrameData(KavinMovie* m) {
  m->currentFrameSize = m->frameSizes[m->currentFrame] & ~3u;
  if (m->flags & kKavinInMemory) return 0;
  m->frameData = m->frameBuffer;
  const uint32_t got = KavinReadBytes(m, m->frameBuffer, m->currentFrameSize);
  // A short read leaves no stale bytes of an earlier frame behind.
  std::memset(m->frameBuffer + got, 0, m->frameBufferSize + kSlack - got);
  return got;
}

uint32_t KavinSeekCurrentFrame(KavinMovie* m) {
  if (!m) return 0;
  if (m->currentFrame >= m->entries) m->currentFrame = 0;
  if (m->currentFrame == 0) std::memset(m->palette, 0, sizeof m->palette);
  const uint64_t offset = m->frameOffsets[m->currentFrame];
  if (m->flags & kKavinInMemory) {
    m->frameData = m->frameBuffer + offset;
    m->currentFrameSize = m->frameSizes[m->currentFrame] & ~3u;
    return 0;
  }
  const uint64_t target = m->dataStart + offset;
  if (target >= m->streamPosition && target - m->streamPosition < m->blockHeld) {
    const uint32_t drop = static_cast<uint32_t>(target - m->streamPosition);
    m->blockRead += drop;
    m->blockHeld -= drop;
  } else {
    m->blockRead = m->blockHeld = 0;
    if (!plat::FileSeek(m->file, static_cast<int64_t>(target))) m->readError = 1;
    if (target % kBlock) {
      const uint32_t want = kBlock - static_cast<uint32_t>(target % kBlock);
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
  KavinUpdateTiming(m);
  ++m->currentFrame;
  if (m->currentFrame < m->header.frameCount) {
    if (m->flags & kKavinInMemory) m->frameData = m->frameBuffer + m->frameOffsets[m->currentFrame];
    KavinReadFrameData(m);
  }
  KavinParseFrame(m);
}

void KavinRewind(KavinMovie* m) {
  if (!m || m->readError || m->currentFrame == 0) return;
  m->currentFrame = 0;
  KavinSeekCurrentFrame(m);
  m->lastPaletteFrame = -1;
  KavinParseFrame(m);
}

void KavinUpdateTiming(KavinMovie* m) {
  if (!m->frameStartTime) return;
  const uint32_t elapsed = QELTimerRead() - m->frameStartTime;
  m->frameStartTime = 0;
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

KavinMovie* KavinOpen(const void* source, uint32_t flags, uint32_t readAhead) {
  if (!source) return nullptr;
  LogReadSetting();
  const uint32_t start = QELTimerRead();
  plat::File* file = nullptr;
  const bool byHandle = (flags & kKavinOpenHandle) != 0;
  if (byHandle) {
    const auto native = reinterpret_cast<intptr_t>(source);
    LogNumber("KavinOpen - file handle: ", static_cast<uint64_t>(native));
    file = plat::FileAdopt(native, false);
  } else {
    const auto* name = static_cast<const char*>(source);
    LogLine("KavinOpen - file: ", name);
    file = plat::FileOpen(name, plat::kFileRead, plat::FileShare::kRead,
                          plat::FileMode::kOpenExisting, plat::kFileSequential);
  }
  const int64_t base = file ? plat::FileTell(file) : -1;
  if (base < 0) {
    if (file) plat::FileClose(file);
    LogLine("Couldn't open the Kavrin file");
    return nullptr;
  }
  auto* m = static_cast<KavinMovie*>(utilmalloc(sizeof(KavinMovie)));
  if (!m) {
    plat::FileClose(file);
    LogLine("Couldn't allocate Kavin structure");
    return nullptr;
  }
  std::memset(m, 0, sizeof *m);
  m->memoryTotal = m->memoryPeak = sizeof(KavinMovie);
  m->file = file;
  m->ownsFile = !byHandle;
  m->streamBase = static_cast<uint64_t>(base);
  m->lastPaletteFrame = -1;
  // What the file holds from the stream's start (unknown for a pipe).
  const int64_t fileSize = plat::FileSize(file);
  const uint64_t available = fileSize >= base ? static_cast<uint64_t>(fileSize - base) : ~0ull;

  KavinFileHeader& h = m->header;
  if (!ReadExact(file, &h, kHeaderBytes) || (h.magic != kKavinMagic2 && h.magic != kKavinMagic4))
    return Fail(m, "Wasn't a Kavrin file");
  constexpr const char* kDamaged = "Damaged Kavrin file";
  if (!PictureSizeOk(h) || h.frameCount == 0) return Fail(m, kDamaged);
  m->framePeriod10us = h.framePeriod < 0 ? 0u - static_cast<uint32_t>(h.framePeriod)
                                         : static_cast<uint32_t>(h.framePeriod) * 100u;

  const uint64_t n = static_cast<uint64_t>(h.frameCount) + (h.flags & 1);
  uint64_t need = kHeaderBytes + 5 * n + h.treeDataSize;
  if (need > available || 5 * n + 4 > 0x7FFFFFFF) return Fail(m, kDamaged);
  m->entries = static_cast<uint32_t>(n);
  const uint32_t tableBytes = static_cast<uint32_t>(5 * n + 4);
  m->frameSizes = static_cast<uint32_t*>(KavinAllocTracked(tableBytes, m));
  if (!m->frameSizes) return Fail(m, "Couldn't allocate track table");
  m->frameTypes = reinterpret_cast<uint8_t*>(m->frameSizes + n);
  if (!ReadExact(file, m->frameSizes, static_cast<uint32_t>(4 * n)) ||
      !ReadExact(file, m->frameTypes, static_cast<uint32_t>(n)))
    return Fail(m, kDamaged);

  const uint64_t treeBytes = KavinTreeBlockBytes(h.treeSizes, h.treeDataSize);
  m->trees = static_cast<KavinTreeBlock*>(KavinAllocTracked(static_cast<uint32_t>(treeBytes), m));
  if (!m->trees) return Fail(m, nullptr);
  auto* scratch = static_cast<uint8_t*>(utilmalloc(h.treeDataSize + 4));
  if (!scratch) return Fail(m, "Couldn't allocate input buffer");
  const bool treesOk = ReadExact(file, scratch, h.treeDataSize) &&
                       KavinBuildTrees(scratch, h.treeDataSize, m->trees, h.treeSizes);
  utilfree(scratch);
  if (!treesOk) return Fail(m, kDamaged);
  m->dataStart = m->streamBase + need;

  // Frame offsets (flag bits cleared) and the totals that choose the mode.
  m->frameOffsets =
      static_cast<uint64_t*>(KavinAllocTracked(static_cast<uint32_t>(8 * (n + 1)), m));
  if (!m->frameOffsets) return Fail(m, "Couldn't allocate track table");
  uint64_t total = 0, cleared = 0;
  for (uint32_t i = 0; i < n; ++i) {
    m->frameOffsets[i] = cleared;
    total += m->frameSizes[i];
    cleared += m->frameSizes[i] & ~3u;
    if (m->frameSizes[i] > m->largestEntry) m->largestEntry = m->frameSizes[i];
  }
  m->frameOffsets[n] = cleared;
  need += cleared;
  if (need > available || total > 0x7FFFFFFF) return Fail(m, kDamaged);  // truncated

  uint64_t blockSize = (static_cast<uint64_t>(readAhead) + kBlock - 1) & ~uint64_t{kBlock - 1};
  if (blockSize < 8192) blockSize = 8192;
  const bool inMemory = total * 4 / 5 <= blockSize;
  if (inMemory) {
    m->frameBufferSize = static_cast<uint32_t>(total);
  } else {
    m->frameBufferSize = m->largestEntry;
    m->blockBuffer = static_cast<uint8_t*>(KavinAllocTracked(kBlock, m));
    if (!m->blockBuffer) return Fail(m, nullptr);
    m->blockBufferSize = kBlock;
  }
  m->frameBuffer = static_cast<uint8_t*>(KavinAllocTracked(m->frameBufferSize + kSlack, m));
  if (!m->frameBuffer) return Fail(m, "Couldn't allocate I/O buffer");
  std::memset(m->frameBuffer, 0, m->frameBufferSize + kSlack);
  m->flags = (flags & ~0x3FE000u) | (inMemory ? kKavinInMemory : 0);
  const uint32_t layout = h.flags & 6;
  if (layout == 2) m->flags |= kKavinInterlaced;
  if (layout == 4) m->flags |= kKavinDoubledRows;

  if (inMemory) {
    // The entries as stored may reach past the stream's end (their flag
    // bits): the frames themselves must be there.
    uint32_t got = 0;
    plat::FileRead(file, m->frameBuffer, m->frameBufferSize, &got);
    m->bytesRead += got;
    if (got < cleared) return Fail(m, kDamaged);
    plat::FileClose(file);
    m->file = nullptr;
    m->frameData = m->frameBuffer;
    m->currentFrameSize = m->frameSizes[0] & ~3u;
  } else {
    m->streamPosition = m->dataStart;
    if (m->dataStart % kBlock) {
      const uint32_t want = kBlock - static_cast<uint32_t>(m->dataStart % kBlock);
      uint32_t got = 0;
      plat::FileRead(file, m->blockBuffer, want, &got);
      m->blockHeld = got;
      m->bytesRead += got;
    }
    KavinReadFrameData(m);
    if (m->readError) return Fail(m, kDamaged);
  }
  m->lastPaletteFrame = -1;
  KavinParseFrame(m);
  if (layout == 2 || layout == 4) h.height *= 2;
  m->openTime = QELTimerRead() - start;
  m->openReadTime = m->readTime;
  LogNumber("KavinOpen returned: ", reinterpret_cast<uintptr_t>(m));
  return m;
}

void KavinClose(KavinMovie* m) {
  if (!m) return;
  LogNumber("KavinClose: ", reinterpret_cast<uintptr_t>(m));
  Discard(m);
}
