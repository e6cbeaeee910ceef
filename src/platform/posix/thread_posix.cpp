#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/thread.h"

namespace plat {

struct Thread {
  pthread_t id;
  ThreadProc proc;
  void* arg;
  std::mutex m;
  std::condition_variable cv;
  bool released = false;  // start gate (guarded by m)
  bool ended = false;     // guarded by m
};

static void* ThreadMain(void* p) {
  auto* t = static_cast<Thread*>(p);
  {
    std::unique_lock<std::mutex> lock(t->m);
    t->cv.wait(lock, [t] { return t->released; });
  }
  t->proc(t->arg);
  {
    std::lock_guard<std::mutex> lock(t->m);
    t->ended = true;
  }
  t->cv.notify_all();
  return nullptr;
}

Thread* ThreadCreate(ThreadProc proc, void* arg, uint32_t stackBytes, bool suspended) {
  auto* t = new (std::nothrow) Thread;
  if (!t) return nullptr;
  t->proc = proc;
  t->arg = arg;
  t->released = !suspended;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The size asked for is a minimum; sanitizer builds need far more than a
  // Windows commit size, so never go below 256 KB.
  size_t stack = stackBytes < 262144 ? 262144 : stackBytes;
  pthread_attr_setstacksize(&attr, stack);
  int rc = pthread_create(&t->id, &attr, ThreadMain, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete t;
    return nullptr;
  }
  return t;
}

void ThreadResume(Thread* t) {
  {
    std::lock_guard<std::mutex> lock(t->m);
    t->released = true;
  }
  t->cv.notify_all();
}

bool ThreadSetPriority(Thread*, ThreadPriority) {
  // Linux gives per-thread priorities only to privileged processes; the
  // schedule works without them.
  return true;
}

bool ThreadJoin(Thread* t, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(t->m);
  if (timeoutMs == kWaitForever) {
    t->cv.wait(lock, [t] { return t->ended; });
  } else if (!t->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [t] { return t->ended; })) {
    return false;
  }
  return true;
}

void ThreadClose(Thread* t) {
  if (!t) return;
  pthread_join(t->id, nullptr);
  delete t;
}

unsigned ProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

void SleepMs(uint32_t ms) {
  struct timespec ts = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void YieldThread() {
  sched_yield();
}

}  // namespace plat
