// Reading byte and word trees from their tree streams, the lookup tables and
// the cache slots.
#include "kavrin/trees.h"

#include <cstring>
#include <vector>

namespace vexa::kavrin {

namespace {

constexpr uint32_t kLookupBits[kKavinTreeCount] = {12, 12, 12, 10};
constexpr uint32_t kNoSlot = ~0u;

uint32_t StorageWords(uint32_t grantedBytes, uint32_t dataBytes) {
  uint64_t bytes = grantedBytes < kMaxWordTreeBytes ? grantedBytes : kMaxWordTreeBytes;
  const uint64_t possible = 4 * (16 * static_cast<uint64_t>(dataBytes) + 4);
  if (bytes > possible) bytes = possible;
  uint32_t words = static_cast<uint32_t>(bytes / 4);
  return words < 4 ? 4 : words;  // room for the leaf of an absent tree and its slots
}

// The pre-order of a tree: bit 1 = an internal node (its children follow,
// left first), bit 0 = a leaf (its value follows); a closing bit 0 ends it.
// Nodes waiting for their right child are stacked above two sentinels: the
// end (a 0 bit with it on top closes the tree) and the root level (taken by
// the leaf that completes the root's subtree). readLeaf stores one leaf word
// at the index given; false fails the tree. Returns the words used, or -1.
template <typename ReadLeaf>
int32_t ReadPreorder(BitReader& in, uint32_t capacity, uint32_t* words, uint32_t shift,
                     ReadLeaf readLeaf) {
  constexpr uint32_t kEnd = ~0u, kRootLevel = ~1u;
  std::vector<uint32_t> stack;
  stack.reserve(64);
  stack.push_back(kEnd);
  stack.push_back(kRootLevel);
  uint32_t next = 0;
  for (;;) {
    if (in.Overrun()) return -1;
    if (in.Bit()) {
      if (next >= capacity) return -1;
      words[next] = 0;
      stack.push_back(next++);
      continue;
    }
    const uint32_t top = stack.back();
    if (top == kEnd) break;
    if (next >= capacity || !readLeaf(next)) return -1;
    ++next;
    stack.pop_back();
    if (top != kRootLevel) words[top] = (next - top) << shift;
  }
  return in.Overrun() ? -1 : static_cast<int32_t>(next);
}

// The n-bit lookup of a word tree: entry i names the node reached from the
// root with the bits of i (least significant first) and the bits used.
void FillLookup(const uint32_t* nodes, uint32_t* lookup, uint32_t n) {
  struct Item {
    uint32_t node, depth, path;
  };
  Item stack[64];
  int top = 0;
  stack[top++] = {0, 0, 0};
  while (top) {
    const Item it = stack[--top];
    const uint32_t w = nodes[it.node];
    if ((w & 1) || it.depth == n) {
      const uint32_t entry = it.node << 8 | it.depth;
      for (uint32_t j = 0; j < (1u << (n - it.depth)); ++j) lookup[it.path | j << it.depth] = entry;
      continue;
    }
    stack[top++] = {it.node + (w >> 1), it.depth + 1, it.path | 1u << it.depth};
    stack[top++] = {it.node + 1, it.depth + 1, it.path};
  }
}

// One word tree (presence bit first) into its storage and lookup table.
bool ReadWordTree(BitReader& in, KavinTree& t, uint32_t grantedWords) {
  const uint32_t lookupEntries = 1u << t.lookupBits;
  std::memset(t.lookup, 0, lookupEntries * sizeof(uint32_t));
  t.nodes[0] = 1;  // an absent tree decodes 0 without bits
  t.slot[0] = t.slot[1] = t.slot[2] = 0;
  t.usedWords = 1;
  t.present = in.Bit();
  if (!t.present) return !in.Overrun();
  // The low-byte and the high-byte sub-trees, each a byte tree with its presence bit.
  uint32_t sub[2][kByteTreeWords];
  for (auto& s : sub) {
    if (!in.Bit()) return false;  // never written under a present tree
    if (KavinReadByteTree(in, s, kByteTreeWords) < 0) return false;
  }
  uint32_t escapes[3];
  for (uint32_t& e : escapes) e = in.Bits(16);
  uint32_t slots[3] = {kNoSlot, kNoSlot, kNoSlot};
  const uint32_t capacity = grantedWords < t.nodeWords ? grantedWords : t.nodeWords;
  auto leaf = [&](uint32_t at) {
    const uint32_t lo = KavinWalkByteTree(in, sub[0]);
    const uint32_t hi = KavinWalkByteTree(in, sub[1]);
    const uint32_t value = hi << 8 | lo;
    for (int i = 0; i < 3; ++i)
      if (value == escapes[i]) {
        t.nodes[at] = 1;  // a cache slot; its value is set at every frame start
        if (slots[i] == kNoSlot) slots[i] = at;
        return true;
      }
    t.nodes[at] = value << 16 | 1;
    return true;
  };
  const int32_t used = ReadPreorder(in, capacity, t.nodes, 1, leaf);
  if (used < 0) return false;
  uint32_t next = static_cast<uint32_t>(used);
  for (uint32_t& s : slots)
    if (s == kNoSlot) {
      if (next >= capacity) return false;
      t.nodes[next] = 1;
      s = next++;
    }
  for (int i = 0; i < 3; ++i) t.slot[i] = slots[i];
  t.usedWords = next;
  FillLookup(t.nodes, t.lookup, t.lookupBits);
  return true;
}

}  // namespace

int32_t KavinReadByteTree(BitReader& in, uint32_t* words, uint32_t capacity) {
  auto leaf = [&](uint32_t at) {
    words[at] = in.Bits(8) | kByteLeaf;
    return true;
  };
  return ReadPreorder(in, capacity, words, 0, leaf);
}

uint32_t KavinTreeBlockSize() {
  uint32_t lookups = 0;
  for (uint32_t b : kLookupBits) lookups += 4u << b;
  return static_cast<uint32_t>((sizeof(KavinTreeBlock) + 31) & ~size_t{31}) + lookups;
}

uint64_t KavinTreeBlockBytes(const uint32_t sizes[kKavinTreeCount], uint32_t dataBytes) {
  uint64_t total = KavinTreeBlockSize();
  for (uint32_t i = 0; i < kKavinTreeCount; ++i) total += 4ull * StorageWords(sizes[i], dataBytes);
  return total;
}

bool KavinBuildTrees(const uint8_t* data, uint32_t bytes, KavinTreeBlock* block,
                     const uint32_t sizes[kKavinTreeCount]) {
  auto* base = reinterpret_cast<uint8_t*>(block);
  auto* lookup = reinterpret_cast<uint32_t*>(base + ((sizeof(KavinTreeBlock) + 31) & ~size_t{31}));
  for (uint32_t i = 0; i < kKavinTreeCount; ++i) {
    KavinTree& t = block->trees[i];
    block->sizes[i] = sizes[i];
    t.lookupBits = kLookupBits[i];
    t.lookup = lookup;
    lookup += 1u << t.lookupBits;
  }
  uint32_t* nodes = lookup;
  for (uint32_t i = 0; i < kKavinTreeCount; ++i) {
    KavinTree& t = block->trees[i];
    t.nodes = nodes;
    t.nodeWords = StorageWords(sizes[i], bytes);
    nodes += t.nodeWords;
  }
  BitReader in(data, data + bytes);
  for (uint32_t i = 0; i < kKavinTreeCount; ++i)
    if (!ReadWordTree(in, block->trees[i], sizes[i] / 4)) return false;
  return !in.Overrun();
}

void KavinResetTreeCaches(KavinTreeBlock* block) {
  for (KavinTree& t : block->trees)
    for (uint32_t s : t.slot) t.nodes[s] = 1;
}

}  // namespace vexa::kavrin
