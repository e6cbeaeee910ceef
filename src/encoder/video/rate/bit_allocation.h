// The shared bit allocation: the frame budget spent over all blocks of all
// planes, always buying next the step along a block's list with the greatest
// distortion drop per rate unit (a height-balanced tree ordered by slope), and
// the multi-resolution merge that chooses per 16x16 area between its four
// 8x8 choices and one half-resolution block.
#pragma once
#include <cstdint>

#include "encoder/video/rate/block_record.h"

// The tree of pending steps: a node per record with a next step, keyed by its
// slope. Equal keys go right, so among equal slopes the node inserted last
// comes out first. Nodes come from pools of 512 (the first max(count, 512)).
struct VexaSlopeNode {
  double key;           // distortion drop per 1/256 bit
  uint32_t record;      // record index
  int32_t height;       // of the subtree (a free node: unused)
  VexaSlopeNode* left;  // a free node: the next free node
  VexaSlopeNode* right;
};
struct VexaSlopePool;
struct VexaSlopeTree {
  VexaSlopeNode* root;
  VexaSlopeNode* freeList;
  VexaSlopePool* pools;  // newest first
  uint32_t poolUsed;     // nodes handed out of the newest pool
  uint32_t count;        // nodes in the tree
};

void VexaSlopeTreeInit(VexaSlopeTree* tree, uint32_t firstPoolNodes);
// A node from the free list or the pools; null when no pool can be made.
VexaSlopeNode* VexaSlopeTreeNode(VexaSlopeTree* tree);
void VexaSlopeTreeInsert(VexaSlopeTree* tree, VexaSlopeNode* node);
// Takes out the node with the greatest key (null when empty); it goes back to
// the free list, its fields still readable until the next node is taken.
VexaSlopeNode* VexaSlopeTreeTakeMax(VexaSlopeTree* tree);
void VexaSlopeTreeFree(VexaSlopeTree* tree);

// Chooses one candidate per record under budget bytes and fills the chosen
// words. The budget in 1/256 bit saturates at 0x7fffffff. The pending steps
// wait in a binary heap of the tree's order (the greatest slope first, among
// equal slopes the one inserted last); VexaAllocateBitsTree walks the tree
// itself and is the reference (and the fallback when the heap's one array
// cannot be had).
void VexaAllocateBits(uint32_t budget, VexaBlockRecord* records, uint32_t count);
void VexaAllocateBitsTree(uint32_t budget, VexaBlockRecord* records, uint32_t count);
// Shortens a record's list to its lower convex hull.
void VexaHullRecord(VexaBlockRecord* record);

// The planes of one frame for the merge, in record order (Y; Cr, Cb unless
// gray; alpha when alpha).
struct VexaMergePlanes {
  uint32_t width, height;              // full-size planes (padded)
  uint32_t chromaWidth, chromaHeight;  // chroma planes (padded)
  bool gray, alpha;
};
// Adds to every area the option of keeping its four 8x8 choices (type 15),
// allocates again over the areas and marks the areas that became Scaled in
// the 8x8 records.
void VexaMergeScaled(const VexaMergePlanes& planes, VexaBlockRecord* blocks, VexaBlockRecord* areas,
                     uint32_t budget);

inline constexpr uint8_t kVexaKeepFourBlocks = 15;

// The merge in pieces, for planes and area rows side by side: the first pass
// over one area row of one plane (blocks and areas: the plane's own records),
// the rate of a plane's blocks outside every area, then the allocation over
// all areas and the marks, given the unmerged rate of all planes.
void VexaMergeAreaRow(const VexaBlockRecord* blocks, VexaBlockRecord* areas, uint32_t width,
                      uint32_t height, uint32_t areaRow);
uint64_t VexaUnmergedRate(const VexaBlockRecord* blocks, uint32_t width, uint32_t height);
void VexaMergeFinish(const VexaMergePlanes& planes, VexaBlockRecord* blocks, VexaBlockRecord* areas,
                     uint32_t budget, uint64_t unmerged);

// Sets every record's choice to its first (cheapest) candidate, undoing any
// Scaled marks: the smallest coding of a plane.
void VexaCheapestChoices(VexaBlockRecord* records, uint32_t count);
