// The fast tree builder against the plain sorted list: the same nodes, in the
// same order, for count sets full of ties and for spread-out ones.
#include "utility/huffman/huff_tree_build.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using vexa::huff::TreeNodes;

struct Nodes {
  explicit Nodes(size_t n) : left(n), right(n), internal(n) {}
  TreeNodes view() { return {left.data(), right.data(), internal.data()}; }
  std::vector<uint32_t> left, right, internal;
};

void ExpectSameTree(const std::vector<uint32_t>& counts, const char* what) {
  size_t used = 0;
  for (uint32_t c : counts) used += c != 0;
  Nodes plain(counts.size() + 16), fast(counts.size() + 16);
  TreeNodes p = plain.view(), f = fast.view();
  uint32_t n = static_cast<uint32_t>(counts.size());
  uint32_t rootPlain = vexa::huff::BuildTreePlain(counts.data(), n, p);
  uint32_t rootFast = vexa::huff::BuildTreeFast(counts.data(), n, f);
  ASSERT_EQ(rootPlain, rootFast) << what;
  size_t nodes = used ? used - 1 : 0;
  for (size_t k = 0; k < nodes; ++k) {
    ASSERT_EQ(plain.left[k], fast.left[k]) << what << " node " << k;
    ASSERT_EQ(plain.right[k], fast.right[k]) << what << " node " << k;
    ASSERT_EQ(plain.internal[k], fast.internal[k]) << what << " node " << k;
  }
}

// n counts, each non-zero with probability perMille / 1000, from 1 to range.
std::vector<uint32_t> RandomCounts(std::mt19937& rng, uint32_t n, uint32_t perMille,
                                   uint32_t range) {
  std::vector<uint32_t> counts(n, 0);
  for (auto& c : counts)
    if (rng() % 1000 < perMille) c = 1 + rng() % range;
  return counts;
}

TEST(HuffTreeBuild, FastMatchesPlain) {
  std::mt19937 rng(17);
  ExpectSameTree(std::vector<uint32_t>(256, 0), "none");
  ExpectSameTree(std::vector<uint32_t>(256, 1), "all equal");
  // 256 symbols at every density, counts up to 2^17: from all ties to all distinct.
  for (int round = 0; round < 200; ++round)
    ExpectSameTree(RandomCounts(rng, 256, 100 * (1 + rng() % 10), 1u << (rng() % 18)), "random");
  // Powers of two and Fibonacci-like counts: many equal sums.
  std::vector<uint32_t> counts(256, 0);
  for (uint32_t s = 0; s < 20; ++s) counts[s * 7] = 1u << (s % 10);
  ExpectSameTree(counts, "powers");
}

// The whole alphabet of 65,536 symbols: the top symbol ids lie next to the
// first node ids, and thousands of runs go through the fast builder's heap and
// hash table. The plain list moves memory in proportion to the square of the
// symbols counted, so most sets are sparse, with the top symbols always
// counted; two sets count a quarter of the alphabet, with few and with many
// distinct counts.
TEST(HuffTreeBuild, FastMatchesPlainOverTheWholeAlphabet) {
  std::mt19937 rng(29);
  for (int round = 0; round < 8; ++round) {
    std::vector<uint32_t> counts = RandomCounts(rng, 65536, 20 + rng() % 60, 1u << (rng() % 18));
    counts[65535] = 1 + rng() % 1000;
    counts[65534] = counts[65535];
    counts[0] = 1 + rng() % 1000;
    ExpectSameTree(counts, "sparse");
  }
  ExpectSameTree(RandomCounts(rng, 65536, 250, 4), "a quarter, few distinct counts");
  ExpectSameTree(RandomCounts(rng, 65536, 250, 1u << 17), "a quarter, many distinct counts");
}

TEST(HuffTreeBuild, SingleSymbolIsTheRoot) {
  std::vector<uint32_t> counts(256, 0);
  counts[77] = 5;
  Nodes nodes(300);
  TreeNodes w = nodes.view();
  EXPECT_EQ(vexa::huff::BuildTreeFast(counts.data(), 256, w), 77u);
  EXPECT_EQ(vexa::huff::BuildTreePlain(counts.data(), 256, w), 77u);
}

}  // namespace
