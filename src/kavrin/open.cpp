// Opening a stream, step by step (the source, the handle, the header, the
// frame tables, the trees, the frame totals, the buffers, the first frame),
// and closing it.
#include <cstring>

#include "common/memory.h"
#include "common/timer.h"
#include "decoder/sound/decoder.h"
#include "kavrin/kavin.h"
#include "kavrin/log.h"
#include "kavrin/output.h"
#include "platform/heap.h"

using namespace vexa::kavrin;

namespace {

constexpr uint32_t kHeaderBytes = sizeof(KavinFileHeader);
constexpr const char kDamaged[] = "Damaged Kavrin file";
// A step's result: null when it worked, else the line to log; kNoLine fails
// the open without a line.
constexpr const char kNoLine[] = "";
constexpr const char kOutOfMemory[] = "Out of memory";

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
  if (line && *line) LogLine(line);
  Discard(m);
  return nullptr;
}

bool PictureSizeOk(const KavinFileHeader& h) {
  return h.width >= 4 && h.height >= 4 && h.width <= kKavinMaxDimension &&
         h.height <= kKavinMaxDimension && h.width % 4 == 0 && h.height % 4 == 0;
}

// What the steps hand on to each other.
struct OpenState {
  uint64_t available;  // bytes of the file from the stream's start (unknown: all)
  uint64_t need;       // bytes the stream needs up to the end of its frames
  uint64_t entries;    // frame count + the ring frame
  uint64_t total;      // the frame-size entries as stored
  uint64_t cleared;    // the same with their flag bits cleared
  bool inMemory;       // all frame data is held in memory
};

// The file by name, or the caller's handle (logged either way); null when it
// cannot be opened or its position is unknown.
plat::File* OpenSource(const void* source, bool byHandle, int64_t* base) {
  plat::File* file = nullptr;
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
  *base = file ? plat::FileTell(file) : -1;
  if (*base < 0) {
    if (file) plat::FileClose(file);
    LogLine("Couldn't open the Kavrin file");
    return nullptr;
  }
  return file;
}

// The zeroed handle over the open file.
KavinMovie* NewHandle(plat::File* file, bool byHandle, int64_t base, OpenState* s) {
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
  const int64_t fileSize = plat::FileSize(file);
  s->available = fileSize >= base ? static_cast<uint64_t>(fileSize - base) : ~0ull;
  return m;
}

// The magic, the picture size, the frame period in units of 10 microseconds.
const char* ReadHeader(KavinMovie* m) {
  KavinFileHeader& h = m->header;
  if (!ReadExact(m->file, &h, kHeaderBytes) || (h.magic != kKavinMagic2 && h.magic != kKavinMagic4))
    return "Wasn't a Kavrin file";
  if (!PictureSizeOk(h) || h.frameCount == 0) return kDamaged;
  m->framePeriod10us = h.framePeriod < 0 ? 0u - static_cast<uint32_t>(h.framePeriod)
                                         : static_cast<uint32_t>(h.framePeriod) * 100u;
  return nullptr;
}

// The frame-size and frame-type tables, checked against the file's length.
const char* ReadTables(KavinMovie* m, OpenState* s) {
  const KavinFileHeader& h = m->header;
  const uint64_t n = static_cast<uint64_t>(h.frameCount) + (h.flags & 1);
  s->entries = n;
  s->need = kHeaderBytes + 5 * n + h.treeDataSize;
  if (s->need > s->available || 5 * n + 4 > 0x7FFFFFFF) return kDamaged;
  m->entries = static_cast<uint32_t>(n);
  const uint32_t tableBytes = static_cast<uint32_t>(5 * n + 4);
  m->frameSizes = static_cast<uint32_t*>(KavinAllocTracked(tableBytes, m));
  if (!m->frameSizes) return "Couldn't allocate track table";
  m->frameTypes = reinterpret_cast<uint8_t*>(m->frameSizes + n);
  if (!ReadExact(m->file, m->frameSizes, static_cast<uint32_t>(4 * n)) ||
      !ReadExact(m->file, m->frameTypes, static_cast<uint32_t>(n)))
    return kDamaged;
  return nullptr;
}

// The four video trees, built from the packed tree data.
const char* ReadTrees(KavinMovie* m) {
  const KavinFileHeader& h = m->header;
  const uint64_t treeBytes = KavinTreeBlockBytes(h.treeSizes, h.treeDataSize);
  m->trees = static_cast<KavinTreeBlock*>(KavinAllocTracked(static_cast<uint32_t>(treeBytes), m));
  if (!m->trees) return kNoLine;
  auto* scratch = static_cast<uint8_t*>(utilmalloc(h.treeDataSize + 4));
  if (!scratch) return "Couldn't allocate input buffer";
  bool treesOk;
  try {
    treesOk = ReadExact(m->file, scratch, h.treeDataSize) &&
              KavinBuildTrees(scratch, h.treeDataSize, m->trees, h.treeSizes);
  } catch (...) {
    utilfree(scratch);  // a tree's work list found no memory: the open fails
    throw;
  }
  utilfree(scratch);
  return treesOk ? nullptr : kDamaged;
}

// Each frame's offset (flag bits cleared), the totals that choose the mode,
// the largest entry and the frames that lie wholly in the file: a file cut
// short opens when frame 0 is whole, and its later frames end where it ends.
const char* SumFrames(KavinMovie* m, OpenState* s) {
  m->dataStart = m->streamBase + s->need;
  const uint64_t n = s->entries;
  m->frameOffsets =
      static_cast<uint64_t*>(KavinAllocTracked(static_cast<uint32_t>(8 * (n + 1)), m));
  if (!m->frameOffsets) return "Couldn't allocate track table";
  uint64_t total = 0, cleared = 0;
  for (uint32_t i = 0; i < n; ++i) {
    m->frameOffsets[i] = cleared;
    total += m->frameSizes[i];
    cleared += m->frameSizes[i] & ~3u;
    if (m->frameSizes[i] > m->largestEntry) m->largestEntry = m->frameSizes[i];
  }
  m->frameOffsets[n] = cleared;
  const uint64_t held = s->available - s->need;  // need <= available (the tables)
  uint32_t whole = 0;
  while (whole < n && m->frameOffsets[whole + 1] <= held) ++whole;
  m->wholeFrames = whole;
  s->need += cleared;
  s->total = total;
  s->cleared = cleared;
  if (whole == 0 || total > 0x7FFFFFFF) return kDamaged;
  return nullptr;
}

// Memory or frame-by-frame reading by the read-ahead size, the frame buffer
// (with the bit reader's slack) and the stored flag word.
const char* MakeBuffers(KavinMovie* m, uint32_t flags, uint32_t readAhead, OpenState* s) {
  uint64_t blockSize =
      (static_cast<uint64_t>(readAhead) + kKavinBlock - 1) & ~uint64_t{kKavinBlock - 1};
  if (blockSize < 8192) blockSize = 8192;
  s->inMemory = s->total * 4 / 5 <= blockSize;
  if (s->inMemory) {
    // No more than the file holds of the frames.
    const uint64_t held = s->available - (s->need - s->cleared);
    m->frameBufferSize = static_cast<uint32_t>(s->total < held ? s->total : held);
  } else {
    // The largest frame that lies wholly in the file: a table entry past the
    // file's end is never read, so it sizes nothing.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < m->wholeFrames; ++i)
      if ((m->frameSizes[i] & ~3u) > largest) largest = m->frameSizes[i] & ~3u;
    m->frameBufferSize = largest;
    m->blockBuffer = static_cast<uint8_t*>(KavinAllocTracked(kKavinBlock, m));
    if (!m->blockBuffer) return kNoLine;
    m->blockBufferSize = kKavinBlock;
  }
  m->frameBuffer =
      static_cast<uint8_t*>(KavinAllocTracked(m->frameBufferSize + kKavinFrameSlack, m));
  if (!m->frameBuffer) return "Couldn't allocate I/O buffer";
  std::memset(m->frameBuffer, 0, m->frameBufferSize + kKavinFrameSlack);
  m->flags = (flags & ~0x3FE000u) | (s->inMemory ? kKavinInMemory : 0);
  const uint32_t layout = m->header.flags & 6;
  if (layout == 2) m->flags |= kKavinInterlaced;
  if (layout == 4) m->flags |= kKavinDoubledRows;
  return nullptr;
}

// All frame data (and the file closed), or the block up to the next 4096-byte
// boundary and frame 0.
const char* ReadFirstFrame(KavinMovie* m, const OpenState& s) {
  if (s.inMemory) {
    // The entries as stored may reach past the stream's end (their flag
    // bits); the frames past what the read gave are not there.
    uint32_t got = 0;
    plat::FileRead(m->file, m->frameBuffer, m->frameBufferSize, &got);
    m->bytesRead += got;
    while (m->wholeFrames > 0 && m->frameOffsets[m->wholeFrames] > got) --m->wholeFrames;
    if (m->wholeFrames == 0) return kDamaged;
    plat::FileClose(m->file);
    m->file = nullptr;
    m->frameData = m->frameBuffer;
    m->currentFrameSize = m->frameSizes[0] & ~3u;
    return nullptr;
  }
  m->streamPosition = m->dataStart;
  if (m->dataStart % kKavinBlock) {
    const uint32_t want = kKavinBlock - static_cast<uint32_t>(m->dataStart % kKavinBlock);
    uint32_t got = 0;
    plat::FileRead(m->file, m->blockBuffer, want, &got);
    m->blockHeld = got;
    m->bytesRead += got;
  }
  KavinReadFrameData(m);
  return m->readError ? kDamaged : nullptr;
}

}  // namespace

KavinMovie* KavinOpen(const void* source, uint32_t flags, uint32_t readAhead) {
  if (!source) return nullptr;
  LogReadSetting();
  const uint32_t start = QELTimerRead();
  const bool byHandle = (flags & kKavinOpenHandle) != 0;
  int64_t base = -1;
  plat::File* file = OpenSource(source, byHandle, &base);
  if (!file) return nullptr;
  OpenState s{};
  KavinMovie* m = NewHandle(file, byHandle, base, &s);
  if (!m) return nullptr;
  // A step that runs out of memory (a tree's work list) fails the open as
  // any other: the handle and its file are given back, never left behind.
  const char* failure = nullptr;
  try {
    if (!failure) failure = ReadHeader(m);
    if (!failure) failure = ReadTables(m, &s);
    if (!failure) failure = ReadTrees(m);
    if (!failure) failure = SumFrames(m, &s);
    if (!failure) failure = MakeBuffers(m, flags, readAhead, &s);
    if (!failure) failure = ReadFirstFrame(m, s);
    if (!failure) {
      m->lastPaletteFrame = -1;
      KavinParseFrame(m);
    }
  } catch (...) {
    // Noted as the allocator notes it: the caller takes the file for no
    // other kind.
    plat::NoteOutOfMemory();
    failure = kOutOfMemory;
  }
  if (failure) return Fail(m, failure);
  const uint32_t layout = m->header.flags & 6;
  if (layout == 2 || layout == 4) m->header.height *= 2;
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
