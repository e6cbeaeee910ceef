// The tree reader: the golden tree stream, HuffEncoder streams read back
// (byte trees, word trees with escapes, across frames), the cache rule, and
// malformed streams refused.
#include "kavrin/trees.h"

#include <gtest/gtest.h>

#include <random>

#include "golden.h"
#include "kavrin_test_util.h"
#include "kavrin_writer.h"
#include "utility/huffman/huff_encoder.h"
#include "utility/qel_file/qel_file.h"

using namespace vexa::kavrin;
using kavrintest::Pack;

namespace {

struct Block {
  std::vector<uint8_t> storage;
  KavinTreeBlock* block = nullptr;
  bool Build(const std::vector<uint8_t>& data, const uint32_t sizes[4]) {
    storage.assign(KavinTreeBlockBytes(sizes, static_cast<uint32_t>(data.size())) + 32, 0xCD);
    auto at = reinterpret_cast<uintptr_t>(storage.data());
    block = reinterpret_cast<KavinTreeBlock*>((at + 31) & ~uintptr_t{31});
    return KavinBuildTrees(data.data(), static_cast<uint32_t>(data.size()), block, sizes);
  }
};

const std::vector<uint8_t> kGoldenTrees = {0xD8, 0x80, 0x0E, 0x00, 0x00,
                                           0x04, 0x00, 0x08, 0x00, 0x00};
const uint32_t kGoldenSizes[4] = {12, 12, 12, 20};

TEST(KavinTrees, GoldenStream) {
  Block b;
  ASSERT_TRUE(b.Build(kGoldenTrees, kGoldenSizes));
  KavinTree& types = b.block->trees[kKavinBlockTypeTree];
  EXPECT_TRUE(types.present);
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(types.lookup[i] & 255, 0u) << i;  // no bits
  for (int t = 0; t < 3; ++t) {  // absent: slots at the storage start
    const KavinTree& a = b.block->trees[t];
    EXPECT_FALSE(a.present);
    EXPECT_EQ(a.slot[0], 0u);
    EXPECT_EQ(a.slot[1], 0u);
    EXPECT_EQ(a.slot[2], 0u);
  }
  KavinResetTreeCaches(b.block);
  const uint8_t none[1] = {0};
  BitReader in(none, none);
  EXPECT_EQ(KavinDecodeValue(in, types), 0x0703u);
  EXPECT_EQ(in.Consumed(), 0u);
  // The escapes have no leaf: three spare slots after the one leaf.
  EXPECT_EQ(types.slot[0], 1u);
  EXPECT_EQ(types.slot[1], 2u);
  EXPECT_EQ(types.slot[2], 3u);

  // HuffEncoder writes exactly these bytes for one block-type symbol 0x0703.
  uint32_t sizes[4];
  auto bytes = vexatest::WithQELFile([&](QELFile* f) {
    for (int t = 0; t < 4; ++t) {
      HuffEncoder* e = HuffOpen(0);
      HuffSetOutput(e, f);
      HuffInitStats(e);
      if (t == 3) HuffAddStat(e, 0x0703);
      sizes[t] = static_cast<uint32_t>(HuffStartEncode(e));
      HuffClose(e);
    }
  });
  EXPECT_EQ(bytes, kGoldenTrees);
  EXPECT_EQ(std::vector<uint32_t>(sizes, sizes + 4),
            std::vector<uint32_t>(kGoldenSizes, kGoldenSizes + 4));
  EXPECT_EQ(GoldenKavrinStream().size(), 127u);
}

TEST(KavinTrees, MalformedStreamsRefused) {
  Block b;
  for (size_t n = 0; n < kGoldenTrees.size() - 1; ++n)  // 76 bits are used
    EXPECT_FALSE(
        b.Build(std::vector<uint8_t>(kGoldenTrees.begin(), kGoldenTrees.begin() + n), kGoldenSizes))
        << n;
  const uint32_t small[4] = {12, 12, 12, 12};  // one leaf and three spare words need 16
  EXPECT_FALSE(b.Build(kGoldenTrees, small));
  // A present word tree whose low-byte sub-tree is absent.
  EXPECT_FALSE(b.Build(Pack({{0, 3}, {1, 1}, {0, 1}, {0, 32}}), kGoldenSizes));
  // A byte tree of more than 256 leaves (513 words) in a word tree's sub-tree.
  std::vector<std::pair<uint32_t, int>> deep = {{0, 3}, {1, 1}, {1, 1}};
  for (int i = 0; i < 300; ++i) deep.push_back({1, 1});
  for (int i = 0; i < 301; ++i) deep.push_back({0, 9});
  EXPECT_FALSE(b.Build(Pack(deep), kGoldenSizes));
}

// One word tree at position t (the others absent) from frames of symbols,
// coded by HuffEncoder; decoded back frame by frame.
void RoundTrip(const std::vector<std::vector<uint32_t>>& frames, int t) {
  HuffEncoder* e[4];
  for (auto& x : e) {
    x = HuffOpen(0);
    HuffInitStats(x);
  }
  for (const auto& f : frames) {
    HuffInitLasts(e[t]);
    for (uint32_t s : f) HuffAddStat(e[t], s);
  }
  uint32_t sizes[4];
  auto trees = vexatest::WithQELFile([&](QELFile* f) {
    for (int i = 0; i < 4; ++i) {
      HuffSetOutput(e[i], f);
      sizes[i] = static_cast<uint32_t>(HuffStartEncode(e[i]));
    }
  });
  std::vector<std::vector<uint8_t>> coded;
  for (const auto& fr : frames)
    coded.push_back(vexatest::WithQELFile([&](QELFile* f) {
      HuffSetOutput(e[t], f);
      HuffInitLasts(e[t]);
      for (uint32_t s : fr) HuffEncode(e[t], s);
    }));
  for (auto* x : e) HuffClose(x);
  Block b;
  ASSERT_TRUE(b.Build(trees, sizes));
  for (size_t f = 0; f < frames.size(); ++f) {
    KavinResetTreeCaches(b.block);
    BitReader in(coded[f].data(), coded[f].data() + coded[f].size());
    for (size_t i = 0; i < frames[f].size(); ++i)
      ASSERT_EQ(KavinDecodeValue(in, b.block->trees[t]), frames[f][i])
          << "frame " << f << " at " << i;
    EXPECT_FALSE(in.Overrun());
  }
}

TEST(KavinTrees, WordTreesRoundTrip) {
  std::mt19937 rng(7);
  struct Case {
    const char* name;
    std::function<uint32_t(size_t)> gen;
  };
  const std::vector<Case> cases = {
      {"uniform", [&](size_t) { return rng() % 3000 + 5; }},
      {"skewed",
       [&](size_t) {
         return 100u + static_cast<uint32_t>(std::geometric_distribution<>(0.05)(rng));
       }},
      {"repeats (escapes with codes)", [&](size_t i) { return (i / 3) % 7 * 1000 + 9; }},
      {"long codes",
       [&](size_t i) {  // Fibonacci-like counts give codes far past 12 bits
         size_t k = 0;
         while (k < 25 && (i >> k) & 1) ++k;
         return static_cast<uint32_t>(40000 + k);
       }},
      {"single", [&](size_t) { return 0xBEEFu; }},
      {"high bytes vary", [&](size_t) { return (rng() % 200) << 8 | 3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint32_t>> frames(4);
    size_t i = 0;
    for (auto& f : frames)
      for (int k = 0; k < 700; ++k) f.push_back(c.gen(i++));
    for (int t : {0, 3}) RoundTrip(frames, t);
  }
}

TEST(KavinTrees, ByteTreesRoundTrip) {
  std::mt19937 rng(3);
  for (uint32_t distinct : {1u, 2u, 17u, 256u}) {
    std::vector<uint32_t> symbols;
    for (int i = 0; i < 2000; ++i)
      symbols.push_back(distinct == 256 ? rng() % 256 : rng() % (rng() % distinct + 1) * 7 % 256);
    auto bytes = vexatest::WithQELFile([&](QELFile* f) {
      HuffEncoder* e = HuffOpen(1);
      HuffSetOutput(e, f);
      HuffInitStats(e);
      for (uint32_t s : symbols) HuffAddStat(e, s);
      HuffStartEncode(e);
      for (uint32_t s : symbols) HuffEncode(e, s);
      HuffClose(e);
    });
    BitReader in(bytes.data(), bytes.data() + bytes.size());
    ASSERT_EQ(in.Bit(), 1u);
    uint32_t words[kByteTreeWords];
    ASSERT_GT(KavinReadByteTree(in, words, kByteTreeWords), 0);
    for (uint32_t s : symbols) ASSERT_EQ(KavinWalkByteTree(in, words), s);
    EXPECT_FALSE(in.Overrun());
  }
}

// The cache shift: with slots 5, 7, 9 an escape-2 code gives 9 and leaves 9, 5, 7;
// an escape-1 code gives 7 and leaves 7, 5, 7; a repeat of slot 0 changes nothing.
TEST(KavinTrees, RecentValueCache) {
  // Paths from the root (first bit in bit 0): escape 0 left-left, escape 1
  // left-right, escape 2 right-left, value 42 right-right.
  uint32_t nodes[7] = {4u << 1, 2u << 1, 1, 1, 2u << 1, 1, 42u << 16 | 1};
  std::vector<uint32_t> lookup(1024, 0);  // every code resolved by the walk
  KavinTree t{lookup.data(), nodes, 7, 7, 10, {2, 3, 5}, 1};
  auto slots = [&] {
    return std::vector<uint32_t>{nodes[2] >> 16, nodes[3] >> 16, nodes[5] >> 16};
  };
  auto set = [&] { nodes[2] = 5u << 16 | 1, nodes[3] = 7u << 16 | 1, nodes[5] = 9u << 16 | 1; };
  struct Case {
    uint32_t code, expect;
    std::vector<uint32_t> after;
  } cases[] = {
      {0b01, 9, {9, 5, 7}}, {0b10, 7, {7, 5, 7}}, {0b00, 5, {5, 7, 9}}, {0b11, 42, {42, 5, 7}}};
  for (const auto& c : cases) {
    set();
    const uint8_t bits[1] = {static_cast<uint8_t>(c.code)};
    BitReader in(bits, bits + 1);
    EXPECT_EQ(KavinDecodeValue(in, t), c.expect);
    EXPECT_EQ(slots(), c.after);
  }
}

}  // namespace
