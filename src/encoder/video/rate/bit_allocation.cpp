/*
 * Spends a frame budget over block records by buying, one at a time, the step to a record's next
 * candidate with the greatest distortion drop per rate unit. Every record starts at candidate 0
 * and the budget is charged those rates first. The pending steps wait either in a height-balanced
 * tree whose nodes come from pools and a free list, or in a binary heap with the same order; the
 * heap version falls back to the tree when its array cannot be had or a slope is not a number. The
 * chosen candidate's fields are then copied out. The merge adds a keep-four-blocks candidate to
 * each 16x16 area, allocates again over the areas and writes the areas that won into their four
 * 8x8 records.
 */
#include "encoder/video/rate/bit_allocation.h"

#include <algorithm>

#include "common/memory.h"
#include "encoder/video/rate/candidate_lists.h"

// One allocation holds the header and the nodes that follow it in node.
struct VexaSlopePool {
  VexaSlopePool* next;
  uint32_t nodes;
  VexaSlopeNode node[1];  // nodes of them
};

namespace {

constexpr uint32_t kPoolNodes = 512;

// An empty subtree has height 0, a leaf 1.
inline int32_t Height(const VexaSlopeNode* n) {
  return n ? n->height : 0;
}
inline void Update(VexaSlopeNode* n) {
  n->height = 1 + std::max(Height(n->left), Height(n->right));
}

// n must have a left child; n is updated before l because n is now l's child.
VexaSlopeNode* RotateRight(VexaSlopeNode* n) {
  VexaSlopeNode* l = n->left;
  n->left = l->right;
  l->right = n;
  Update(n);
  Update(l);
  return l;
}

VexaSlopeNode* RotateLeft(VexaSlopeNode* n) {
  VexaSlopeNode* r = n->right;
  n->right = r->left;
  r->left = n;
  Update(n);
  Update(r);
  return r;
}

// Restores the height balance at n with a single or double rotation.
VexaSlopeNode* Balance(VexaSlopeNode* n) {
  // A balance of 2 or more on the left turns the left child first when its right side is the
  // taller (the left-right case), so that one right rotation then restores balance.
  Update(n);
  const int32_t b = Height(n->left) - Height(n->right);
  if (b > 1) {
    if (Height(n->left->left) < Height(n->left->right)) n->left = RotateLeft(n->left);
    return RotateRight(n);
  }
  if (b < -1) {
    if (Height(n->right->right) < Height(n->right->left)) n->right = RotateRight(n->right);
    return RotateLeft(n);
  }
  return n;
}

// Equal keys go right, so among equal slopes the node inserted last is the rightmost and RemoveMax
// takes it first.
VexaSlopeNode* Insert(VexaSlopeNode* root, VexaSlopeNode* node) {
  if (!root) return node;
  if (node->key < root->key)
    root->left = Insert(root->left, node);
  else
    root->right = Insert(root->right, node);  // equal keys go right
  return Balance(root);
}

// root must not be null; the rightmost node's left subtree takes its place.
VexaSlopeNode* RemoveMax(VexaSlopeNode* root, VexaSlopeNode** taken) {
  if (!root->right) {
    *taken = root;
    return root->left;
  }
  root->right = RemoveMax(root->right, taken);
  return Balance(root);
}

}  // namespace

void VexaSlopeTreeInit(VexaSlopeTree* tree, uint32_t firstPoolNodes) {
  *tree = {};
  // The first pool holds at least 512 nodes; when its size would pass the 32-bit allocation limit
  // or allocation fails, the tree starts with no pool and VexaSlopeTreeNode makes pools of 512 on
  // demand.
  const uint32_t nodes = std::max(firstPoolNodes, kPoolNodes);
  const uint64_t bytes = sizeof(VexaSlopePool) + uint64_t{nodes} * sizeof(VexaSlopeNode);
  if (bytes >= 0xFFFFFFF0u) return;
  if (auto* pool = static_cast<VexaSlopePool*>(utilmalloc(static_cast<uint32_t>(bytes)))) {
    pool->next = nullptr;
    pool->nodes = nodes;
    tree->pools = pool;
  }
}

VexaSlopeNode* VexaSlopeTreeNode(VexaSlopeTree* tree) {
  // Free nodes are linked through left.
  if (VexaSlopeNode* n = tree->freeList) {
    tree->freeList = n->left;
    return n;
  }
  // A full pool stays in the list behind the new one, so its nodes live until VexaSlopeTreeFree.
  if (!tree->pools || tree->poolUsed == tree->pools->nodes) {
    const uint32_t bytes = sizeof(VexaSlopePool) + kPoolNodes * sizeof(VexaSlopeNode);
    auto* pool = static_cast<VexaSlopePool*>(utilmalloc(bytes));
    if (!pool) return nullptr;
    pool->next = tree->pools;
    pool->nodes = kPoolNodes;
    tree->pools = pool;
    tree->poolUsed = 0;
  }
  return &tree->pools->node[tree->poolUsed++];
}

void VexaSlopeTreeInsert(VexaSlopeTree* tree, VexaSlopeNode* node) {
  node->left = node->right = nullptr;
  node->height = 1;
  tree->root = Insert(tree->root, node);
  ++tree->count;
}

// The node joins the free list at once, so its left is overwritten, while key and record stay
// readable until another node is taken.
VexaSlopeNode* VexaSlopeTreeTakeMax(VexaSlopeTree* tree) {
  if (!tree->root) return nullptr;
  VexaSlopeNode* taken = nullptr;
  tree->root = RemoveMax(tree->root, &taken);
  --tree->count;
  taken->left = tree->freeList;
  tree->freeList = taken;
  return taken;
}

// Every node handed out becomes invalid.
void VexaSlopeTreeFree(VexaSlopeTree* tree) {
  for (VexaSlopePool* p = tree->pools; p;) {
    VexaSlopePool* next = p->next;
    utilfree(p);
    p = next;
  }
  *tree = {};
}

namespace {

// Inserts the record's next step; false when no node could be had.
bool InsertStep(VexaSlopeTree* tree, VexaBlockRecord& r, uint32_t index) {
  // The step's rate is stored in the record for the allocator to charge. Distortions 500 then 300
  // and rates 40 then 90 give a step rate of 50 and a key of 200 / 50 = 4.
  const uint32_t c = static_cast<uint32_t>(r.chosen);
  r.stepRate = r.rates[c + 1] - r.rates[c];
  VexaSlopeNode* node = VexaSlopeTreeNode(tree);
  if (!node) return false;
  node->key = static_cast<double>(static_cast<int32_t>(r.distortions[c] - r.distortions[c + 1])) /
              static_cast<double>(r.stepRate);
  node->record = index;
  VexaSlopeTreeInsert(tree, node);
  return true;
}

}  // namespace

namespace {

// The budget in 1/256 bit, saturated (a 32-bit shift loses budgets of 1 MiB
// and more). Kept in 64 bits so that many cheapest rates cannot wrap it.
int64_t BudgetUnits(uint32_t budget) {
  // Bytes to 1/256 bit is a shift by 11 (8 times 256): 1000 bytes give 2,048,000 units, and from
  // 1,048,576 bytes up the value saturates.
  return std::min<int64_t>(int64_t{budget} << 11, 0x7fffffff);
}

inline double StepSlope(const VexaBlockRecord& r) {
  const uint32_t c = static_cast<uint32_t>(r.chosen);
  return static_cast<double>(static_cast<int32_t>(r.distortions[c] - r.distortions[c + 1])) /
         static_cast<double>(r.stepRate);
}

void CopyChoices(VexaBlockRecord* records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    VexaBlockRecord& r = records[i];
    // Records with no candidates get all chosen fields set to zero.
    if (r.count == 0) {
      r.chosenParameter = r.chosenRate = r.chosenDistortion = r.chosenType = 0;
      continue;
    }
    const uint32_t c = static_cast<uint32_t>(r.chosen);
    r.chosenParameter = r.parameters[c];
    r.chosenRate = r.rates[c];
    r.chosenDistortion = r.distortions[c];
    r.chosenType = r.types[c];
  }
}

// A pending step of the heap: the tree's order, the greatest slope first and
// among equal slopes the one inserted last.
struct Step {
  double key;
  uint32_t order;  // insertion number
  uint32_t record;
};
// a comes out before b: a greater key, or an equal key inserted later, matching the tree's order.
inline bool Before(const Step& a, const Step& b) {
  return a.key > b.key || (a.key == b.key && a.order > b.order);
}

// The moved element is held aside and children are lifted into the hole until its place is found.
void SiftDown(Step* heap, uint32_t n, uint32_t i) {
  const Step s = heap[i];
  for (;;) {
    uint32_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && Before(heap[child + 1], heap[child])) ++child;
    if (!Before(heap[child], s)) break;
    heap[i] = heap[child];
    i = child;
  }
  heap[i] = s;
}

}  // namespace

void VexaAllocateBitsTree(uint32_t budget, VexaBlockRecord* records, uint32_t count) {
  VexaSlopeTree tree;
  VexaSlopeTreeInit(&tree, count);
  int64_t R = BudgetUnits(budget);
  for (uint32_t i = 0; i < count; ++i) {
    VexaBlockRecord& r = records[i];
    r.chosen = 0;
    if (r.count == 0) continue;
    R -= r.rates[0];
    if (r.count > 1) InsertStep(&tree, r, i);
  }
  while (R > 0) {
    VexaSlopeNode* node = VexaSlopeTreeTakeMax(&tree);
    if (!node) break;
    VexaBlockRecord& r = records[node->record];
    // The index is saved before InsertStep, which can take this very node back from the free list
    // and overwrite its record.
    const uint32_t index = node->record;
    ++r.chosen;
    // The last step bought may overshoot the budget; the loop stops once R is zero or below.
    R -= r.stepRate;
    if (static_cast<uint32_t>(r.chosen) + 1 < r.count) InsertStep(&tree, r, index);
  }
  VexaSlopeTreeFree(&tree);
  CopyChoices(records, count);
}

void VexaAllocateBits(uint32_t budget, VexaBlockRecord* records, uint32_t count) {
  // The steps in a binary heap of the tree's order: the same steps come out
  // in the same order, with one array in place of the node pools. Slopes that
  // are not numbers (lists whose rates do not rise) compare as the tree
  // compares them only in the tree.
  Step* heap = count ? static_cast<Step*>(utilmalloc(static_cast<uint32_t>(
                           std::min<uint64_t>(uint64_t{count} * sizeof(Step), 0xFFFFFFF0u))))
                     : nullptr;
  // The size passed to utilmalloc is capped, so a count whose array would pass the cap frees the
  // block and uses the tree too.
  if (count && (!heap || uint64_t{count} * sizeof(Step) > 0xFFFFFFF0u)) {
    utilfree(heap);
    VexaAllocateBitsTree(budget, records, count);
    return;
  }
  int64_t R = BudgetUnits(budget);
  uint32_t n = 0, order = 0;
  for (uint32_t i = 0; i < count; ++i) {
    VexaBlockRecord& r = records[i];
    r.chosen = 0;
    if (r.count == 0) continue;
    R -= r.rates[0];
    if (r.count > 1) {
      r.stepRate = r.rates[1] - r.rates[0];
      const double key = StepSlope(r);
      // A slope that is not a number is unequal to itself; the tree version starts over and resets
      // every chosen itself.
      if (key != key) {
        utilfree(heap);
        VexaAllocateBitsTree(budget, records, count);
        return;
      }
      heap[n++] = {key, order++, i};
    }
  }
  // Builds the heap bottom up from the last parent.
  for (uint32_t i = n / 2; i-- > 0;) SiftDown(heap, n, i);
  while (R > 0 && n > 0) {
    const uint32_t index = heap[0].record;
    VexaBlockRecord& r = records[index];
    ++r.chosen;
    R -= r.stepRate;
    if (static_cast<uint32_t>(r.chosen) + 1 < r.count) {
      const uint32_t c = static_cast<uint32_t>(r.chosen);
      r.stepRate = r.rates[c + 1] - r.rates[c];
      const double key = StepSlope(r);
      if (key != key) {
        // Undo nothing: start again in the tree, which takes such slopes as
        // the reference does.
        utilfree(heap);
        VexaAllocateBitsTree(budget, records, count);
        return;
      }
      // The record's next step replaces the top with a fresh insertion number, as reinsertion into
      // the tree puts it after all equal keys.
      heap[0] = {key, order++, index};
    } else {
      // A record with no further candidate drops out; the last element moves to the top before
      // sifting.
      heap[0] = heap[--n];
    }
    if (n) SiftDown(heap, n, 0);
  }
  utilfree(heap);
  CopyChoices(records, count);
}

void VexaCheapestChoices(VexaBlockRecord* records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    VexaBlockRecord& r = records[i];
    r.chosen = 0;
    r.chosenParameter = r.parameters[0];
    r.chosenRate = r.rates[0];
    r.chosenDistortion = r.distortions[0];
    r.chosenType = r.types[0];
  }
}

// The record's parallel arrays are copied into one candidate list for VexaCandidateHull, which
// returns how many it kept at the front; entries past that count keep their old contents.
void VexaHullRecord(VexaBlockRecord* r) {
  VexaBlockCandidate list[kVexaMaxCandidates];
  const uint32_t n = r->count;
  for (uint32_t i = 0; i < n; ++i) {
    list[i].rate = r->rates[i];
    list[i].distortion = r->distortions[i];
    list[i].parameter = r->parameters[i];
    list[i].type = r->types[i];
  }
  const uint32_t h = VexaCandidateHull(list, n);
  for (uint32_t i = 0; i < h; ++i) {
    r->rates[i] = list[i].rate;
    r->distortions[i] = list[i].distortion;
    r->parameters[i] = list[i].parameter;
    r->types[i] = list[i].type;
  }
  r->count = static_cast<uint8_t>(h);
}

namespace {

struct PlaneShape {
  uint32_t width, height;
};

// Planes in record order: Y, then two chroma planes unless gray, then alpha, so one to four
// shapes.
uint32_t MergePlaneShapes(const VexaMergePlanes& p, PlaneShape shapes[4]) {
  uint32_t planes = 0;
  shapes[planes++] = {p.width, p.height};
  if (!p.gray) {
    shapes[planes++] = {p.chromaWidth, p.chromaHeight};
    shapes[planes++] = {p.chromaWidth, p.chromaHeight};
  }
  if (p.alpha) shapes[planes++] = {p.width, p.height};
  return planes;
}

}  // namespace

// Area (ax, ay) covers blocks 2ax and 2ax + 1 in rows 2ay and 2ay + 1; their chosen rates and
// distortions summed become one more candidate of type 15. When the list is already full, the last
// candidate is overwritten.
void VexaMergeAreaRow(const VexaBlockRecord* b, VexaBlockRecord* a, uint32_t width, uint32_t height,
                      uint32_t ay) {
  const uint32_t bw = width / 8, aw = bw / 2;
  if (ay >= height / 16) return;
  for (uint32_t ax = 0; ax < aw; ++ax) {
    VexaBlockRecord& area = a[ay * aw + ax];
    const VexaBlockRecord* tl = &b[(2 * ay) * bw + 2 * ax];
    const VexaBlockRecord* four[4] = {tl, tl + 1, tl + bw, tl + bw + 1};
    uint32_t rate = 0, distortion = 0;
    for (const VexaBlockRecord* r : four) {
      rate += r->chosenRate;
      distortion += r->chosenDistortion;
    }
    const uint32_t n = std::min<uint32_t>(area.count, kVexaMaxCandidates - 1);
    area.types[n] = kVexaKeepFourBlocks;
    area.parameters[n] = 0;
    area.rates[n] = rate;
    area.distortions[n] = distortion;
    area.count = static_cast<uint8_t>(n + 1);
    VexaHullRecord(&area);
  }
}

// Sums the chosen rates of blocks in an odd last column or row, which no area covers: width 72 and
// height 40 give 9 by 5 blocks and 4 by 2 areas, so column 8 and row 4 are counted.
uint64_t VexaUnmergedRate(const VexaBlockRecord* b, uint32_t width, uint32_t height) {
  const uint32_t bw = width / 8, bh = height / 8;
  const uint32_t aw = bw / 2, ah = bh / 2;
  uint64_t unmerged = 0;
  for (uint32_t by = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx)
      if (bx >= 2 * aw || by >= 2 * ah) unmerged += b[by * bw + bx].chosenRate;
  return unmerged;
}

void VexaMergeFinish(const VexaMergePlanes& p, VexaBlockRecord* blocks, VexaBlockRecord* areas,
                     uint32_t budget, uint64_t unmerged) {
  PlaneShape shapes[4];
  const uint32_t planes = MergePlaneShapes(p, shapes);
  uint32_t areaCount = 0;
  for (uint32_t k = 0; k < planes; ++k)
    areaCount += (shapes[k].width / 16) * (shapes[k].height / 16);
  // Second allocation, over the areas, with what the unmerged blocks spend.
  const uint64_t w = unmerged >> 11;
  VexaAllocateBits(budget > w ? static_cast<uint32_t>(budget - w) : 0, areas, areaCount);

  // Second pass: mark the areas that became one half-resolution block.
  VexaBlockRecord* b = blocks;
  VexaBlockRecord* a = areas;
  for (uint32_t k = 0; k < planes; ++k) {
    const uint32_t bw = shapes[k].width / 8, bh = shapes[k].height / 8;
    const uint32_t aw = bw / 2, ah = bh / 2;
    for (uint32_t ay = 0; ay < ah; ++ay)
      for (uint32_t ax = 0; ax < aw; ++ax) {
        const VexaBlockRecord& area = a[ay * aw + ax];
        // Areas that kept their four blocks, or whose chosen type is 0, leave their blocks as they
        // are.
        if (area.chosenType == kVexaKeepFourBlocks || area.chosenType == 0) continue;
        VexaBlockRecord* tl = &b[(2 * ay) * bw + 2 * ax];
        // The top-left record takes the area's parameter, rate and distortion, the top-right holds
        // the area's chosen type, and the lower two get type 1, the lower-left with rate 0.
        tl->chosenType = 1;
        tl->chosenParameter = area.chosenParameter;
        tl->chosenRate = area.chosenRate;
        tl->chosenDistortion = area.chosenDistortion;
        tl[1].chosenType = area.chosenType;
        tl[bw].chosenType = 1;
        tl[bw].chosenRate = 0;
        tl[bw + 1].chosenType = 1;
      }
    // Both pointers advance to the next plane's records in the order MergePlaneShapes gives.
    b += size_t{bw} * bh;
    a += size_t{aw} * ah;
  }
}

// Runs the merge pieces in sequence: every area row of every plane, the uncovered rate, then
// VexaMergeFinish.
void VexaMergeScaled(const VexaMergePlanes& p, VexaBlockRecord* blocks, VexaBlockRecord* areas,
                     uint32_t budget) {
  PlaneShape shapes[4];
  const uint32_t planes = MergePlaneShapes(p, shapes);
  // First pass: the four blocks' combined choice joins each area's list.
  uint64_t unmerged = 0;
  VexaBlockRecord* b = blocks;
  VexaBlockRecord* a = areas;
  for (uint32_t k = 0; k < planes; ++k) {
    const uint32_t bw = shapes[k].width / 8, bh = shapes[k].height / 8;
    unmerged += VexaUnmergedRate(b, shapes[k].width, shapes[k].height);
    for (uint32_t ay = 0; ay < bh / 2; ++ay)
      VexaMergeAreaRow(b, a, shapes[k].width, shapes[k].height, ay);
    b += size_t{bw} * bh;
    a += size_t{bw / 2} * (bh / 2);
  }
  VexaMergeFinish(p, blocks, areas, budget, unmerged);
}
