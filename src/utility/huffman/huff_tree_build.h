// Building the Huffman tree of HuffStartEncode: symbols with a count enter a
// list sorted by descending count in increasing symbol order; the last two
// entries are joined into a node (second-to-last left, last right) until one
// entry is left. The tie rule of the list fixes the exact tree shape.
//
// Two builders give the same tree: the plain one keeps the list as an array
// (binary search and block moves, the reference), the fast one keeps runs of
// equal counts and reaches the same order in O(n log n).
#pragma once
#include <cstdint>

namespace vexa::huff {

constexpr uint32_t kNodeBase = 65536;  // node k has id kNodeBase + k
constexpr uint32_t kNoRoot = ~0u;

// Children of the internal nodes (numbered in the order they are made) and
// the number of internal nodes of each node's subtree.
struct TreeNodes {
  uint32_t* left;
  uint32_t* right;
  uint32_t* internal;
};

// The root's id (a symbol when only one is counted), or kNoRoot when no
// symbol is counted or memory is short.
uint32_t BuildTreePlain(const uint32_t* counts, uint32_t symbols, TreeNodes& nodes);
uint32_t BuildTreeFast(const uint32_t* counts, uint32_t symbols, TreeNodes& nodes);
// The builder HuffStartEncode uses: the fast one unless tests ask for the plain.
uint32_t BuildTree(const uint32_t* counts, uint32_t symbols, TreeNodes& nodes);
void UsePlainTreeBuild(bool plain);

}  // namespace vexa::huff
