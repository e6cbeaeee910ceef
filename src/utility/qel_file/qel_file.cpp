// QELFile byte layer: open and create, the lazy aligned buffer, positions,
// seeking, flushing, and byte transfers that switch between reading and
// writing as they are used.
#include "utility/qel_file/qel_file.h"

#include <cstring>

#include "common/memory.h"
#include "platform/file_output.h"

using namespace vexa::qelfile;

namespace vexa::qelfile {

// A negative distance is refused before the system is asked; on success the distance from the
// start is itself the new position.
uint64_t QELSeekFromStart(plat::File* handle, int64_t distance) {
  if (!handle || distance < 0 || !plat::FileSeek(handle, distance)) return kUnknownSize;
  return static_cast<uint64_t>(distance);
}

// The relative move is turned into an absolute one from the system's current offset, so a move
// before the start is refused by the start helper.
uint64_t QELSeekFromCurrent(plat::File* handle, int64_t distance) {
  if (!handle) return kUnknownSize;
  int64_t here = plat::FileTell(handle);
  if (here < 0) return kUnknownSize;
  return QELSeekFromStart(handle, here + distance);
}

// Measured from the system's size: distance -4 on a 100-byte file lands at 96.
uint64_t QELSeekFromEnd(plat::File* handle, int64_t distance) {
  if (!handle) return kUnknownSize;
  int64_t size = plat::FileSize(handle);
  if (size < 0) return kUnknownSize;
  return QELSeekFromStart(handle, size + distance);
}

bool EnsureBuffer(QELFile* f) {
  if (f->buffer) return true;
  if (f->capacity == 0) return false;
  // The 4095 extra bytes let the start be rounded up to a 4096 boundary with capacity bytes still
  // behind it: raw at 0x1001 gives a buffer at 0x2000.
  auto* raw = static_cast<uint8_t*>(utilmalloc(f->capacity + 4095u));
  if (!raw) {  // no buffer: every transfer goes straight to the system
    // With capacity 0 every later call stops at the capacity test above, and the zeroed indices
    // keep the buffer tests of the transfers false.
    f->capacity = f->validEnd = f->position = 0;
    return false;
  }
  f->rawBuffer = raw;
  f->buffer = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 4095u) &
                                         ~static_cast<uintptr_t>(4095u));
  return true;
}

// The sign of bufferSize is dropped and any size below kMinBuffer is raised to it, so -100 and 100
// both give 4096; only 0 makes the buffer at once, other sizes make it on first use.
static QELFile* MakeRecord(const char* name, int32_t bufferSize) {
  if (!name) return nullptr;
  size_t length = std::strlen(name);
  // The name must fit name with its terminator; a longer one fails the open rather than being cut.
  if (length == 0 || length >= sizeof(QELFile{}.name)) return nullptr;  // refused, never cut
  auto* f = static_cast<QELFile*>(utilmalloc(sizeof(QELFile)));
  if (!f) return nullptr;
  // Zeroing leaves no buffer, no bit state, read mode and system position 0.
  std::memset(f, 0, sizeof *f);
  std::memcpy(f->name, name, length + 1);
  uint32_t magnitude =
      bufferSize < 0 ? 0u - static_cast<uint32_t>(bufferSize) : static_cast<uint32_t>(bufferSize);
  f->capacity = bufferSize == 0 ? kMinBuffer : (magnitude < kMinBuffer ? kMinBuffer : magnitude);
  f->cachedSize = kUnknownSize;
  // For size 0 a buffer shortage fails the open; other sizes find out later and fall back to
  // unbuffered transfers.
  if (bufferSize == 0 && !EnsureBuffer(f)) {
    utilfree(f);
    return nullptr;
  }
  return f;
}

static void FreeRecord(QELFile* f) {
  utilfree(f->rawBuffer);
  utilfree(f);
}

static QELFile* CreateForWriting(const char* name, int32_t bufferSize, bool shareReading,
                                 plat::FileMode mode) {
  QELFile* f = MakeRecord(name, bufferSize);
  if (!f) return nullptr;
  f->handle = plat::FileOpen(name, plat::kFileRead | plat::kFileWrite,
                             shareReading ? plat::FileShare::kRead : plat::FileShare::kNone, mode,
                             plat::kFileSequential);
  if (!f->handle) {
    FreeRecord(f);
    return nullptr;
  }
  f->mode = kModeWrite;
  f->position = 0;
  // Writing starts at 0 with the whole buffer as the collect limit.
  f->validEnd = f->capacity;
  return f;
}

QELFile* QELFileCreateWithSharing(const char* name, int32_t bufferSize, bool shareReading) {
  return CreateForWriting(name, bufferSize, shareReading, plat::FileMode::kCreateAlways);
}

// kCreateNew fails when the name exists; when the access copy fails, the file made here is closed
// before it is deleted.
QELFile* QELFileCreateTemporary(const char* name, int32_t bufferSize, bool shareReading,
                                const char* modeOf) {
  if (!name) return nullptr;
  QELFile* f = CreateForWriting(name, bufferSize, shareReading, plat::FileMode::kCreateNew);
  if (f && !plat::FileTakeAccessOf(f->handle, modeOf)) {
    QELFileClose(f);
    plat::FileDelete(name);
    return nullptr;
  }
  return f;
}

}  // namespace vexa::qelfile

// Only the read and read-write modes are taken; the file must already exist, and others may read
// it meanwhile.
VEXA_EXTERN_C QELFile* VEXA_WINAPI QELFileOpen(int32_t bufferSize, const char* name,
                                               uint32_t mode) {
  if (!name || (mode != QELFileModeRead && mode != QELFileModeReadWrite)) return nullptr;
  QELFile* f = MakeRecord(name, bufferSize);
  if (!f) return nullptr;
  unsigned access = plat::kFileRead | (mode == QELFileModeReadWrite ? plat::kFileWrite : 0u);
  f->handle = plat::FileOpen(name, access, plat::FileShare::kRead, plat::FileMode::kOpenExisting,
                             plat::kFileSequential);
  if (!f->handle) {
    FreeRecord(f);
    return nullptr;
  }
  f->mode = kModeRead;
  // A position equal to validEnd marks nothing unread, so the first read refills.
  f->position = f->validEnd = f->capacity;  // an empty buffer
  return f;
}

VEXA_EXTERN_C QELFile* VEXA_WINAPI QELFileCreate(int32_t bufferSize, const char* name) {
  return QELFileCreateWithSharing(name, bufferSize, false);
}

VEXA_EXTERN_C QELFile* VEXA_WINAPI QELFileCreateWithRead(int32_t bufferSize, const char* name) {
  return QELFileCreateWithSharing(name, bufferSize, true);
}

// Writes the collected bytes of the buffer with one system write.
static void WriteOutBuffer(QELFile* f) {
  // The system position moves by what was written even on a short write, and the collected bytes
  // are then dropped with position reset to 0; only writeError records the loss.
  if (f->mode != kModeWrite || f->position == 0 || !f->buffer) return;
  uint32_t written = 0;
  if (!plat::FileWrite(f->handle, f->buffer, f->position, &written)) f->writeError = 1;
  f->systemPosition += written;
  f->position = 0;
}

// A pending partial byte goes out as a whole byte with zero high bits, so after a flush the writer
// stands on a byte boundary.
VEXA_EXTERN_C void VEXA_WINAPI QELFileFlush(QELFile* f, uint32_t hard) {
  if (!f || !f->handle) return;
  if (f->mode == kModeWrite && f->bitCount) {
    uint8_t b = static_cast<uint8_t>(f->bitByte);
    f->bitCount = 0;
    f->bitByte = 0;
    QELFilePutNB(f, &b, 1);
  }
  if (f->mode == kModeWrite) f->bitCount = 0;
  WriteOutBuffer(f);
  // A hard flush the system cannot complete leaves bytes unwritten.
  if (hard && !plat::FileFlush(f->handle) && f->mode == kModeWrite) f->writeError = 1;
}

// The flush is soft; f is freed and must not be used afterwards.
VEXA_EXTERN_C void VEXA_WINAPI QELFileClose(QELFile* f) {
  if (!f) return;
  if (f->handle) {
    QELFileFlush(f, 0);
    plat::FileClose(f->handle);
    f->handle = nullptr;
  }
  FreeRecord(f);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileBitPos(QELFile* f) {
  return f && f->handle ? f->bitCount : 0;
}

// Writing: flushed bytes plus collected ones. Reading: systemPosition - validEnd is the buffer's
// file offset, and a held byte was already taken from the buffer, so it counts back one; a
// 4096-byte refill ending at 8192, position 10 and 3 bits used give 4096 + 10 - 1 = 4105.
VEXA_EXTERN_C uint64_t VEXA_WINAPI QELFileGetPos(QELFile* f) {
  if (!f || !f->handle) return 0;
  if (f->mode == kModeWrite && f->position <= f->validEnd) return f->systemPosition + f->position;
  return f->systemPosition - f->validEnd + f->position - (f->bitCount ? 1 : 0);
}

// Bytes still in the buffer may lie past what the system reports, so the larger of the cached size
// and the position is returned; the system is asked only while the size is unknown.
VEXA_EXTERN_C uint64_t VEXA_WINAPI QELFileSize(QELFile* f) {
  if (!f || !f->handle) return 0;
  if (f->cachedSize == kUnknownSize) {
    int64_t size = plat::FileSize(f->handle);
    if (size >= 0) f->cachedSize = static_cast<uint64_t>(size);
  }
  uint64_t pos = QELFileGetPos(f);
  uint64_t known = f->cachedSize == kUnknownSize ? 0 : f->cachedSize;
  return known > pos ? known : pos;
}

// Empties a read buffer (nothing left to take from it).
static void EmptyReadBuffer(QELFile* f) {
  f->position = f->validEnd = f->capacity;
}

// Returns the position before the move; a target equal to it changes nothing, not even the bit
// state.
VEXA_EXTERN_C uint64_t VEXA_WINAPI QELFileSetPos(QELFile* f, uint64_t target) {
  if (!f || !f->handle) return 0;
  uint64_t p = QELFileGetPos(f);
  if (target == p) return p;
  // Raising the known size to a position past it keeps QELFileSize right after moving back, since
  // the cache is not asked again once known.
  if (f->cachedSize != kUnknownSize && p > f->cachedSize) f->cachedSize = p;
  if (f->mode == kModeWrite) {
    // Collected bytes and partial bits are written before the system pointer moves.
    QELFileFlush(f, 0);
  } else {
    uint64_t bufferStart = f->systemPosition - f->validEnd;
    // Only targets inside the unread refill stay in memory: with systemPosition 8192 and validEnd
    // 4096, targets 4096 to 8191 move position alone.
    if (f->position < f->validEnd && f->systemPosition >= f->validEnd && target >= bufferStart &&
        target < f->systemPosition) {
      // Inside the buffered data: move in the buffer; the bit state starts afresh.
      f->position = static_cast<uint32_t>(target - bufferStart);
      f->bitCount = 0;
      f->bitByte = 0;
      return p;
    }
    EmptyReadBuffer(f);
  }
  // Targets beyond INT64_MAX cannot be handed to the system seek.
  uint64_t moved = target <= static_cast<uint64_t>(INT64_MAX)
                       ? QELSeekFromStart(f->handle, static_cast<int64_t>(target))
                       : kUnknownSize;
  f->systemPosition = moved == kUnknownSize ? target : moved;
  f->bitCount = 0;
  f->bitByte = 0;
  return p;
}

// The range test matches QELFileSetPos's own, so a true answer means a move to offset needs no
// system call.
VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileIsInBuffer(QELFile* f, uint64_t offset) {
  if (!f || !f->handle || f->mode == kModeWrite) return 0;
  if (f->position >= f->validEnd || f->systemPosition < f->validEnd) return 0;
  return offset >= f->systemPosition - f->validEnd && offset < f->systemPosition;
}

// Since QELFileSize is at least the position, equality is the end.
VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileAtEnd(QELFile* f) {
  if (!f || !f->handle) return 1;
  uint64_t size = QELFileSize(f);
  return QELFileGetPos(f) >= size;
}

namespace vexa::qelfile {

void BeginReading(QELFile* f) {
  if (f->mode != kModeWrite) return;
  // The position is taken before the flush, so reading resumes where writing logically stood, at
  // the byte that holds any padded partial bits.
  uint64_t p = QELFileGetPos(f);
  QELFileFlush(f, 0);
  f->mode = kModeRead;
  EmptyReadBuffer(f);
  f->bitCount = 0;
  f->bitByte = 0;
  QELFileSetPos(f, p);
}

void BeginWriting(QELFile* f) {
  // Runs even in write mode, so a lazy buffer is made on the first write.
  EnsureBuffer(f);
  if (f->mode == kModeWrite) return;
  // The logical position, already counted back for a held byte, becomes the system position;
  // unread buffer data and the held byte are dropped.
  uint64_t p = QELFileGetPos(f);
  f->position = 0;
  f->validEnd = f->capacity;  // the whole buffer collects, whatever the last refill gave
  f->bitCount = 0;
  f->bitByte = 0;
  f->mode = kModeWrite;
  uint64_t moved = p <= static_cast<uint64_t>(INT64_MAX)
                       ? QELSeekFromStart(f->handle, static_cast<int64_t>(p))
                       : kUnknownSize;
  f->systemPosition = moved == kUnknownSize ? p : moved;
}

}  // namespace vexa::qelfile

// No bit shifting here (QELFileGet adds it); the buffer is drained first, then a rest smaller than
// the buffer refills it and a larger one is read straight into out, so with capacity 4096 a
// 100-byte read refills and copies 100 while 10000 bytes into an empty buffer are read directly.
VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileGetNB(QELFile* f, void* out, uint32_t n) {
  if (!f || !f->handle || n == 0 || !out) return 0;
  BeginReading(f);
  EnsureBuffer(f);
  auto* dst = static_cast<uint8_t*>(out);
  uint32_t done = 0;
  for (;;) {
    if (f->buffer && f->position < f->validEnd) {
      uint32_t take = f->validEnd - f->position;
      if (take > n - done) take = n - done;
      std::memcpy(dst + done, f->buffer + f->position, take);
      f->position += take;
      done += take;
    }
    if (done == n) return done;
    uint32_t rest = n - done;
    if (f->buffer && rest < f->capacity) {  // refill with one read of the whole buffer
      uint32_t got = 0;
      plat::FileRead(f->handle, f->buffer, f->capacity, &got);
      f->systemPosition += got;
      f->validEnd = got;
      f->position = 0;
      // At the end the buffer is emptied so QELFileGetPos equals systemPosition.
      if (got == 0) {
        EmptyReadBuffer(f);
        return done;
      }
      continue;
    }
    uint32_t got = 0;  // large rest: straight into the caller's memory
    // The buffer is drained at this point, so the logical position stays systemPosition.
    plat::FileRead(f->handle, dst + done, rest, &got);
    f->systemPosition += got;
    return done + got;
  }
}

// With capacity 4096, position 4000 and n 3000 copy 96, write the full buffer, then collect the
// last 2904; an empty buffer and n 10000 go straight to the system.
VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFilePutNB(QELFile* f, const void* data, uint32_t n) {
  if (!f || !f->handle || n == 0 || !data) return 0;
  BeginWriting(f);
  const auto* src = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  for (;;) {
    uint32_t rest = n - done;
    // Copying only tops up a buffer that already holds bytes or takes a rest that fits whole; a
    // large rest into an empty buffer skips the copy.
    if (f->buffer && f->position < f->validEnd && (f->position > 0 || rest <= f->validEnd)) {
      uint32_t take = f->validEnd - f->position;
      if (take > rest) take = rest;
      std::memcpy(f->buffer + f->position, src + done, take);
      f->position += take;
      done += take;
      if (done == n) return done;
      rest = n - done;
    }
    if (f->position > 0) WriteOutBuffer(f);
    // Leaves the loop for a rest at least as large as the buffer, or when there is no buffer.
    if (!(f->buffer && rest < f->validEnd)) break;
  }
  uint32_t written = 0;
  // Short or failed direct writes set writeError; the return counts what reached the buffer or the
  // system.
  if (!plat::FileWrite(f->handle, src + done, n - done, &written)) f->writeError = 1;
  f->systemPosition += written;
  return done + written;
}
