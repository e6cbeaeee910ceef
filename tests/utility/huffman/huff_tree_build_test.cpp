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

TEST(HuffTreeBuild, FastMatchesPlain) {
  std::mt19937 rng(17);
  ExpectSameTree(std::vector<uint32_t>(256, 0), "none");
  ExpectSameTree(std::vector<uint32_t>(256, 1), "all equal");
  for (int round = 0; round < 300; ++round) {
    uint32_t n = round % 3 == 0 ? 65536 : 256;
    if (n == 65536 && round > 30) continue;  // a few large ones suffice
    std::vector<uint32_t> counts(n, 0);
    uint32_t range = 1u << (rng() % 18);
    uint32_t density = 1 + rng() % 10;
    for (auto& c : counts)
      if (rng() % 10 < density) c = 1 + rng() % range;
    ExpectSameTree(counts, "random");
  }
  // Powers of two and Fibonacci-like counts: many equal sums.
  std::vector<uint32_t> counts(256, 0);
  for (uint32_t s = 0; s < 20; ++s) counts[s * 7] = 1u << (s % 10);
  ExpectSameTree(counts, "powers");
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
