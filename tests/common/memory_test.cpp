/*
 * Tests the alignment and header bytes of utilmalloc and the group allocator. VexaGroupAllocAdd
 * records a slot and a size in a shared plan, and VexaGroupAllocCommit allocates one block, writes
 * each part's address into its slot and empties the plan. The plan is process-wide, so every test
 * commits whatever it adds, and the capacity test allows for growth left by earlier tests.
 */
#include "common/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Reads the byte just below a returned block; the checks below keep it between 33 and 64.
uint8_t BackOffset(void* p) {
  return static_cast<uint8_t*>(p)[-1];
}

TEST(Utilmalloc, RefusesZeroAndAllOnesAndAlignsEverythingElse) {
  EXPECT_EQ(utilmalloc(0), nullptr);
  EXPECT_EQ(utilmalloc(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(utilmalloc(0xFFFFFFC0u), nullptr) << "size + 64 would not fit in 32 bits";
  for (uint32_t size : {1u, 31u, 32u, 33u, 1000u, 65536u}) {
    void* p = utilmalloc(size);
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_GE(BackOffset(p), 33);
    EXPECT_LE(BackOffset(p), 64);
    EXPECT_EQ(static_cast<uint8_t*>(p)[-2], 0) << "origin byte";
    std::memset(p, 0xA5, size);
    utilfree(p);
  }
  utilfree(nullptr);
}

TEST(GroupAlloc, TwoOneBytePartsArePaddedApart) {
  void* a = nullptr;
  void* b = nullptr;
  VexaGroupAllocAdd(&a, 1);
  VexaGroupAllocAdd(&b, 1);
  void* end = nullptr;
  auto* block = static_cast<uint8_t*>(VexaGroupAllocCommit(0, &end));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(a, block);
  EXPECT_EQ(b, block + 32);
  EXPECT_EQ(end, block + 96) << "total is 32 + 64";
  utilfree(block);
}

TEST(GroupAlloc, CommitWithoutPartsRoundsTheLeadingArea) {
  void* end = nullptr;
  auto* block = static_cast<uint8_t*>(VexaGroupAllocCommit(100, &end));
  ASSERT_NE(block, nullptr);
  // The leading area of 100 bytes is rounded up to 128 when there are no parts.
  EXPECT_EQ(end, block + 128);
  std::memset(block, 1, 128);
  utilfree(block);
  EXPECT_EQ(VexaGroupAllocCommit(0), nullptr) << "nothing at all is a request of 0 bytes";
}

TEST(GroupAlloc, RandomPartsAreAlignedDisjointAndInsideTheBlock) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    int parts = 1 + static_cast<int>(rng() % 100);  // crosses both array growths
    std::vector<void*> slots(parts, nullptr);
    std::vector<uint32_t> sizes(parts);
    for (int i = 0; i < parts; ++i) {
      // About a third of the parts have size 0, so empty parts are laid out along with the rest.
      sizes[i] = rng() % 3 == 0 ? 0 : rng() % 5000;
      VexaGroupAllocAdd(&slots[i], sizes[i]);
    }
    void* end = nullptr;
    auto* block = static_cast<uint8_t*>(VexaGroupAllocCommit(40, &end));
    ASSERT_NE(block, nullptr);
    std::vector<std::pair<uint8_t*, uint8_t*>> spans;
    for (int i = 0; i < parts; ++i) {
      auto* p = static_cast<uint8_t*>(slots[i]);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
      // The leading area of 40 rounds up, so every part begins at block + 64 or later.
      EXPECT_GE(p, block + 64);
      EXPECT_LE(p + sizes[i], static_cast<uint8_t*>(end));
      std::memset(p, i, sizes[i]);  // ASan catches a part outside the block
      spans.push_back({p, p + sizes[i]});
    }
    std::sort(spans.begin(), spans.end());
    // After sorting by start, each span ends at or before the next one begins, so no two parts
    // overlap.
    for (size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
    utilfree(block);
  }
}

TEST(GroupAlloc, ArraysGrowAtThirtyThreeAndSixtyFiveParts) {
  // Earlier tests may have grown the arrays already; the capacity only doubles.
  uint32_t before = VexaGroupAllocCapacity();
  std::vector<void*> slots(65);
  for (int i = 0; i < 33; ++i) VexaGroupAllocAdd(&slots[i], 8);
  // The 33rd part grows the capacity from 32 to 64, unless an earlier test already made it larger.
  EXPECT_EQ(VexaGroupAllocCapacity(), std::max(before, 64u));
  for (int i = 33; i < 65; ++i) VexaGroupAllocAdd(&slots[i], 8);
  EXPECT_EQ(VexaGroupAllocCapacity(), std::max(before, 128u));
  void* block = VexaGroupAllocCommit(0);
  ASSERT_NE(block, nullptr);
  // Parts are placed in the order they were added.
  for (int i = 1; i < 65; ++i) EXPECT_GT(slots[i], slots[i - 1]);
  utilfree(block);
}

TEST(GroupAlloc, FailedCommitEmptiesThePlanAndLeavesSlots) {
  void* a = reinterpret_cast<void*>(0x1234);
  // A part this large makes the whole request fail, so the commit returns null and leaves a
  // untouched.
  VexaGroupAllocAdd(&a, 0xFFFFFF00u);
  void* b = nullptr;
  VexaGroupAllocAdd(&b, 0x1000);
  EXPECT_EQ(VexaGroupAllocCommit(0), nullptr);
  EXPECT_EQ(a, reinterpret_cast<void*>(0x1234));
  void* c = nullptr;
  VexaGroupAllocAdd(&c, 10);
  void* block = VexaGroupAllocCommit(0);
  ASSERT_NE(block, nullptr);
  // c landing at the block start shows that a and b were dropped from the plan.
  EXPECT_EQ(c, block) << "the plan starts empty after a failed commit";
  utilfree(block);
}

}  // namespace
