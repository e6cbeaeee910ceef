/*
 * The library's own file input: a read-ahead ring of 128 KB slots, filled one slot per
 * BackgroundRead step and drained by ReadFrame on the movie's thread. ReadHeader and seeks outside
 * the ring bypass it and empty it. held, free and target are shared through the atomic helpers,
 * while the ring pointers and file position change under the read-ahead job's mutex.
 * VexaFileInputInstallLocks wires that mutex into lock, tryLock, unlock and yield.
 * VexaFileInputOpen fills the record and its operations, VexaFileInputNeed ranks the job for the
 * service thread, and VexaFileInputService runs one step.
 */
#include "decoder/container/file_input.h"

#include <cstddef>
#include <cstring>

#include "common/timer.h"
#include "platform/thread.h"

namespace {

// Lock and Unlock do nothing while no locks are installed, so such an input runs unguarded.
void Lock(VexaFileInput* in) {
  if (in->lock) in->lock(in);
}
void Unlock(VexaFileInput* in) {
  if (in->unlock) in->unlock(in);
}

// Narrows to 32 bits; every caller passes at least one operand that fits, so the smaller one does
// too.
uint32_t Min(uint64_t a, uint64_t b) {
  return static_cast<uint32_t>(a < b ? a : b);
}

// The ring is emptied: everything read so far has been delivered or dropped.
void EmptyRing(VexaFileInput* in) {
  // Both pointers go back to the ring's first byte, so the next background step fills slot 0.
  // Every caller here holds the lock, since the pointers move without atomics.
  __atomic_store_n(&in->held, 0u, __ATOMIC_RELEASE);
  __atomic_store_n(&in->free, in->ringSize, __ATOMIC_RELEASE);
  in->readPointer = in->ringStart;
  in->writePointer = in->ringStart;
}

// Slows reads down to the simulated speed; a negative debt is credit.
void SimulateSpeed(VexaFileInput* in, uint32_t bytes, uint32_t started) {
  // Zero speed means no simulation. Example: 65536 bytes at 32768 bytes/s owe 2000 ms; if the read
  // itself took 300 ms, 1700 ms remain. The loop sleeps in 1 ms steps until the time since look
  // covers the whole debt, then keeps the overshoot as credit for the next call.
  if (in->simulatedSpeed == 0) return;
  int64_t debt = in->speedDebt;
  debt += static_cast<int64_t>(static_cast<uint64_t>(bytes) * 1000 / in->simulatedSpeed);
  debt -= static_cast<int64_t>(QELTimerRead() - started);
  uint32_t look = QELTimerRead();
  while (debt > 0) {
    plat::SleepMs(1);
    const uint32_t now = QELTimerRead();
    if (now - look >= debt) {
      debt -= now - look;
      look = now;
    }
  }
  // Long reads can build a large credit; it is clamped so it fits the 32-bit field.
  if (debt < INT32_MIN) debt = INT32_MIN;
  in->speedDebt = static_cast<int32_t>(debt);
}

// Reads straight into destination, bypassing the ring, and seeks only when offset names a position
// other than the file position. Returns the bytes got.
uint32_t ReadHeader(VexaFileInput* in, uint32_t offset, void* destination, uint32_t bytes) {
  Lock(in);
  if (offset != kVexaNoOffset && offset != in->filePosition) {
    plat::FileSeek(in->file, static_cast<int64_t>(in->base + offset));
    in->filePosition = offset;
  }
  // A direct read leaves nothing in the ring that still follows on.
  EmptyRing(in);
  const uint32_t started = QELTimerRead();
  uint32_t got = 0;
  // Once error is set, no read happens, got stays 0 and error stays set.
  if (!VexaFileInputLoad(&in->error) && !plat::FileRead(in->file, destination, bytes, &got))
    got = 0;
  if (got < bytes) VexaFileInputStore(&in->error, 1);
  VexaFileInputAdd(&in->readMs, QELTimerRead() - started);
  VexaFileInputAdd(&in->bytesRead, got);
  in->filePosition += got;
  // Both positions agree, since the ring is now empty.
  in->logicalPosition = in->filePosition;
  const uint32_t left =
      in->streamEnd > in->logicalPosition ? in->streamEnd - in->logicalPosition : 0;
  // target is how much read-ahead the service aims for: the smaller of the ring's size and what is
  // left of the stream.
  VexaFileInputStore(&in->target, Min(in->ringSize, left));
  Unlock(in);
  return got;
}

// After a read error the bytes already read ahead are still delivered: a
// frame wholly in the ring plays, and the first one reaching past the bytes
// read comes short. Nothing more is read from the file.
uint32_t ReadFrame(VexaFileInput* in, uint32_t, uint32_t offset, void* destination,
                   uint32_t bytes) {
  // The timing covers the whole call (seek, ring copy and direct read) and is added to frameReadMs
  // at the end.
  const uint32_t started = QELTimerRead();
  auto* out = static_cast<uint8_t*>(destination);
  bool locked = false;
  // A named offset other than the logical position needs the lock. If the offset lies ahead within
  // the bytes already read, it is stepped over in the ring; otherwise the file is sought and the
  // ring emptied. An offset behind the logical position always seeks.
  if (offset != kVexaNoOffset && offset != in->logicalPosition) {
    Lock(in);
    locked = true;
    const bool inRing = in->logicalPosition < offset && offset <= in->filePosition;
    if (!inRing && VexaFileInputLoad(&in->error)) {
      Unlock(in);
      return 0;
    }
    if (inRing) {
      // The wanted bytes are in the ring: step over the difference.
      const uint32_t d = offset - in->logicalPosition;
      in->logicalPosition = offset;
      VexaFileInputSub(&in->held, d);
      VexaFileInputAdd(&in->free, d);
      const size_t toEnd = static_cast<size_t>(in->ringEnd - in->readPointer);
      // Wraps the read pointer: with toEnd 4096 and d 10000, it lands 5904 bytes into the ring.
      in->readPointer = d < toEnd ? in->readPointer + d : in->ringStart + (d - toEnd);
    } else {
      plat::FileSeek(in->file, static_cast<int64_t>(in->base + offset));
      in->filePosition = offset;
      in->logicalPosition = offset;
      EmptyRing(in);
    }
  }
  uint32_t delivered = 0;
  for (;;) {
    // Takes as much as the ring holds, up to the bytes still wanted. The acquire load of held
    // makes the background step's bytes visible here.
    const uint32_t n = Min(VexaFileInputLoad(&in->held), bytes - delivered);
    if (n) {
      // A run reaching the ring's end is copied in two parts, the second from ringStart.
      const uint32_t toEnd = static_cast<uint32_t>(in->ringEnd - in->readPointer);
      const uint32_t first = n < toEnd ? n : toEnd;
      std::memcpy(out + delivered, in->readPointer, first);
      in->readPointer += first;
      if (in->readPointer == in->ringEnd) in->readPointer = in->ringStart;
      if (n > first) {
        std::memcpy(out + delivered + first, in->readPointer, n - first);
        in->readPointer += n - first;
      }
      VexaFileInputSub(&in->held, n);
      // free grows only after the copy, so a background step cannot refill these bytes while they
      // are still being copied out.
      VexaFileInputAdd(&in->free, n);
      in->logicalPosition += n;
      delivered += n;
    }
    if (delivered == bytes) break;
    // The first pass runs without the lock. A short one takes the lock and tries the ring once
    // more before going to the file.
    if (!locked) {
      // A background step may have added bytes meanwhile.
      Lock(in);
      locked = true;
      continue;
    }
    // The ring is empty: read the rest from the file.
    if (VexaFileInputLoad(&in->error)) break;
    const uint32_t readStart = QELTimerRead();
    const uint32_t want = bytes - delivered;
    uint32_t got = 0;
    if (!plat::FileRead(in->file, out + delivered, want, &got)) got = 0;
    if (got < want) VexaFileInputStore(&in->error, 1);
    in->filePosition += got;
    in->logicalPosition = in->filePosition;
    VexaFileInputAdd(&in->bytesRead, got);
    delivered += got;
    SimulateSpeed(in, got, readStart);
    VexaFileInputAdd(&in->readMs, QELTimerRead() - readStart);
    // One direct read per call; a short read leaves error set and the call returns fewer bytes.
    break;
  }
  in->frameReadMs += QELTimerRead() - started;
  const uint32_t held = VexaFileInputLoad(&in->held);
  const uint32_t left =
      in->streamEnd > in->logicalPosition ? in->streamEnd - in->logicalPosition : 0;
  uint32_t target = Min(left, in->ringSize);
  // When the ring could not take another whole slot, target drops to held so that the ring reads
  // as full. Example: held 200000 and target 262144 give 331072 > 262144, so target becomes
  // 200000.
  if (static_cast<uint64_t>(held) + kVexaSlotBytes > target) target = held < target ? held : target;
  VexaFileInputStore(&in->target, target);
  if (locked) Unlock(in);
  return delivered;
}

// Rounds wanted up to whole slots, at least two, then adds 4096 for SetBuffer's page alignment,
// capped at 0xFFFE0000. Example: 300000 becomes 3 slots (393216), then 397312.
uint32_t BufferSize(VexaFileInput*, uint32_t wanted) {
  uint64_t size =
      (static_cast<uint64_t>(wanted) + kVexaSlotBytes - 1) / kVexaSlotBytes * kVexaSlotBytes;
  if (size < 2 * kVexaSlotBytes) size = 2 * kVexaSlotBytes;
  size += 4096;
  return size > 0xFFFE0000u ? 0xFFFE0000u : static_cast<uint32_t>(size);
}

// Aligns the ring to 4096 bytes and keeps only whole slots. Memory 100 bytes past a boundary loses
// 3996 bytes, so 397312 bytes leave 393316 and a ring of 393216. Null memory gives an empty ring.
void SetBuffer(VexaFileInput* in, void* memory, uint32_t bytes, uint32_t streamEnd,
               uint32_t bytesPerSecond) {
  Lock(in);
  auto address = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t aligned = (address + 4095) & ~uintptr_t{4095};
  const uint32_t lost = memory ? static_cast<uint32_t>(aligned - address) : 0;
  in->ringStart = memory ? reinterpret_cast<uint8_t*>(aligned) : nullptr;
  in->ringSize = memory && bytes > lost ? (bytes - lost) / kVexaSlotBytes * kVexaSlotBytes : 0;
  in->ringEnd = in->ringStart ? in->ringStart + in->ringSize : nullptr;
  EmptyRing(in);
  in->streamEnd = streamEnd;
  in->simulatedSpeed = bytesPerSecond;
  Unlock(in);
}

// One read-ahead step that never waits for the lock: it reads at most one slot at writePointer.
// Returns the bytes got, 0 when there was nothing to do, or kVexaReadBusy after yielding when the
// lock was taken.
uint32_t BackgroundRead(VexaFileInput* in) {
  if (VexaFileInputLoad(&in->error) || VexaFileInputLoad(&in->suspended)) return 0;
  if (!in->tryLock || !in->tryLock(in)) {
    if (in->yield) in->yield(in);
    return kVexaReadBusy;
  }
  const uint32_t left = in->streamEnd > in->filePosition ? in->streamEnd - in->filePosition : 0;
  // With no whole slot free, the stream's end reached or an error, target drops to held, so that
  // Need sees a fill of 100.
  if (VexaFileInputLoad(&in->free) < kVexaSlotBytes || left == 0 || VexaFileInputLoad(&in->error)) {
    VexaFileInputStore(&in->target, VexaFileInputLoad(&in->held));
    Unlock(in);
    return 0;
  }
  const uint32_t chunk = left < kVexaSlotBytes ? left : kVexaSlotBytes;
  // A file position inside a slot-sized block reads only the rest of that block, placed as far
  // into the slot. Example: position 140000 gives skip 8928 and a read of 122144 bytes. There is
  // no skip when the chunk reaches the stream's end.
  uint32_t skip = in->filePosition % kVexaSlotBytes;
  if (chunk == left || chunk < skip) skip = 0;
  // The ring is empty whenever the file position is off a slot boundary, so
  // the data lands at the same place in its slot as in the file's block.
  const uint32_t busyAtStart = VexaFileInputLoad(&in->mainBusy);
  const uint32_t started = QELTimerRead();
  VexaFileInputStore(&in->readingInBackground, 1);
  uint32_t got = 0;
  if (!plat::FileRead(in->file, in->writePointer + skip, chunk - skip, &got)) got = 0;
  VexaFileInputStore(&in->readingInBackground, 0);
  if (got < chunk - skip) VexaFileInputStore(&in->error, 1);
  if (got) {
    // The read pointer moves over the unfilled gap at the slot's start.
    if (skip) in->readPointer += skip;
    VexaFileInputAdd(&in->bytesRead, got);
    in->filePosition += got;
    // writePointer always advances a whole slot, even after a short read, so slots stay aligned.
    in->writePointer += kVexaSlotBytes;
    if (in->writePointer >= in->ringEnd) in->writePointer = in->ringStart;
    VexaFileInputSub(&in->free, got);
    // held is raised last; its release publishes the copied bytes and pointers to ReadFrame.
    VexaFileInputAdd(&in->held, got);
    const uint32_t held = VexaFileInputLoad(&in->held);
    if (held > VexaFileInputLoad(&in->mostHeld)) VexaFileInputStore(&in->mostHeld, held);
    SimulateSpeed(in, got, started);
    const uint32_t ms = QELTimerRead() - started;
    VexaFileInputAdd(&in->readMs, ms);
    // A step counts as idle only when the movie was not busy at either its start or its end.
    const bool idle = busyAtStart == 0 && VexaFileInputLoad(&in->mainBusy) == 0;
    VexaFileInputAdd(idle ? &in->idleBackgroundMs : &in->busyBackgroundMs, ms);
  }
  Unlock(in);
  return got;
}

void Close(VexaFileInput* in) {
  Lock(in);
  if (in->file) plat::FileClose(in->file);  // leaves a caller's handle open
  // With file cleared, LookAgain and Rewind refuse this input afterwards.
  in->file = nullptr;
  Unlock(in);
}

// The low two bits of flags choose the action: 1 suspends, 2 resumes, anything else only reports.
// With the top bit set, suspending waits out a step that holds the lock, and resuming runs one
// step at once. Returns the suspended state.
uint32_t Suspend(VexaFileInput* in, uint32_t flags) {
  const uint32_t what = flags & 3;
  if (what == 1) {
    VexaFileInputStore(&in->suspended, 1);
    if (flags & 0x80000000u) {  // wait for a step in progress
      Lock(in);
      Unlock(in);
    }
  } else if (what == 2) {
    VexaFileInputStore(&in->suspended, 0);
    if (flags & 0x80000000u) BackgroundRead(in);
  }
  return VexaFileInputLoad(&in->suspended);
}

// These four map the input's lock slots onto the embedded read-ahead job's mutex.
void LockJob(VexaFileInput* in) {
  VexaServiceJobLock(&in->readAheadJob);
}
int TryLockJob(VexaFileInput* in) {
  return VexaServiceJobTryLock(&in->readAheadJob);
}
void UnlockJob(VexaFileInput* in) {
  VexaServiceJobUnlock(&in->readAheadJob);
}
void YieldJob(VexaFileInput*) {
  plat::YieldThread();
}

}  // namespace

bool VexaFileInputLookAgain(VexaFileInput* in, uint32_t offset) {
  // Only the library's own input over a file that was shorter at the open
  // than its movie, and has met the end of it.
  if (!in->file || in->ops.ReadFrame != ReadFrame || in->available >= in->streamEnd ||
      !VexaFileInputLoad(&in->error))
    return false;
  Lock(in);
  // grown needs a size reaching past offset and past the bytes already read, and then a successful
  // seek. Otherwise error stays set and nothing moves.
  const int64_t size = plat::FileSize(in->file);
  const bool grown = size >= 0 && static_cast<uint64_t>(size) > in->base + offset &&
                     static_cast<uint64_t>(size) - in->base > in->filePosition &&
                     plat::FileSeek(in->file, static_cast<int64_t>(in->base + offset));
  if (grown) {
    // Reading goes on from the frame, with nothing read ahead.
    in->filePosition = offset;
    in->logicalPosition = offset;
    EmptyRing(in);
    VexaFileInputStore(&in->error, 0);
  }
  Unlock(in);
  return grown;
}

bool VexaFileInputRewind(VexaFileInput* in) {
  if (!in->file || in->ops.ReadFrame != ReadFrame) return false;
  Lock(in);
  // The next read names its offset, which now lies outside the ring: it seeks.
  in->filePosition = 0;
  in->logicalPosition = 0;
  EmptyRing(in);
  // Positions and ring are reset even when the seek fails; error is cleared only on success.
  const bool placed = plat::FileSeek(in->file, static_cast<int64_t>(in->base));
  if (placed) VexaFileInputStore(&in->error, 0);
  Unlock(in);
  return placed;
}

int VexaFileInputOpen(VexaFileInput* in, const void* source, uint32_t flags) {
  // Zeroing the record first leaves locks, counters and ring empty, and leaves file null when the
  // open fails.
  std::memset(in, 0, sizeof(*in));
  in->available = ~uint64_t{0};
  if (flags & kVexaOpenFromHandle) {
    // From a handle, the handle's current position becomes base, and all positions count from it.
    in->file = plat::FileAdopt(reinterpret_cast<intptr_t>(source), false);
    if (!in->file) return 0;
    in->callersHandle = 1;
    const int64_t at = plat::FileTell(in->file);
    if (at < 0) {
      plat::FileClose(in->file);
      in->file = nullptr;
      return 0;
    }
    in->base = static_cast<uint64_t>(at);
  } else {
    const char* name = static_cast<const char*>(source);
    in->file = plat::FileOpen(name, plat::kFileRead, plat::FileShare::kRead,
                              plat::FileMode::kOpenExisting, plat::kFileSequential);
    // A file still being written is shared for writing by its writer.
    if (!in->file)
      in->file = plat::FileOpen(name, plat::kFileRead, plat::FileShare::kReadWrite,
                                plat::FileMode::kOpenExisting, plat::kFileSequential);
    if (!in->file) return 0;
  }
  const int64_t size = plat::FileSize(in->file);
  // A size at or below base gives 0 available; a failed size query leaves it unknown.
  if (size >= 0) in->available = static_cast<uint64_t>(size) > in->base ? size - in->base : 0;
  in->ops = VexaFileInputOps{ReadHeader,     ReadFrame, BufferSize, SetBuffer,
                             BackgroundRead, Close,     Suspend};
  return 1;
}

namespace {
// The no-op operations: every read returns 0 and nothing is buffered or closed.
uint32_t NoHeader(VexaFileInput*, uint32_t, void*, uint32_t) {
  return 0;
}
uint32_t NoFrame(VexaFileInput*, uint32_t, uint32_t, void*, uint32_t) {
  return 0;
}
void NoBuffer(VexaFileInput*, void*, uint32_t, uint32_t, uint32_t) {}
uint32_t NoRead(VexaFileInput*) {
  return 0;
}
void NoClose(VexaFileInput*) {}
uint32_t NoSuspend(VexaFileInput*, uint32_t) {
  return 0;
}
}  // namespace

void VexaFileInputNone(VexaFileInput* in) {
  // Only ops change; BufferSize stays the real one, and the rest of the record is left as it is.
  in->ops = VexaFileInputOps{NoHeader, NoFrame, BufferSize, NoBuffer, NoRead, NoClose, NoSuspend};
}

void VexaFileInputInstallLocks(VexaFileInput* in) {
  in->lock = LockJob;
  in->tryLock = TryLockJob;
  in->unlock = UnlockJob;
  in->yield = YieldJob;
}

// Recovers the input by subtracting the embedded job's offset within the record.
static VexaFileInput* InputOfJob(VexaServiceJob* job) {
  return reinterpret_cast<VexaFileInput*>(reinterpret_cast<uint8_t*>(job) -
                                          offsetof(VexaFileInput, readAheadJob));
}

uint32_t VexaFileInputNeed(VexaServiceJob* job, uint32_t tick) {
  VexaFileInput* in = InputOfJob(job);
  // A suspended input asks for nothing: its steps would do nothing.
  if (VexaFileInputLoad(&in->error) || VexaFileInputLoad(&in->suspended)) return 0;
  // The +1 terms keep a zero target from dividing by zero. Example: held 65536 and target 262144
  // give a fill of 25.
  const uint64_t fill = (static_cast<uint64_t>(VexaFileInputLoad(&in->held)) + 1) * 100 /
                        (static_cast<uint64_t>(VexaFileInputLoad(&in->target)) + 1);
  // Below half full, the job asks with top priority, the emptier the higher (fill 25 gives
  // 0xFFFFFFE6). Otherwise it asks once per tick, ranked higher the earlier its last service, and
  // asks nothing when already served this tick.
  if (fill < 50) return 0xFFFFFFFFu - static_cast<uint32_t>(fill);
  return in->lastServiceTick != tick ? 0x80000000u - in->lastServiceTick : 0;
}

void VexaFileInputService(VexaServiceJob* job, uint32_t tick) {
  VexaFileInput* in = InputOfJob(job);
  // The step's result is ignored. Recording the tick stops Need asking again within the same tick.
  in->ops.BackgroundRead(in);
  in->lastServiceTick = tick;
}
