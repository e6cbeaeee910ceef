#include "utility/huffman/huff_tree_build.h"

#include <cstring>

#include "common/memory.h"

namespace vexa::huff {

namespace {

bool gPlain = false;

void NoteNode(TreeNodes& w, uint32_t k, uint32_t left, uint32_t right) {
  w.left[k] = left;
  w.right[k] = right;
  w.internal[k] = 1 + (left >= kNodeBase ? w.internal[left - kNodeBase] : 0) +
                  (right >= kNodeBase ? w.internal[right - kNodeBase] : 0);
}

// ---- The plain list ----

struct Entry {
  uint32_t count;
  uint32_t id;
};

// A new entry goes after every entry whose count is not smaller; when all
// entries from there to the end share one count, the entry there moves to the
// end and the new one takes its place, else they all shift one place on.
void Insert(Entry* list, uint32_t& size, Entry e) {
  uint32_t lo = 0, hi = size;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (list[mid].count >= e.count)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == size) {
    list[size++] = e;
  } else if (list[lo].count == list[size - 1].count) {
    list[size++] = list[lo];
    list[lo] = e;
  } else {
    std::memmove(list + lo + 1, list + lo, (size - lo) * sizeof(Entry));
    list[lo] = e;
    ++size;
  }
}

// ---- Runs of equal counts ----
//
// The list is a sequence of runs, one per count, in descending count order.
// An insert of count c always lands at the end of c's run; the rotation of the
// tie rule happens exactly when the entries below c form one run, which is then
// the last run (the smallest count) and c is at most the second smallest count:
// its first entry moves to its end. Entries leave only from the end of the
// last run. So the runs need: lookup by count (a hash table), the smallest and
// second smallest count (a min-heap of runs), and per run a doubly linked list.
class RunList {
 public:
  explicit RunList(uint32_t maxEntries) {
    hashSize_ = 16;
    while (hashSize_ < 2 * maxEntries) hashSize_ <<= 1;
    // Entries: id, next, prev. Runs: count, head, tail, heap position.
    // Heap of runs. Hash: key, run (kEmpty / kGone marks).
    size_t words = 3ull * maxEntries + 4ull * maxEntries + maxEntries + 2ull * hashSize_;
    block_ = static_cast<uint32_t*>(utilmalloc(static_cast<uint32_t>(words * 4)));
    if (!block_) return;
    uint32_t* p = block_;
    id_ = p, p += maxEntries;
    next_ = p, p += maxEntries;
    prev_ = p, p += maxEntries;
    runCount_ = p, p += maxEntries;
    head_ = p, p += maxEntries;
    tail_ = p, p += maxEntries;
    heapPos_ = p, p += maxEntries;
    heap_ = p, p += maxEntries;
    hashKey_ = p, p += hashSize_;
    hashRun_ = p;
    for (uint32_t i = 0; i < hashSize_; ++i) hashRun_[i] = kEmpty;
  }
  ~RunList() { utilfree(block_); }
  bool ok() const { return block_ != nullptr; }
  uint32_t size() const { return size_; }

  void Insert(uint32_t count, uint32_t id) {
    if (heapSize_ > 0) {
      uint32_t smallest = heap_[0];
      uint32_t second = heapSize_ > 1 ? SecondSmallest() : kNone;
      if (runCount_[smallest] < count && (second == kNone || runCount_[second] >= count))
        Rotate(smallest);
    }
    uint32_t run = FindOrMakeRun(count);
    uint32_t slot = slots_++;
    id_[slot] = id;
    next_[slot] = kNone;
    prev_[slot] = tail_[run];
    if (tail_[run] != kNone)
      next_[tail_[run]] = slot;
    else
      head_[run] = slot;
    tail_[run] = slot;
    ++size_;
  }

  // Takes the last entry: its id and count.
  uint32_t PopLast(uint32_t* count) {
    uint32_t run = heap_[0];
    uint32_t slot = tail_[run];
    *count = runCount_[run];
    tail_[run] = prev_[slot];
    if (tail_[run] != kNone)
      next_[tail_[run]] = kNone;
    else
      DropSmallestRun();
    --size_;
    return id_[slot];
  }

  uint32_t First() const {  // the only entry left
    return id_[head_[heap_[0]]];
  }

 private:
  static constexpr uint32_t kNone = ~0u;
  static constexpr uint32_t kEmpty = ~0u;
  static constexpr uint32_t kGone = ~0u - 1;

  uint32_t SecondSmallest() const {
    uint32_t a = heap_[1];
    if (heapSize_ > 2 && runCount_[heap_[2]] < runCount_[a]) a = heap_[2];
    return a;
  }

  void Rotate(uint32_t run) {  // the first entry moves to the end
    uint32_t first = head_[run];
    if (first == tail_[run]) return;
    head_[run] = next_[first];
    prev_[head_[run]] = kNone;
    next_[tail_[run]] = first;
    prev_[first] = tail_[run];
    next_[first] = kNone;
    tail_[run] = first;
  }

  uint32_t Hash(uint32_t key) const { return (key * 2654435761u) & (hashSize_ - 1); }

  uint32_t FindOrMakeRun(uint32_t count) {
    uint32_t h = Hash(count), reuse = kNone;
    for (;; h = (h + 1) & (hashSize_ - 1)) {
      if (hashRun_[h] == kEmpty) break;
      if (hashRun_[h] == kGone) {
        if (reuse == kNone) reuse = h;
        continue;
      }
      if (hashKey_[h] == count) return hashRun_[h];
    }
    if (reuse != kNone) h = reuse;
    uint32_t run = runs_++;
    runCount_[run] = count;
    head_[run] = tail_[run] = kNone;
    hashKey_[h] = count;
    hashRun_[h] = run;
    // Into the heap.
    uint32_t i = heapSize_++;
    heap_[i] = run;
    heapPos_[run] = i;
    SiftUp(i);
    return run;
  }

  void DropSmallestRun() {
    uint32_t run = heap_[0];
    uint32_t h = Hash(runCount_[run]);
    while (!(hashRun_[h] == run && hashKey_[h] == runCount_[run])) h = (h + 1) & (hashSize_ - 1);
    hashRun_[h] = kGone;
    heap_[0] = heap_[--heapSize_];
    heapPos_[heap_[0]] = 0;
    if (heapSize_) SiftDown(0);
  }

  void Swap(uint32_t i, uint32_t j) {
    uint32_t t = heap_[i];
    heap_[i] = heap_[j];
    heap_[j] = t;
    heapPos_[heap_[i]] = i;
    heapPos_[heap_[j]] = j;
  }
  void SiftUp(uint32_t i) {
    while (i > 0) {
      uint32_t parent = (i - 1) / 2;
      if (runCount_[heap_[parent]] <= runCount_[heap_[i]]) break;
      Swap(i, parent);
      i = parent;
    }
  }
  void SiftDown(uint32_t i) {
    for (;;) {
      uint32_t l = 2 * i + 1, r = l + 1, m = i;
      if (l < heapSize_ && runCount_[heap_[l]] < runCount_[heap_[m]]) m = l;
      if (r < heapSize_ && runCount_[heap_[r]] < runCount_[heap_[m]]) m = r;
      if (m == i) return;
      Swap(i, m);
      i = m;
    }
  }

  uint32_t* block_ = nullptr;
  uint32_t hashSize_ = 0;
  uint32_t *id_, *next_, *prev_, *runCount_, *head_, *tail_, *heapPos_, *heap_, *hashKey_,
      *hashRun_;
  uint32_t size_ = 0, slots_ = 0, runs_ = 0, heapSize_ = 0;
};

}  // namespace

uint32_t BuildTreePlain(const uint32_t* counts, uint32_t symbols, TreeNodes& w) {
  auto* list = static_cast<Entry*>(utilmalloc((symbols + 16) * sizeof(Entry)));
  if (!list) return kNoRoot;
  uint32_t size = 0;
  for (uint32_t s = 0; s < symbols; ++s)
    if (counts[s]) Insert(list, size, {counts[s], s});
  uint32_t nodes = 0;
  while (size > 1) {
    Entry a = list[size - 2], b = list[size - 1];
    size -= 2;
    NoteNode(w, nodes, a.id, b.id);
    Insert(list, size, {a.count + b.count, kNodeBase + nodes});
    ++nodes;
  }
  uint32_t root = size ? list[0].id : kNoRoot;
  utilfree(list);
  return root;
}

uint32_t BuildTreeFast(const uint32_t* counts, uint32_t symbols, TreeNodes& w) {
  RunList list(2 * symbols + 16);
  if (!list.ok()) return kNoRoot;
  for (uint32_t s = 0; s < symbols; ++s)
    if (counts[s]) list.Insert(counts[s], s);
  if (list.size() == 0) return kNoRoot;
  uint32_t nodes = 0;
  while (list.size() > 1) {
    uint32_t countB, countA;
    uint32_t b = list.PopLast(&countB);
    uint32_t a = list.PopLast(&countA);
    NoteNode(w, nodes, a, b);
    list.Insert(countA + countB, kNodeBase + nodes);
    ++nodes;
  }
  return list.First();
}

uint32_t BuildTree(const uint32_t* counts, uint32_t symbols, TreeNodes& nodes) {
  return gPlain ? BuildTreePlain(counts, symbols, nodes) : BuildTreeFast(counts, symbols, nodes);
}

void UsePlainTreeBuild(bool plain) {
  gPlain = plain;
}

}  // namespace vexa::huff
