// Periodic service threads shared by all open movies: one for read-ahead, one
// for sound feeding. Each wakes at its period and serves, under each job's own
// mutex, the most urgent job whose mutex it can take, until no job asks for
// more in that round.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/sync.h"
#include "platform/thread.h"

struct VexaServiceJob;
using VexaServiceNeed = uint32_t (*)(VexaServiceJob* job, uint32_t tick);  // 0: nothing to do
using VexaServiceWork = void (*)(VexaServiceJob* job, uint32_t tick);

// Embedded in the record it serves (the file input for read-ahead, the movie
// for sound).
struct VexaServiceJob {
  // Set by the opening thread before the job is pushed (the push releases them):
  VexaServiceJob* next;         // next of the thread's list; unlinked with an atomic store,
                                // read atomically by the service thread
  plat::RecursiveMutex* mutex;  // the job's own, made when it is added; null when none;
                                // deleted only once the job is off its thread
  // Service thread only (or the caller of VexaServiceRunRound):
  VexaServiceJob* nextByPriority;  // link of the round's priority list
  uint32_t need;                   // Need's answer in this round
  // Set before the push, read-only after:
  VexaServiceNeed Need;
  VexaServiceWork Service;
};

enum VexaServiceState : uint32_t {
  kVexaServiceCreated = 0,  // suspended, never started
  kVexaServiceRunning = 1,
  kVexaServiceHeld = 2,  // another thread holds its mutex
  kVexaServiceStopping = 3,
  kVexaServiceBeingHeld = 4,  // another thread waits for its mutex
};

struct VexaServiceThread {
  std::atomic<uint32_t> state;
  // Set when the thread is made, read-only until it is destroyed:
  uint32_t period;             // ms between rounds
  plat::AutoEvent* stopEvent;  // set to end the thread
  plat::Thread* thread;
  uint32_t threadId;                  // the slot number: our threads have no other id
  plat::RecursiveMutex* mutex;        // held by the thread for each round
  std::atomic<VexaServiceJob*> jobs;  // newest first; pushed without the mutex
  uint32_t tick;                      // round counter: service thread only
  std::atomic<uint32_t> jobCount;
};

constexpr int kVexaServiceThreadSlots = 8;
constexpr int kVexaServiceRoundJobs = 16;
constexpr int kVexaReadAheadRate = 60;  // 16 ms, normal priority
constexpr int kVexaSoundRate = -13;     // 76 ms, below normal

// The library's read-ahead and sound threads; null when there is none. Only
// the thread that opens and closes movies changes them.
extern VexaServiceThread* g_vexaReadAheadThread;
extern VexaServiceThread* g_vexaSoundThread;

// Makes a suspended thread in the first free slot: period 1000 / |rate| ms,
// below-normal priority for a negative rate. Null when no slot is free or the
// thread cannot be made.
VexaServiceThread* VexaServiceThreadCreate(int rate);
void VexaServiceThreadStart(VexaServiceThread* thread);
// Stores the routines, makes the job's mutex and pushes the job at the head of
// the thread's list. False when the mutex cannot be made (the job is not added).
bool VexaServiceJobAdd(VexaServiceJob* job, VexaServiceThread* thread, VexaServiceNeed need,
                       VexaServiceWork service);
// Takes a closing movie's jobs off their threads; returns bit 0 when the
// read-ahead thread ended, bit 1 when the sound thread ended.
uint32_t VexaServiceDetachMovie(VexaServiceThread* readAhead, VexaServiceThread* sound,
                                VexaServiceJob* readJob, VexaServiceJob* soundJob);
// 1 when the job's mutex was taken at once or the job has none.
int VexaServiceJobTryLock(VexaServiceJob* job);
void VexaServiceJobLock(VexaServiceJob* job);
void VexaServiceJobUnlock(VexaServiceJob* job);
// Takes both jobs' mutexes in whichever order they come free.
void VexaServiceJobLockPair(VexaServiceJob* a, VexaServiceJob* b);

// Runs one scheduling round on the caller's thread (for tests: the thread must
// not be started). Returns the number of services run.
uint32_t VexaServiceRunRound(VexaServiceThread* thread);
// Number of slots in use.
int VexaServiceThreadsInUse();
