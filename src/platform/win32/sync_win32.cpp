/*
 * Kernel objects held as opaque impl_ pointers: a recursive mutex, an auto-reset event and a wait
 * on several mutexes at once. Each kWaitForever becomes INFINITE.
 */
#include <windows.h>

#include "platform/sync.h"

namespace plat {

// Kernel mutexes: recursive by nature, and waitable together.
RecursiveMutex::RecursiveMutex() : impl_(CreateMutexA(nullptr, FALSE, nullptr)) {}
RecursiveMutex::~RecursiveMutex() {
  CloseHandle(static_cast<HANDLE>(impl_));
}

void RecursiveMutex::Lock() {
  WaitForSingleObject(static_cast<HANDLE>(impl_), INFINITE);
}

bool RecursiveMutex::TryLock() {
  DWORD r = WaitForSingleObject(static_cast<HANDLE>(impl_), 0);
  // An abandoned mutex, whose owning thread ended while holding it, is still taken by this wait,
  // so it counts as locked and must be unlocked.
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

bool RecursiveMutex::LockFor(uint32_t ms) {
  DWORD r = WaitForSingleObject(static_cast<HANDLE>(impl_), ms == kWaitForever ? INFINITE : ms);
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void RecursiveMutex::Unlock() {
  ReleaseMutex(static_cast<HANDLE>(impl_));
}

// Auto-reset and initially unset: a Set releases one waiter and then resets. A Set with no waiter
// stays set until the next Wait.
AutoEvent::AutoEvent() : impl_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
AutoEvent::~AutoEvent() {
  CloseHandle(static_cast<HANDLE>(impl_));
}
void AutoEvent::Set() {
  SetEvent(static_cast<HANDLE>(impl_));
}

bool AutoEvent::Wait(uint32_t ms) {
  // False on a timeout or a failure.
  return WaitForSingleObject(static_cast<HANDLE>(impl_), ms == kWaitForever ? INFINITE : ms) ==
         WAIT_OBJECT_0;
}

int WaitAnyMutex(RecursiveMutex* const* list, int count, uint32_t timeoutMs) {
  // The handle array has a fixed size, so more than MAXIMUM_WAIT_OBJECTS mutexes, or none, gives
  // -1.
  if (count <= 0 || count > MAXIMUM_WAIT_OBJECTS) return -1;
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  for (int i = 0; i < count; ++i) handles[i] = static_cast<HANDLE>(list[i]->Native());
  DWORD r = WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE,
                                   timeoutMs == kWaitForever ? INFINITE : timeoutMs);
  // WAIT_OBJECT_0 is 0, so a result below count is the index of the mutex now held.
  if (r < WAIT_OBJECT_0 + static_cast<DWORD>(count)) return static_cast<int>(r - WAIT_OBJECT_0);
  // An abandoned mutex is also held now: WAIT_ABANDONED_0 + 2 gives index 2, and the caller must
  // unlock that mutex.
  if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + static_cast<DWORD>(count))
    return static_cast<int>(r - WAIT_ABANDONED_0);
  // A timeout or a failure.
  return -1;
}

}  // namespace plat
