// The greedy allocation and the multi-resolution merge on hand-made records.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decoder/video/tables.h"
#include "encoder/video/rate/bit_allocation.h"

namespace {

VexaBlockRecord Record(std::initializer_list<std::pair<uint32_t, uint32_t>> points,
                       uint8_t type = kVexaBlockFill) {
  VexaBlockRecord r{};
  for (auto [rate, distortion] : points) {
    r.types[r.count] = type;
    r.parameters[r.count] = r.count;
    r.rates[r.count] = rate;
    r.distortions[r.count] = distortion;
    ++r.count;
  }
  return r;
}

std::vector<int> Chosen(const std::vector<VexaBlockRecord>& records) {
  std::vector<int> c;
  for (const auto& r : records) c.push_back(r.chosen);
  return c;
}

TEST(BitAllocation, Budgets) {
  const std::vector<VexaBlockRecord> three = {Record({{2048, 900}, {4096, 100}, {20480, 0}}),
                                              Record({{2048, 500}, {6144, 0}}),
                                              Record({{4096, 0}})};
  struct Case {
    const char* name;
    uint32_t budget;
    std::vector<int> chosen;
  } cases[] = {
      {"below the cheapest: every block at its first", 3, {0, 0, 0}},
      {"no budget", 0, {0, 0, 0}},
      {"the steepest step first, the step reaching 0 still taken", 5, {1, 0, 0}},
      {"then the next steepest", 7, {1, 1, 0}},
      {"1 MiB: the shift overflows, every block at its last", 1u << 20, {2, 1, 0}},
      {"0x210000: saturated too, not cut to a 64 KiB budget", 0x210000, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    auto records = three;
    VexaAllocateBits(c.budget, records.data(), static_cast<uint32_t>(records.size()));
    EXPECT_EQ(Chosen(records), c.chosen) << c.name;
    for (const auto& r : records) {
      EXPECT_EQ(r.chosenRate, r.rates[r.chosen]) << c.name;
      EXPECT_EQ(r.chosenDistortion, r.distortions[r.chosen]) << c.name;
      EXPECT_EQ(r.chosenParameter, r.parameters[r.chosen]) << c.name;
    }
  }
}

TEST(BitAllocation, EqualSlopesServeTheLaterRecordFirst) {
  std::vector<VexaBlockRecord> records = {
      Record({{0, 100}, {2048, 0}}), Record({{0, 100}, {2048, 0}}), Record({{0, 100}, {2048, 0}})};
  VexaAllocateBits(1, records.data(), 3);
  EXPECT_EQ(Chosen(records), (std::vector<int>{0, 0, 1}));
  VexaAllocateBits(2, records.data(), 3);
  EXPECT_EQ(Chosen(records), (std::vector<int>{0, 1, 1}));
}

// Many records with random hull lists: the greedy walk over the tree equals a
// plain scan for the steepest step (the last record among equal slopes),
// through several node pools.
TEST(BitAllocation, TreeEqualsAPlainScan) {
  std::mt19937 rng(4);
  std::vector<VexaBlockRecord> records(3000);
  for (auto& r : records) {
    uint32_t rate = rng() % 5000, d = 100000 + rng() % 1000;
    const uint32_t n = 1 + rng() % 6;
    for (uint32_t i = 0; i < n; ++i) {
      r.rates[i] = rate;
      r.distortions[i] = d;
      r.types[i] = kVexaBlockFill;
      ++r.count;
      rate += 1 + rng() % 3000;
      d = d * (rng() % 8 + 1) / 10;  // falling; slopes may tie
    }
  }
  const uint32_t budget = 4000;
  auto fast = records;
  VexaAllocateBits(budget, fast.data(), static_cast<uint32_t>(fast.size()));
  // The plain model.
  int64_t R = int64_t{budget} << 11;
  std::vector<int> chosen(records.size(), 0);
  for (const auto& r : records) R -= r.rates[0];
  while (R > 0) {
    double best = -1;
    int pick = -1;
    for (size_t i = 0; i < records.size(); ++i) {
      const auto& r = records[i];
      const int c = chosen[i];
      if (c + 1 >= r.count) continue;
      const double s =
          static_cast<double>(static_cast<int32_t>(r.distortions[c] - r.distortions[c + 1])) /
          static_cast<double>(r.rates[c + 1] - r.rates[c]);
      if (s >=
          best) {  // among equals the later record: it was inserted later... unless re-inserted
        best = s;
        pick = static_cast<int>(i);
      }
    }
    if (pick < 0) break;
    R -= records[pick].rates[chosen[pick] + 1] - records[pick].rates[chosen[pick]];
    ++chosen[pick];
  }
  uint32_t same = 0;
  for (size_t i = 0; i < records.size(); ++i) same += fast[i].chosen == chosen[i];
  // Ties between a re-inserted step and an older one break by insertion time
  // in the tree and by index in the scan; random doubles tie rarely.
  EXPECT_GE(same, records.size() - 4);
}

// The heap of steps chooses what the tree chooses, record for record, on
// lists whose slopes tie often (whole-number steps and drops), lists of one
// candidate and empty ones, at budgets from nothing to saturated.
TEST(BitAllocation, HeapEqualsTheTree) {
  std::mt19937 rng(8);
  for (int round = 0; round < 12; ++round) {
    std::vector<VexaBlockRecord> records(round == 0 ? 1 : 200 + rng() % 3000);
    for (auto& r : records) {
      r = VexaBlockRecord{};
      uint32_t rate = rng() % 4000, d = 50000 + rng() % 1000;
      const uint32_t n = rng() % 10 == 0 ? rng() % 2 : 1 + rng() % 32;
      for (uint32_t i = 0; i < n; ++i) {
        r.rates[i] = rate;
        r.distortions[i] = d;
        r.types[i] = static_cast<uint8_t>(i % 10);
        r.parameters[i] = static_cast<uint16_t>(rng());
        ++r.count;
        rate += 256 * (1 + rng() % (round & 1 ? 4 : 40));
        d -= std::min<uint32_t>(d, 256 * (rng() % 6));  // drops of 0 too: slope 0
      }
    }
    for (uint32_t budget : {0u, 1u, 100u, 5000u, 40000u, 1u << 20}) {
      auto heap = records, tree = records;
      VexaAllocateBits(budget, heap.data(), static_cast<uint32_t>(heap.size()));
      VexaAllocateBitsTree(budget, tree.data(), static_cast<uint32_t>(tree.size()));
      for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(heap[i].chosen, tree[i].chosen)
            << "round " << round << " budget " << budget << " record " << i;
        ASSERT_EQ(heap[i].chosenRate, tree[i].chosenRate);
        ASSERT_EQ(heap[i].chosenDistortion, tree[i].chosenDistortion);
        ASSERT_EQ(heap[i].chosenParameter, tree[i].chosenParameter);
        ASSERT_EQ(heap[i].chosenType, tree[i].chosenType);
      }
    }
  }
}

// A gray plane of 16 x 24 (three block rows, one area row) with alpha of the
// same size: the last block row of each plane belongs to no area, and the
// alpha plane's areas start at its own first record.
TEST(MergeScaled, AreasOfEachPlaneAndTheUnmergedRows) {
  const VexaMergePlanes planes{16, 24, 8, 16, true, true};
  std::vector<VexaBlockRecord> blocks(12), areas(2);
  for (auto& b : blocks) {
    b = Record({{4096, 1000}});
    VexaAllocateBits(0, &b, 1);
  }
  // Y's area: a half-resolution fill far cheaper and as good as four blocks.
  areas[0] = Record({{1024, 900}}, kVexaBlockFill);
  // Alpha's area: an empty list.
  areas[1] = VexaBlockRecord{};
  VexaMergeScaled(planes, blocks.data(), areas.data(), 100);
  EXPECT_EQ(areas[1].count, 1u);
  EXPECT_EQ(areas[1].chosenType, kVexaKeepFourBlocks);
  EXPECT_EQ(blocks[0].chosenType, kVexaBlockScaled);
  EXPECT_EQ(blocks[0].chosenRate, 1024u);
  EXPECT_EQ(blocks[0].chosenParameter, 0u);
  EXPECT_EQ(blocks[1].chosenType, kVexaBlockFill);
  EXPECT_EQ(blocks[2].chosenType, kVexaBlockScaled);
  EXPECT_EQ(blocks[2].chosenRate, 0u);
  EXPECT_EQ(blocks[3].chosenType, kVexaBlockScaled);
  // The unmerged row of Y and everything of alpha keep their choices.
  for (size_t i = 4; i < 12; ++i) EXPECT_EQ(blocks[i].chosenType, kVexaBlockFill) << i;
}

TEST(MergeScaled, KeepsTheFourBlocksWhenTheyAreTheBetterBuy) {
  const VexaMergePlanes planes{16, 16, 8, 8, true, false};
  std::vector<VexaBlockRecord> blocks(4), areas(1);
  for (auto& b : blocks) {
    b = Record({{100, 0}});
    VexaAllocateBits(100, &b, 1);
  }
  areas[0] = Record({{8000, 5000}}, kVexaBlockFill);
  VexaMergeScaled(planes, blocks.data(), areas.data(), 100);
  EXPECT_EQ(areas[0].chosenType, kVexaKeepFourBlocks);
  for (const auto& b : blocks) EXPECT_EQ(b.chosenType, kVexaBlockFill);
}

}  // namespace
