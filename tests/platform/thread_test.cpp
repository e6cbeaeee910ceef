#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

void Count(void* arg) {
  ++*static_cast<std::atomic<int>*>(arg);
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<int> runs{0};
  plat::Thread* t = plat::ThreadCreate(Count, &runs, 32768, true);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(plat::ThreadSetPriority(t, plat::ThreadPriority::kBelowNormal));
  EXPECT_FALSE(plat::ThreadJoin(t, 30));
  EXPECT_EQ(runs, 0);
  plat::ThreadResume(t);
  EXPECT_TRUE(plat::ThreadJoin(t, plat::kWaitForever));
  EXPECT_EQ(runs, 1);
  plat::ThreadClose(t);
}

TEST(Thread, RunsAtOnceWhenNotSuspended) {
  std::atomic<int> runs{0};
  plat::Thread* t = plat::ThreadCreate(Count, &runs, 0, false);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(plat::ThreadJoin(t, 10000));
  EXPECT_EQ(runs, 1);
  plat::ThreadClose(t);
}

TEST(Thread, ProcessorCountIsTheSystemsCount) {
  // The standard library asks the system too (0: it cannot tell); some
  // libraries count only the processors this process may run on (a pinned
  // run), so the system's count is at least theirs.
  const unsigned reported = std::thread::hardware_concurrency();
  if (reported == 0) GTEST_SKIP() << "the system reports no processor count";
  EXPECT_GE(plat::ProcessorCount(), reported);
}

}  // namespace
