/*
 * In this build utilmalloc(0) gives a 32-byte-aligned block that utilfree accepts, while
 * 0xFFFFFFFF is refused.
 */
#include <gtest/gtest.h>

#include "common/memory.h"

namespace {

TEST(UtilmallocEncoderBuild, ZeroBytesIsAValidBlockOnlyAllOnesIsRefused) {
  void* p = utilmalloc(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
  utilfree(p);
  EXPECT_EQ(utilmalloc(0xFFFFFFFFu), nullptr);
}

}  // namespace
