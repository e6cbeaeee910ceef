// The movie's file input: a record with a table of operations. The library's
// own implementation reads a file by name or from a caller's handle and keeps
// a read-ahead ring of 128 KB slots that the read-ahead service job fills.
#pragma once
#include <cstdint>

#include "decoder/container/service_threads.h"
#include "platform/file.h"

struct VexaFileInput;

constexpr uint32_t kVexaSlotBytes = 128 * 1024;
constexpr uint32_t kVexaNoOffset = 0xFFFFFFFFu;    // continue where the last read ended
constexpr uint32_t kVexaReadBusy = 0xFFFFFFFFu;    // BackgroundRead: the lock was busy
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

// Fields the movie's thread and the read-ahead job share: held and free
// change by atomic adds (VexaFileInputAdd) and are read without the lock;
// error, target, main busy and suspended are single words read and written
// atomically (VexaFileInputLoad, VexaFileInputStore);
// every field that moves a pointer is changed under the read-ahead job's
// mutex, except that ReadFrame consumes from the ring without it.
struct VexaFileInput {
  VexaFileInputOps ops;
  void* owner;                   // the movie
  uint32_t error;                // set by any short read; later reads deliver nothing
  uint32_t readingInBackground;  // 1 while a background step is inside its file read
  uint32_t bytesRead;
  uint32_t mainBusy;             // 1 while the movie decodes, copies or reads a frame
  uint32_t readMs;
  uint32_t frameReadMs;
  uint32_t idleBackgroundMs;
  uint32_t busyBackgroundMs;
  uint32_t ringSize;  // a multiple of 128 KB
  uint32_t mostHeld;
  uint32_t target;
  uint32_t held;      // atomic
  uint32_t suspended;
  plat::File* file;
  uint32_t filePosition;     // next byte read from the file
  uint32_t logicalPosition;  // next byte given to the movie
  uint8_t* readPointer;
  uint32_t free;  // atomic: ring size - held
  uint8_t* ringStart;
  uint8_t* ringEnd;
  uint8_t* writePointer;
  uint32_t callersHandle;  // 1: the handle is the caller's and stays open
  uint64_t base;           // file offset of the movie's first byte
  uint32_t streamEnd;
  uint32_t simulatedSpeed;  // bytes per second; 0 = none
  int32_t speedDebt;        // ms still owed by the speed simulation
  void (*lock)(VexaFileInput* in);
  int (*tryLock)(VexaFileInput* in);
  void (*unlock)(VexaFileInput* in);
  void (*yield)(VexaFileInput* in);
  VexaServiceJob readAheadJob;
  // Our own, beyond the operations' counters:
  uint32_t lastServiceTick;  // tick of the job's last service
  uint64_t available;        // bytes from base to the file's end at open; ~0 unknown
};

// The file-input constructor: (record, source, open flags) -> 1/0.
using VexaFileInputConstructor = int (*)(VexaFileInput* in, const void* source, uint32_t flags);

// The library's own constructor. With open flag 0x800000 the source is a
// native handle (intptr_t), else a file name.
int VexaFileInputOpen(VexaFileInput* in, const void* source, uint32_t flags);

// Fills the operations of an input that reads nothing (a movie whose bytes
// are all in memory), so that a call through them is harmless.
void VexaFileInputNone(VexaFileInput* in);

// Installs lock, try-lock, unlock and yield on the read-ahead job's mutex.
void VexaFileInputInstallLocks(VexaFileInput* in);

// The read-ahead job's routines (the job is embedded in the input).
uint32_t VexaFileInputNeed(VexaServiceJob* job, uint32_t tick);
void VexaFileInputService(VexaServiceJob* job, uint32_t tick);

inline uint32_t VexaFileInputLoad(const uint32_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
inline void VexaFileInputStore(uint32_t* p, uint32_t v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }
inline void VexaFileInputAdd(uint32_t* p, uint32_t v) { __atomic_fetch_add(p, v, __ATOMIC_ACQ_REL); }
inline void VexaFileInputSub(uint32_t* p, uint32_t v) { __atomic_fetch_sub(p, v, __ATOMIC_ACQ_REL); }
