// The Huffman trees of the older format, read from the tree stream that
// HuffStartEncode writes.
//
// Byte trees (8-bit symbols; the sub-trees of a word tree and the trees of a
// sound chunk): one 32-bit word per node in pre-order. An internal node holds
// the distance in words to its right child (its left child is the next word);
// a leaf holds its byte with bit 31 set.
//
// Word trees (16-bit symbols; the four video trees): one 32-bit word per node
// in pre-order. A leaf holds its value in the high 16 bits and bit 0 set; an
// internal node holds the distance in words to its right child shifted left
// by 1 (bit 0 clear). The three escape values of the tree stand for the three
// most recent values: the leaf of an escape (or a spare word after the tree
// when the escape has no leaf) is a cache slot whose value the decoder keeps
// up to date, so decoding an escape reads the cached value like any leaf.
// A lookup table resolves the first 12 bits (10 for block types) at once.
#pragma once
#include <cstdint>

#include "kavrin/bits.h"

namespace vexa::kavrin {

constexpr uint32_t kByteLeaf = 0x80000000u;
// Words of one byte tree area (2,048 bytes: at most 256 leaves).
constexpr uint32_t kByteTreeWords = 512;

// Reads one byte tree's pre-order (the presence bit already read) into at
// most capacity words. Returns the words used, or -1 for a malformed tree
// (more words than the capacity, bits past the end of the data).
int32_t KavinReadByteTree(BitReader& in, uint32_t* words, uint32_t capacity);

// Walks a byte tree from its root, one bit per branch.
inline uint32_t KavinWalkByteTree(BitReader& in, const uint32_t* words) {
  uint32_t i = 0;
  while (!(words[i] & kByteLeaf)) i += in.Bit() ? words[i] : 1;
  return words[i] & 255;
}

enum KavinTreeIndex : uint32_t {
  kKavinMonoMapTree,
  kKavinMonoColourTree,
  kKavinFullBlockTree,
  kKavinBlockTypeTree,
  kKavinTreeCount
};

struct KavinTree {
  uint32_t* lookup;     // per n-bit index: node index << 8 | bits used
  uint32_t* nodes;      // node words, then spare escape slots
  uint32_t nodeWords;   // node storage granted by the file, in words
  uint32_t usedWords;   // words of the tree and its spare slots
  uint32_t lookupBits;  // 12, or 10 for block types
  uint32_t slot[3];     // node indices of the three cache slots
  uint32_t present;     // the tree stream held the tree
};

// One allocation: the record, the four lookup tables, the node storage.
struct KavinTreeBlock {
  uint32_t sizes[kKavinTreeCount];  // node storage bytes as the file header gives them
  KavinTree trees[kKavinTreeCount];
};

// The most node storage a word tree can need (65,536 values plus three
// escapes, 2n - 1 words and three spare ones): larger grants are cut to this.
constexpr uint32_t kMaxWordTreeBytes = 4 * (2 * 65539 + 2);

// Bytes of the tree block for the four node storage sizes of a file header
// and the bytes of its packed trees (no tree needs more than two words per bit).
uint64_t KavinTreeBlockBytes(const uint32_t sizes[kKavinTreeCount], uint32_t dataBytes);
// The fixed part: the record and the lookup tables.
uint32_t KavinTreeBlockSize();

// Builds the four video trees from the packed-trees section into a block of
// KavinTreeBlockBytes(sizes, bytes). False for a malformed section: a tree that needs
// more storage than granted, a byte tree of more than 256 leaves, an absent
// sub-tree under a present word tree, or bits past the end of the section.
bool KavinBuildTrees(const uint8_t* data, uint32_t bytes, KavinTreeBlock* block,
                     const uint32_t sizes[kKavinTreeCount]);

// Stores the reset value (0) in the three cache slots of every tree.
void KavinResetTreeCaches(KavinTreeBlock* block);

// Decodes one value: the lookup, a walk for longer codes, the cache update.
inline uint32_t KavinDecodeValue(BitReader& in, KavinTree& t) {
  if (in.Valid() < 32) in.Refill();
  const uint32_t e = t.lookup[in.Peek(t.lookupBits)];
  in.Skip(e & 255);
  uint32_t i = e >> 8;
  uint32_t w = t.nodes[i];
  while (!(w & 1)) {
    i += in.Bit() ? w >> 1 : 1;
    w = t.nodes[i];
  }
  const uint32_t value = w >> 16;
  uint32_t* n = t.nodes;
  if (value != n[t.slot[0]] >> 16) {
    n[t.slot[2]] = n[t.slot[1]];
    n[t.slot[1]] = n[t.slot[0]];
    n[t.slot[0]] = value << 16 | 1;
  }
  return value;
}

}  // namespace vexa::kavrin
