/*
 * POSIX recursive mutexes and auto-reset events built in place in the object's own storage, so
 * making one takes no heap memory. The static asserts stop the build when a native type outgrows
 * that storage. WaitAnyMutex polls TryLock over the list rather than blocking.
 */
#include <pthread.h>
#include <time.h>

#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/clock.h"
#include "platform/sync.h"

namespace plat {

static pthread_mutex_t* M(void* p) {
  return static_cast<pthread_mutex_t*>(p);
}

static_assert(sizeof(pthread_mutex_t) <= 64 && alignof(pthread_mutex_t) <= 16);

RecursiveMutex::RecursiveMutex() {
  auto* m = new (storage_) pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  impl_ = m;
}

RecursiveMutex::~RecursiveMutex() {
  pthread_mutex_destroy(M(impl_));
}

void RecursiveMutex::Lock() {
  pthread_mutex_lock(M(impl_));
}
bool RecursiveMutex::TryLock() {
  return pthread_mutex_trylock(M(impl_)) == 0;
}
void RecursiveMutex::Unlock() {
  pthread_mutex_unlock(M(impl_));
}

// pthread_mutex_timedlock takes an absolute CLOCK_REALTIME deadline. Example: tv_nsec 900000000
// and ms 250 give ns 1150000000, so one second carries and tv_nsec becomes 150000000.
bool RecursiveMutex::LockFor(uint32_t ms) {
  if (ms == kWaitForever) {
    Lock();
    return true;
  }
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t ns = static_cast<uint64_t>(ts.tv_nsec) + static_cast<uint64_t>(ms) * 1000000ull;
  ts.tv_sec += static_cast<time_t>(ns / 1000000000ull);
  ts.tv_nsec = static_cast<long>(ns % 1000000000ull);
  return pthread_mutex_timedlock(M(impl_), &ts) == 0;
}

struct EventImpl {
  std::mutex m;
  std::condition_variable cv;
  bool signalled = false;  // guarded by m
};

static_assert(sizeof(EventImpl) <= 160 && alignof(EventImpl) <= 16);

AutoEvent::AutoEvent() : impl_(new (storage_) EventImpl) {}
AutoEvent::~AutoEvent() {
  static_cast<EventImpl*>(impl_)->~EventImpl();
}

// The flag is set under the mutex before notifying, so a waiter cannot miss it between its check
// and its wait; notify_one wakes only one waiter.
void AutoEvent::Set() {
  auto* e = static_cast<EventImpl*>(impl_);
  {
    std::lock_guard<std::mutex> lock(e->m);
    e->signalled = true;
  }
  e->cv.notify_one();
}

bool AutoEvent::Wait(uint32_t ms) {
  auto* e = static_cast<EventImpl*>(impl_);
  std::unique_lock<std::mutex> lock(e->m);
  if (ms == kWaitForever) {
    e->cv.wait(lock, [e] { return e->signalled; });
  } else if (!e->cv.wait_for(lock, std::chrono::milliseconds(ms), [e] { return e->signalled; })) {
    return false;
  }
  // Clearing here is the auto-reset: one Set releases one Wait.
  e->signalled = false;
  return true;
}

int WaitAnyMutex(RecursiveMutex* const* list, int count, uint32_t timeoutMs) {
  if (count <= 0 || count > 64) return -1;
  uint64_t freq = PerfFrequency();
  uint64_t start = PerfCounter();
  for (;;) {
    for (int i = 0; i < count; ++i)
      if (list[i]->TryLock()) return i;
    // With timeoutMs 0 the list is tried once before -1. A mutex the caller already holds is taken
    // again by TryLock.
    if (timeoutMs != kWaitForever) {
      uint64_t elapsedMs = (PerfCounter() - start) * 1000 / freq;
      if (elapsedMs >= timeoutMs) return -1;
    }
    struct timespec ts = {0, 100000};  // 0.1 ms between tries
    nanosleep(&ts, nullptr);
  }
}

}  // namespace plat
