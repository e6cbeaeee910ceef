// The crash guard: calls that return, throw or (on Windows) fault; nesting;
// the once-per-process notice.
#include "platform/crash_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

int* volatile gNowhere = nullptr;
volatile int gZero = 0;

TEST(CrashGuard, ReportsThrowsAsCrashes) {
  int ran = 0;
  EXPECT_TRUE(plat::Guarded([&] { ++ran; }));
  EXPECT_FALSE(plat::Guarded([&] { throw std::runtime_error("bad file"); }));
  EXPECT_FALSE(plat::Guarded([&] { throw 5; }));
  // Nested: the inner crash is the inner guard's; the outer call goes on.
  EXPECT_TRUE(plat::Guarded([&] {
    EXPECT_FALSE(plat::Guarded([&] { throw 1; }));
    ++ran;
  }));
  EXPECT_EQ(ran, 2);
}

#if defined(_WIN32)
TEST(CrashGuard, ReportsProcessorFaultsAsCrashes) {
  int after = 0;
  EXPECT_FALSE(plat::Guarded([&] { *gNowhere = 1; }));
  EXPECT_FALSE(plat::Guarded([&] { after = 10 / gZero; }));
  for (int i = 0; i < 3; ++i) {  // the guard is ready again after each crash
    EXPECT_FALSE(plat::Guarded([&] {
      EXPECT_FALSE(plat::Guarded([&] { after = *gNowhere; }));
      ++after;
      *gNowhere = 2;
    }));
  }
  EXPECT_EQ(after, 3);
  EXPECT_TRUE(plat::Guarded([&] { ++after; }));
}
#endif

TEST(CrashGuard, OnceNotice) {
  static plat::OnceNotice notice;
  EXPECT_FALSE(notice.Shown());
  EXPECT_TRUE(notice.First());
  EXPECT_FALSE(notice.First());
  EXPECT_TRUE(notice.Shown());
  notice.Reset();
  EXPECT_TRUE(notice.First());
}

}  // namespace
