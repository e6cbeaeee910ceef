// The crash guard: runs a call so that a crash inside it (an access
// violation or another processor fault on Windows, a C++ exception on every
// build) is reported as "crashed" instead of ending the process. Readers of
// outside files and the platform's media libraries run under it.
#pragma once
#include <atomic>
#include <utility>

namespace plat {

// Runs call(context); true when it returned, false when it crashed. Guards
// nest. What the crashed call left half done stays as it was: keep guarded
// calls small, and do not trust the state they touched.
bool GuardedCall(void (*call)(void*), void* context);

template <typename F>
bool Guarded(F&& f) {
  return GuardedCall([](void* c) { (*static_cast<F*>(c))(); },
                     const_cast<void*>(static_cast<const void*>(&f)));
}

// A notice given at most once per process (one flag per text and place).
class OnceNotice {
 public:
  // True the first time only.
  bool First() { return !shown_.exchange(true); }
  bool Shown() const { return shown_.load(); }
  // For tests: as if the notice had never been given.
  void Reset() { shown_.store(false); }

 private:
  std::atomic<bool> shown_{false};
};

}  // namespace plat
