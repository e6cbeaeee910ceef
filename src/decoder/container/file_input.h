// The movie's file input: a record with a table of operations. The library's
// own implementation reads a file by name or from a caller's handle and keeps
// a read-ahead ring of 128 KB slots that the read-ahead service job fills.
#pragma once
#include <cstdint>

#include "decoder/container/service_threads.h"
#include "platform/file.h"

struct VexaFileInput;

constexpr uint32_t kVexaSlotBytes = 128 * 1024;
constexpr uint32_t kVexaNoOffset = 0xFFFFFFFFu;     // continue where the last read ended
constexpr uint32_t kVexaReadBusy = 0xFFFFFFFFu;     // BackgroundRead: the lock was busy
constexpr uint32_t kVexaOpenFromHandle = 0x800000;  // open flag: the source is a handle

// The operation slots, in their order.
struct VexaFileInputOps {
  uint32_t (*ReadHeader)(VexaFileInput* in, uint32_t offset, void* destination, uint32_t bytes);
  uint32_t (*ReadFrame)(VexaFileInput* in, uint32_t frame, uint32_t offset, void* destination,
                        uint32_t bytes);
  uint32_t (*BufferSize)(VexaFileInput* in, uint32_t wanted);
  void (*SetBuffer)(VexaFileInput* in, void* memory, uint32_t bytes, uint32_t streamEnd,
                    uint32_t bytesPerSecond);
  uint32_t (*BackgroundRead)(VexaFileInput* in);
  void (*Close)(VexaFileInput* in);
  uint32_t (*Suspend)(VexaFileInput* in, uint32_t flags);
};

// Two threads use one input: the movie's (every operation, BackgroundRead in
// idle time) and the read-ahead service thread (BackgroundRead and the job's
// Need). Each field below says how it is shared:
//   atomic  - read and written only through VexaFileInputLoad/Store/Add/Sub;
//   lock    - touched only under the read-ahead job's mutex (lock/tryLock);
//   movie   - touched only by the movie's thread;
//   service - touched only by the read-ahead service thread;
//   open    - set before the read-ahead job is added, read-only after.
// ReadFrame consumes from the ring without the lock: it alone moves the read
// pointer while the ring holds bytes, and sees the background step's bytes
// through the release of its add to held.
struct VexaFileInput {
  VexaFileInputOps ops;             // open
  void* owner;                      // open: the movie
  uint32_t error;                   // atomic: set by any short read; later reads deliver nothing
  uint32_t readingInBackground;     // atomic: 1 while a background step is inside its file read
  uint32_t bytesRead;               // atomic (added under the lock)
  uint32_t mainBusy;                // atomic: 1 while the movie decodes, copies or reads a frame
  uint32_t readMs;                  // atomic (added under the lock)
  uint32_t frameReadMs;             // movie
  uint32_t idleBackgroundMs;        // atomic (added under the lock, cleared by the movie)
  uint32_t busyBackgroundMs;        // atomic (added under the lock, cleared by the movie)
  uint32_t ringSize;                // lock, written by SetBuffer: a multiple of 128 KB
  uint32_t mostHeld;                // atomic (stored under the lock)
  uint32_t target;                  // atomic
  uint32_t held;                    // atomic
  uint32_t suspended;               // atomic
  plat::File* file;                 // lock
  uint32_t filePosition;            // lock: next byte read from the file
  uint32_t logicalPosition;         // movie (and under the lock): next byte given to the movie
  uint8_t* readPointer;             // movie, and the lock when the ring is empty
  uint32_t free;                    // atomic: ring size - held
  uint8_t* ringStart;               // lock
  uint8_t* ringEnd;                 // lock
  uint8_t* writePointer;            // lock
  uint32_t callersHandle;           // open: 1 = the handle is the caller's and stays open
  uint64_t base;                    // open: file offset of the movie's first byte
  uint32_t streamEnd;               // lock
  uint32_t simulatedSpeed;          // lock: bytes per second; 0 = none
  int32_t speedDebt;                // lock: ms still owed by the speed simulation
  void (*lock)(VexaFileInput* in);  // open, as the four below
  int (*tryLock)(VexaFileInput* in);
  void (*unlock)(VexaFileInput* in);
  void (*yield)(VexaFileInput* in);
  VexaServiceJob readAheadJob;
  // Our own, beyond the operations' counters:
  uint32_t lastServiceTick;  // service: tick of the job's last service
  uint64_t available;        // open: bytes from base to the file's end; ~0 unknown. Only
                             // VexaFileInputOpen fills it, a caller's constructor never does
};

// The file-input constructor: (record, source, open flags) -> 1/0.
using VexaFileInputConstructor = int (*)(VexaFileInput* in, const void* source, uint32_t flags);

// The library's own constructor. With open flag 0x800000 the source is a
// native handle (intptr_t), else a file name.
int VexaFileInputOpen(VexaFileInput* in, const void* source, uint32_t flags);

// Fills the operations of an input that reads nothing (a movie whose bytes
// are all in memory), so that a call through them is harmless.
void VexaFileInputNone(VexaFileInput* in);

// A file that was shorter at the open than its movie may still be growing
// (its writer shares it): after a short read, the file's size is looked at
// again, and where it now holds more than the bytes read, the read error is
// cleared and reading goes on at offset with the ring emptied. True then.
bool VexaFileInputLookAgain(VexaFileInput* in, uint32_t offset);

// A new pass over the library's own input from the start: a read error of
// the last pass (a cut, or the end of a file still being written) is
// cleared and nothing read ahead is kept, so the next read goes to the file
// again and meets the same break, or the bytes written since. False (nothing
// done) for an input of a caller's constructor or one without a file.
bool VexaFileInputRewind(VexaFileInput* in);

// Installs lock, try-lock, unlock and yield on the read-ahead job's mutex.
void VexaFileInputInstallLocks(VexaFileInput* in);

// The read-ahead job's routines (the job is embedded in the input).
uint32_t VexaFileInputNeed(VexaServiceJob* job, uint32_t tick);
void VexaFileInputService(VexaServiceJob* job, uint32_t tick);

inline uint32_t VexaFileInputLoad(const uint32_t* p) {
  return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
inline void VexaFileInputStore(uint32_t* p, uint32_t v) {
  __atomic_store_n(p, v, __ATOMIC_RELEASE);
}
inline void VexaFileInputAdd(uint32_t* p, uint32_t v) {
  __atomic_fetch_add(p, v, __ATOMIC_ACQ_REL);
}
inline void VexaFileInputSub(uint32_t* p, uint32_t v) {
  __atomic_fetch_sub(p, v, __ATOMIC_ACQ_REL);
}
