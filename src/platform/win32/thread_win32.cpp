/*
 * Each thread starts in ThreadMain, which calls the caller's procedure with its argument taken
 * from the heap record. That record must outlive the thread, so ThreadClose waits for the thread
 * to end before freeing it. A thread made suspended runs only after ThreadResume.
 */
#include <windows.h>

#include <new>

#include "platform/thread.h"

namespace plat {

struct Thread {
  HANDLE h;
  ThreadProc proc;
  void* arg;
};

static DWORD WINAPI ThreadMain(LPVOID p) {
  auto* t = static_cast<Thread*>(p);
  t->proc(t->arg);
  return 0;
}

Thread* ThreadCreate(ThreadProc proc, void* arg, uint32_t stackBytes, bool suspended) {
  auto* t = new (std::nothrow) Thread{nullptr, proc, arg};
  if (!t) return nullptr;
  DWORD id;
  // A stackBytes of 0 takes the executable's default stack size.
  t->h = CreateThread(nullptr, stackBytes, ThreadMain, t, suspended ? CREATE_SUSPENDED : 0, &id);
  if (!t->h) {
    delete t;
    return nullptr;
  }
  return t;
}

void ThreadResume(Thread* t) {
  ResumeThread(t->h);
}

bool ThreadSetPriority(Thread* t, ThreadPriority priority) {
  // Any priority other than normal or below normal becomes time-critical.
  int p = priority == ThreadPriority::kNormal        ? THREAD_PRIORITY_NORMAL
          : priority == ThreadPriority::kBelowNormal ? THREAD_PRIORITY_BELOW_NORMAL
                                                     : THREAD_PRIORITY_TIME_CRITICAL;
  return SetThreadPriority(t->h, p) != 0;
}

// False on a timeout; the record still needs ThreadClose.
bool ThreadJoin(Thread* t, uint32_t timeoutMs) {
  return WaitForSingleObject(t->h, timeoutMs == kWaitForever ? INFINITE : timeoutMs) ==
         WAIT_OBJECT_0;
}

void ThreadClose(Thread* t) {
  if (!t) return;
  // Blocks with no timeout until the procedure returns.
  WaitForSingleObject(t->h, INFINITE);
  CloseHandle(t->h);
  delete t;
}

unsigned ProcessorCount() {
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  // Never 0, so callers that divide work get at least one processor.
  return si.dwNumberOfProcessors ? si.dwNumberOfProcessors : 1;
}

void SleepMs(uint32_t ms) {
  Sleep(ms);
}
void YieldThread() {
  // Sleep(0) gives the rest of the time slice to a ready thread and returns at once when none is
  // waiting.
  Sleep(0);
}

}  // namespace plat
