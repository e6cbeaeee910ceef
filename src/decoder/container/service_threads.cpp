/*
 * Runs up to eight periodic service threads from a fixed slot table, each keeping a list of jobs
 * that are pushed and unlinked from one opening and closing thread. On each wakeup ThreadMain
 * takes the thread's own mutex and runs Round. Round asks every job for its need, orders the jobs
 * by need and serves the most urgent one whose mutex it can take, repeating until no job needs
 * anything. Another thread pauses a service thread by setting its state to being held, which ends
 * a round at its next job, and then locking its mutex; VexaServiceThreadStart lets it go again. A
 * job's mutex is deleted only after its thread has been held or stopped once since the job was
 * unlinked.
 */
#include "decoder/container/service_threads.h"

#include <new>

#include "platform/clock.h"

VexaServiceThread* g_vexaReadAheadThread = nullptr;
VexaServiceThread* g_vexaSoundThread = nullptr;

namespace {

// The slots; a slot's used flag is changed only by the opening and closing
// thread.
VexaServiceThread g_slots[kVexaServiceThreadSlots];
bool g_slotUsed[kVexaServiceThreadSlots];

// Returns how many services ran. The priority list is rebuilt after every service, so each job's
// Need is asked again and a served job drops out once it answers 0. It returns when no job needs
// anything or when the state leaves running.
uint32_t Round(VexaServiceThread* t) {
  uint32_t served = 0;
  ++t->tick;
  for (;;) {
    // The priority list, most urgent first.
    VexaServiceJob* head = nullptr;
    for (VexaServiceJob* job = t->jobs.load(std::memory_order_acquire); job;
         job = __atomic_load_n(&job->next, __ATOMIC_ACQUIRE)) {
      // This check runs for each job walked, so a state set to being held or stopping ends the
      // round at the next job and not after another service.
      if (t->state.load() != kVexaServiceRunning) return served;
      job->need = job->Need(job, t->tick);
      if (job->need == 0) continue;
      // A larger need stays ahead. An equal need goes in front of those already placed, so among
      // ties the job walked last is served first, and that is the oldest in the newest-first list.
      VexaServiceJob** link = &head;
      while (*link && (*link)->need > job->need) link = &(*link)->nextByPriority;
      job->nextByPriority = *link;
      *link = job;
    }
    VexaServiceJob* round[kVexaServiceRoundJobs];
    plat::RecursiveMutex* mutexes[kVexaServiceRoundJobs];
    int count = 0;
    for (VexaServiceJob* job = head; job && count < kVexaServiceRoundJobs;
         job = job->nextByPriority)
      round[count++] = job;
    if (count == 0) return served;
    VexaServiceJob* taken = nullptr;
    if (!round[0]->mutex) {
      taken = round[0];
    } else {
      int withMutex = 0;
      VexaServiceJob* owners[kVexaServiceRoundJobs];
      // Only the run of jobs with mutexes at the front is waited on; the first job without one
      // ends that run.
      for (int i = 0; i < count && round[i]->mutex; ++i) {
        owners[withMutex] = round[i];
        mutexes[withMutex++] = round[i]->mutex;
      }
      // The lowest index free is the most urgent free job.
      const int got = plat::WaitAnyMutex(mutexes, withMutex, 1);
      // When every job of the round has a mutex and none came free, the continue rebuilds the list
      // and waits again.
      if (got < 0) {
        // Nothing free within 1 ms; a job after the locked ones without a
        // mutex can still be served.
        if (withMutex < count)
          taken = round[withMutex];
        else
          continue;
      } else {
        taken = owners[got];
      }
    }
    taken->Service(taken, t->tick);
    ++served;
    // WaitAnyMutex handed the job's mutex over locked; a job served without a mutex has nothing to
    // release.
    if (taken->mutex) taken->mutex->Unlock();
  }
}

void ThreadMain(void* arg) {
  auto* t = static_cast<VexaServiceThread*>(arg);
  for (;;) {
    // Returns once stopEvent is set; otherwise each timeout of period ms starts a round.
    if (t->stopEvent->Wait(t->period)) return;
    // The thread mutex is held for the whole round, so another thread that locks it waits until
    // any round in progress has ended.
    t->mutex->Lock();
    if (t->state.load() == kVexaServiceRunning && t->jobs.load(std::memory_order_acquire)) Round(t);
    if (t->state.load() == kVexaServiceStopping) {
      t->mutex->Unlock();
      return;
    }
    t->mutex->Unlock();
  }
}

// Setting the event first makes a thread waiting in ThreadMain return at once, and a thread inside
// a round stops at its next job because of the stopping state. If the caller was holding the
// thread's mutex, releasing it lets the thread reach the stopping state.
void AskToStop(VexaServiceThread* t) {
  const uint32_t before = t->state.load();
  t->stopEvent->Set();
  t->state.store(kVexaServiceStopping);
  plat::ThreadSetPriority(t->thread, plat::ThreadPriority::kTimeCritical);
  // Resuming a thread that runs already does nothing, and a thread that was
  // held before it ever started must still be let go to end.
  plat::ThreadResume(t->thread);
  if (before == kVexaServiceHeld) t->mutex->Unlock();
}

void Destroy(VexaServiceThread* t, bool joined) {
  // The join waits for ThreadMain to return, so the mutex and event are deleted only once nothing
  // uses them.
  if (!joined) plat::ThreadJoin(t->thread, plat::kWaitForever);
  plat::ThreadClose(t->thread);
  delete t->mutex;
  delete t->stopEvent;
  t->thread = nullptr;
  t->mutex = nullptr;
  t->stopEvent = nullptr;
  // The slot index comes from the thread's address in g_slots. TimerResolutionEnd pairs with the
  // TimerResolutionBegin in VexaServiceThreadCreate.
  g_slotUsed[t - g_slots] = false;
  plat::TimerResolutionEnd();
}

// Returns whether job was in t's list; a null thread or a null job counts as not found.
bool Unlink(VexaServiceThread* t, VexaServiceJob* job) {
  if (!t || !job) return false;
  // Only the opening and closing thread changes the list's links; the
  // service thread only reads them, and is kept out by the callers below
  // before the unlinked job's memory goes away.
  VexaServiceJob* head = t->jobs.load(std::memory_order_acquire);
  if (head == job) {
    t->jobs.store(job->next, std::memory_order_release);
    return true;
  }
  for (VexaServiceJob* j = head; j; j = j->next) {
    if (j->next == job) {
      __atomic_store_n(&j->next, job->next, __ATOMIC_RELEASE);  // the service thread may be walking
      return true;
    }
  }
  return false;
}

void CloseJobMutex(VexaServiceJob* job) {
  delete job->mutex;
  job->mutex = nullptr;
}

}  // namespace

VexaServiceThread* VexaServiceThreadCreate(int rate) {
  int slot = -1;
  for (int i = 0; i < kVexaServiceThreadSlots; ++i)
    if (!g_slotUsed[i]) {
      slot = i;
      break;
    }
  // A rate of 0 is refused here, before the division below.
  if (slot < 0 || rate == 0) return nullptr;
  VexaServiceThread* t = &g_slots[slot];
  g_slotUsed[slot] = true;
  t->state.store(kVexaServiceCreated);
  // Example: a rate of 60 gives 1000 / 60 = 16 ms, and -13 gives 1000 / 13 = 76 ms at below-normal
  // priority.
  t->period = 1000u / static_cast<uint32_t>(rate < 0 ? -rate : rate);
  t->jobs.store(nullptr);
  t->jobCount.store(0);
  t->tick = 1;
  t->threadId = static_cast<uint32_t>(slot + 1);
  t->mutex = new (std::nothrow) plat::RecursiveMutex;
  t->stopEvent = new (std::nothrow) plat::AutoEvent;
  // The thread is made suspended with a 32768-byte stack, and it first runs when
  // VexaServiceThreadStart or AskToStop resumes it.
  t->thread = (t->mutex && t->stopEvent) ? plat::ThreadCreate(ThreadMain, t, 32768, true) : nullptr;
  // On any failure the objects made so far are deleted and the slot is freed, so a failed call
  // leaves no slot in use.
  if (!t->thread) {
    delete t->mutex;
    delete t->stopEvent;
    t->mutex = nullptr;
    t->stopEvent = nullptr;
    g_slotUsed[slot] = false;
    return nullptr;
  }
  if (rate < 0) plat::ThreadSetPriority(t->thread, plat::ThreadPriority::kBelowNormal);
  plat::TimerResolutionBegin();
  return t;
}

void VexaServiceThreadStart(VexaServiceThread* t) {
  // Going from Created resumes the suspended thread, and going from Held releases the mutex the
  // caller took. From any other state only the state changes.
  const uint32_t before = t->state.exchange(kVexaServiceRunning);
  if (before == kVexaServiceCreated)
    plat::ThreadResume(t->thread);
  else if (before == kVexaServiceHeld)
    t->mutex->Unlock();
}

bool VexaServiceJobAdd(VexaServiceJob* job, VexaServiceThread* t, VexaServiceNeed need,
                       VexaServiceWork service) {
  job->Need = need;
  job->Service = service;
  job->mutex = new (std::nothrow) plat::RecursiveMutex;
  if (!job->mutex) return false;
  // This is a plain load and store with no compare-exchange, so pushes cannot race each other. The
  // release store lets the service thread see the job's fields once it sees the job.
  job->next = t->jobs.load(std::memory_order_acquire);
  t->jobs.store(job, std::memory_order_release);
  t->jobCount.fetch_add(1);
  return true;
}

// A movie's job may sit on only one of the two threads; that case is handled alone first, then the
// case where both lists held a job.
uint32_t VexaServiceDetachMovie(VexaServiceThread* readAhead, VexaServiceThread* sound,
                                VexaServiceJob* readJob, VexaServiceJob* soundJob) {
  const bool readFound = Unlink(readAhead, readJob);
  const bool soundFound = Unlink(sound, soundJob);
  uint32_t ended = 0;
  // Only one job was found, so only that thread's count drops.
  if (readFound != soundFound) {
    VexaServiceThread* t = readFound ? readAhead : sound;
    VexaServiceJob* job = readFound ? readJob : soundJob;
    // fetch_sub returns the count before the drop, so 1 means this was the thread's last job and
    // the thread is stopped and destroyed.
    if (t->jobCount.fetch_sub(1) == 1) {
      AskToStop(t);
      Destroy(t, false);
      ended = readFound ? 1u : 2u;
    } else {
      // Waits for a round in progress, which may still use the job.
      t->state.store(kVexaServiceBeingHeld);
      t->mutex->Lock();
      t->state.store(kVexaServiceRunning);
      t->mutex->Unlock();
    }
    CloseJobMutex(job);
    return ended;
  }
  // Neither job was found, so nothing is detached and no mutex is closed.
  if (!readFound) return 0;
  const bool readEmpty = readAhead->jobCount.fetch_sub(1) == 1;
  const bool soundEmpty = sound->jobCount.fetch_sub(1) == 1;
  // Both threads are asked to stop before either join, so their shutdowns overlap.
  if (readEmpty && soundEmpty) {
    AskToStop(readAhead);
    AskToStop(sound);
    plat::ThreadJoin(readAhead->thread, plat::kWaitForever);
    plat::ThreadJoin(sound->thread, plat::kWaitForever);
    Destroy(readAhead, true);
    Destroy(sound, true);
    ended = 3;
  } else if (readEmpty || soundEmpty) {
    VexaServiceThread* stopping = readEmpty ? readAhead : sound;
    VexaServiceThread* held = readEmpty ? sound : readAhead;
    AskToStop(stopping);
    held->state.store(kVexaServiceBeingHeld);
    // The stopping thread needs nothing the held one has, so the two waits
    // can run one after the other.
    plat::ThreadJoin(stopping->thread, plat::kWaitForever);
    // Locking waits out the held thread's round, after which no round can still use the unlinked
    // job.
    held->mutex->Lock();
    Destroy(stopping, true);
    held->state.store(kVexaServiceHeld);
    // Start sees Held and releases the mutex locked above.
    VexaServiceThreadStart(held);
    ended = readEmpty ? 1u : 2u;
  } else {
    readAhead->state.store(kVexaServiceBeingHeld);
    sound->state.store(kVexaServiceBeingHeld);
    readAhead->mutex->Lock();
    sound->mutex->Lock();
    readAhead->state.store(kVexaServiceHeld);
    sound->state.store(kVexaServiceHeld);
    VexaServiceThreadStart(readAhead);
    VexaServiceThreadStart(sound);
  }
  // On each path above, each thread has been stopped or held since the unlink, so no round still
  // uses these mutexes.
  CloseJobMutex(readJob);
  CloseJobMutex(soundJob);
  return ended;
}

int VexaServiceJobTryLock(VexaServiceJob* job) {
  // A job without a mutex counts as taken at once.
  if (!job->mutex) return 1;
  return job->mutex->TryLock() ? 1 : 0;
}

void VexaServiceJobLock(VexaServiceJob* job) {
  if (job->mutex) job->mutex->Lock();
}

void VexaServiceJobUnlock(VexaServiceJob* job) {
  if (job->mutex) job->mutex->Unlock();
}

void VexaServiceJobLockPair(VexaServiceJob* a, VexaServiceJob* b) {
  plat::RecursiveMutex* list[2];
  int n = 0;
  if (a && a->mutex) list[n++] = a->mutex;
  if (b && b->mutex) list[n++] = b->mutex;
  if (n == 0) return;
  const int first = plat::WaitAnyMutex(list, n, plat::kWaitForever);
  // With two mutexes, WaitAnyMutex takes whichever comes free first and the other is then locked
  // with a blocking wait. With one mutex, the wait alone takes it.
  if (n == 2) list[first == 0 ? 1 : 0]->Lock();
}

uint32_t VexaServiceRunRound(VexaServiceThread* t) {
  // Running is set so that Round does not return at its first state check, and the earlier state
  // is put back afterwards.
  const uint32_t before = t->state.exchange(kVexaServiceRunning);
  const uint32_t served = Round(t);
  t->state.store(before);
  return served;
}

int VexaServiceThreadsInUse() {
  int n = 0;
  for (bool used : g_slotUsed) n += used;
  return n;
}
