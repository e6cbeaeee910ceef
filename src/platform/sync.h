// Recursive mutexes with try and timed lock, auto-reset events, and a wait for
// the first of several mutexes that can be taken.
#pragma once
#include <cstdint>

#include "platform/thread.h"

namespace plat {

class RecursiveMutex {
 public:
  RecursiveMutex();
  ~RecursiveMutex();
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void Lock();
  bool TryLock();
  bool LockFor(uint32_t ms);  // kWaitForever waits without end
  void Unlock();
  void* Native() { return impl_; }

 private:
  void* impl_;
#ifndef _WIN32
  // The native mutex lives here: making one never takes memory, so it
  // cannot fail or throw.
  alignas(16) unsigned char storage_[64];
#endif
};

class AutoEvent {
 public:
  AutoEvent();
  ~AutoEvent();
  AutoEvent(const AutoEvent&) = delete;
  AutoEvent& operator=(const AutoEvent&) = delete;

  void Set();
  bool Wait(uint32_t ms);  // true when signalled; the event resets itself

 private:
  void* impl_;
#ifndef _WIN32
  alignas(16) unsigned char storage_[160];  // the event's parts, in place
#endif
};

// Takes the lowest-indexed mutex of the list that is free within timeoutMs and
// returns its index, or -1 when none could be taken. At most 64 mutexes.
int WaitAnyMutex(RecursiveMutex* const* list, int count, uint32_t timeoutMs);

// RAII holder for a RecursiveMutex.
class MutexLock {
 public:
  explicit MutexLock(RecursiveMutex& m) : m_(m) { m_.Lock(); }
  ~MutexLock() { m_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  RecursiveMutex& m_;
};

}  // namespace plat
