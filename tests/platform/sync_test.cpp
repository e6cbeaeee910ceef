/*
 * Tests plat::RecursiveMutex, WaitAnyMutex and AutoEvent. Holder locks mutexes on a second thread,
 * so the test thread sees them as owned elsewhere, and frees them on Release. NowMs turns the
 * performance counter into milliseconds for checking how long a timed wait lasted.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/thread.h"

namespace {

// Holds a set of mutexes on another thread until told to let them go.
class Holder {
 public:
  // The constructor spins until held_ is set, so when it returns every listed mutex is locked by
  // the worker thread. The worker unlocks them itself, because only the owning thread may.
  explicit Holder(std::initializer_list<plat::RecursiveMutex*> mutexes) : mutexes_(mutexes) {
    thread_ = std::thread([this] {
      for (auto* m : mutexes_) m->Lock();
      held_ = true;
      while (!release_) plat::SleepMs(1);
      for (auto* m : mutexes_) m->Unlock();
    });
    while (!held_) plat::SleepMs(1);
  }
  // The joinable check makes a second call a no-op, so the destructor is harmless after an
  // explicit Release.
  void Release() {
    release_ = true;
    if (thread_.joinable()) thread_.join();
  }
  ~Holder() { Release(); }

 private:
  std::vector<plat::RecursiveMutex*> mutexes_;
  std::thread thread_;
  std::atomic<bool> held_{false}, release_{false};
};

uint32_t NowMs() {
  // Counter ticks * 1000 / ticks per second gives milliseconds. The value is truncated to 32 bits,
  // but an unsigned difference of two readings still gives the elapsed time across a wrap.
  return static_cast<uint32_t>(plat::PerfCounter() * 1000 / plat::PerfFrequency());
}

TEST(RecursiveMutex, TakesTwiceOnOneThreadAndRefusesOthers) {
  plat::RecursiveMutex m;
  m.Lock();
  // The owning thread may take it again, making the count 2. After one Unlock it is still held
  // once, so another thread's TryLock keeps failing until the second Unlock.
  EXPECT_TRUE(m.TryLock());
  std::atomic<int> other{-1};
  std::thread([&] { other = m.TryLock() ? 1 : 0; }).join();
  EXPECT_EQ(other, 0);
  m.Unlock();
  std::thread([&] { other = m.TryLock() ? 1 : 0; }).join();
  EXPECT_EQ(other, 0) << "still held once";
  m.Unlock();
  std::thread([&] {
    other = m.TryLock() ? 1 : 0;
    if (other) m.Unlock();
  }).join();
  EXPECT_EQ(other, 1);
}

TEST(RecursiveMutex, TimedLockTimesOutThenSucceeds) {
  plat::RecursiveMutex m;
  Holder h({&m});
  uint32_t start = NowMs();
  // The 60 ms wait must fail while Holder owns the mutex; checking for 50 ms allows 10 ms of timer
  // slack.
  EXPECT_FALSE(m.LockFor(60));
  EXPECT_GE(NowMs() - start, 50u);
  std::thread releaser([&] {
    plat::SleepMs(30);
    h.Release();
  });
  // The releaser frees the mutex after about 30 ms, well inside the 5000 ms limit.
  EXPECT_TRUE(m.LockFor(5000));
  m.Unlock();
  releaser.join();
}

TEST(WaitAnyMutex, TakesLowestFreeIndex) {
  plat::RecursiveMutex a, b, c;
  plat::RecursiveMutex* list[] = {&a, &b, &c};
  {
    Holder h({&a});
    // While a is held elsewhere, the lowest free index is 1. This thread now owns b, hence
    // b.Unlock; once the Holder scope frees a, index 0 wins.
    EXPECT_EQ(plat::WaitAnyMutex(list, 3, 1), 1);
    b.Unlock();
  }
  EXPECT_EQ(plat::WaitAnyMutex(list, 3, 1), 0);
  a.Unlock();
}

TEST(WaitAnyMutex, TimesOutWhenAllHeldAndWakesOnRelease) {
  plat::RecursiveMutex a, b;
  plat::RecursiveMutex* list[] = {&a, &b};
  Holder h({&a, &b});
  // All held: the 20 ms wait gives -1.
  EXPECT_EQ(plat::WaitAnyMutex(list, 2, 20), -1);
  std::thread releaser([&] {
    plat::SleepMs(30);
    h.Release();
  });
  int got = plat::WaitAnyMutex(list, 2, 5000);
  EXPECT_TRUE(got == 0 || got == 1);
  // got indexes the mutex this thread now owns, so it must be unlocked here.
  list[got]->Unlock();
  releaser.join();
}

TEST(AutoEvent, ResetsItselfAfterOneWait) {
  plat::AutoEvent e;
  // After Set, Wait(0) succeeds and consumes the signal, so the next 10 ms wait times out again.
  EXPECT_FALSE(e.Wait(10));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(10));
  std::thread setter([&] {
    plat::SleepMs(20);
    e.Set();
  });
  EXPECT_TRUE(e.Wait(5000));
  setter.join();
}

}  // namespace
