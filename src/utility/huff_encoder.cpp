// HuffEncoder: statistics, tree building with the sorted-list tie rule, code
// assignment, the tree stream, and symbol coding.
#include "utility/huff_encoder.h"

#include <cstring>

#include "decoder/memory.h"

using namespace vexa::huff;

namespace {

// Internal nodes are told apart from symbols by adding this.
constexpr uint32_t kNodeBase = 65536;
constexpr uint32_t kWorkEntries = 65552;
// A tree reader addresses a right child less than 2^17 words after its node,
// so the left subtree of a node on the right spine holds at most this many
// internal nodes (never reached with at most 65,536 leaves).
constexpr uint32_t kMaxLeftInternal = 65534;

// The process-wide working arrays of HuffStartEncode: children of the
// internal nodes and the internal-node count of each node's subtree. Made by
// the outermost call that finds them missing; the sub-encoders' calls reuse
// them. Not reentrant: one thread at a time.
struct Work {
  uint32_t* left;
  uint32_t* right;
  uint32_t* internal;
};
Work* gWork = nullptr;

struct Entry {
  uint32_t count;
  uint32_t id;
};

// The sorted list: descending counts. A new entry goes after every entry whose
// count is not smaller; when all entries from there to the end share one
// count, the entry there moves to the end and the new one takes its place,
// else they all shift one place on.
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

void PutBits(HuffEncoder* e, uint32_t value, uint32_t n) {
  if (n > 0 && n <= 32) QELFilePutBits(e->output, value, n);
}

// A leaf value: 8 bits, or its low and high byte through the sub-encoders.
void WriteLeaf(HuffEncoder* e, uint32_t symbol) {
  if (!e->low) {
    PutBits(e, symbol, 8);
    return;
  }
  uint32_t lo = symbol & 255, hi = symbol >> 8;
  PutBits(e, e->low->codes[lo], e->low->lengths[lo]);
  PutBits(e, e->high->codes[hi], e->high->lengths[hi]);
}

// Pre-order of a node's subtree: an internal node is bit 1 and its children
// (left first), a leaf bit 0 and its value. Returns 8 per internal node.
uint32_t WritePreorder(HuffEncoder* e, uint32_t id, const Work& w) {
  if (id < kNodeBase) {
    PutBits(e, 0, 1);
    WriteLeaf(e, id);
    return 0;
  }
  PutBits(e, 1, 1);
  uint32_t k = id - kNodeBase;
  return 8 + WritePreorder(e, w.left[k], w) + WritePreorder(e, w.right[k], w);
}

// Code of every leaf: its path from the root (0 left, 1 right), the root's
// branch in bit 0. False when a path is longer than 30 bits.
bool AssignCodes(HuffEncoder* e, uint32_t root, const Work& w) {
  struct Item {
    uint32_t id, depth, code;
  };
  Item stack[64];
  int top = 0;
  stack[top++] = {root, 0, 0};
  while (top) {
    Item it = stack[--top];
    if (it.id < kNodeBase) {
      e->lengths[it.id] = static_cast<uint8_t>(it.depth);
      e->codes[it.id] = it.code;
      continue;
    }
    if (it.depth >= kMaxCodeBits) return false;  // children would be deeper than 30
    uint32_t k = it.id - kNodeBase;
    stack[top++] = {w.right[k], it.depth + 1, it.code | (1u << it.depth)};
    stack[top++] = {w.left[k], it.depth + 1, it.code};
  }
  return true;
}

void ClearStatistics(HuffEncoder* e) {
  std::memset(e->codes, 0, SymbolCount(e) * sizeof(uint32_t));
  e->recent[0] = e->recent[1] = e->recent[2] = 0;
  e->escapes[0] = e->escapes[1] = e->escapes[2] = 0;
  e->hasStatistics = 0;
}

HuffEncoder* OpenOne(bool eightBit) {
  auto* e = static_cast<HuffEncoder*>(utilmalloc(sizeof(HuffEncoder)));
  if (!e) return nullptr;
  std::memset(e, 0, sizeof *e);
  if (!eightBit) {
    e->low = OpenOne(true);
    e->high = e->low ? OpenOne(true) : nullptr;
    if (!e->high) {
      HuffClose(e);
      return nullptr;
    }
  }
  uint32_t n = SymbolCount(e);
  auto* tables = static_cast<uint8_t*>(utilmalloc(n * 5));  // lengths, then codes
  if (!tables) {
    HuffClose(e);
    return nullptr;
  }
  e->lengths = tables;
  e->codes = reinterpret_cast<uint32_t*>(tables + n);
  std::memset(e->lengths, 0, n);
  ClearStatistics(e);
  return e;
}

int32_t StartEncode(HuffEncoder* e, Work& w) {
  const uint32_t n = SymbolCount(e);
  const bool wordMode = e->low != nullptr;
  e->codeTooLong = 0;

  // 16-bit mode: the escapes are the three lowest values never counted; an
  // escape repeated often enough gets its repeats as its count (and a code).
  uint32_t escapeValues[3] = {0, 0, 0};
  if (wordMode) {
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i, ++v) {
      while (v < n && e->codes[v] != 0) ++v;
      if (v >= n) return -1;  // fewer than three unused values
      escapeValues[i] = v;
    }
  }
  auto* list = static_cast<Entry*>(utilmalloc((n + 16) * sizeof(Entry)));
  if (!list) return -1;

  PutBits(e, 1, 1);  // presence
  std::memset(e->lengths, 0, n);
  if (wordMode) {
    ClearStatistics(e->low);
    ClearStatistics(e->high);
    for (int i = 0; i < 3; ++i) {
      uint32_t v = escapeValues[i];
      if (e->escapes[i] > kEscapeMinRepeats)
        e->codes[v] = e->escapes[i];
      else
        e->lengths[v] = kNoCode;
      e->escapes[i] = v;
    }
  }
  uint32_t size = 0;
  for (uint32_t s = 0; s < n; ++s) {
    uint32_t count = e->codes[s];
    if (!count) continue;
    if (wordMode) {
      ++e->low->codes[s & 255];
      ++e->high->codes[s >> 8];
    }
    Insert(list, size, {count, s});
  }
  std::memset(e->codes, 0, n * sizeof(uint32_t));
  int32_t result = -1;
  if (wordMode) {
    e->low->hasStatistics = e->high->hasStatistics = 1;
    if (StartEncode(e->low, w) < 0 || StartEncode(e->high, w) < 0) goto done;
  }
  if (size == 0) goto done;  // cannot happen: statistics always count a symbol
  if (size == 1) {
    uint32_t s = list[0].id;
    e->lengths[s] = 0;
    if (wordMode)
      for (uint32_t v : e->escapes) PutBits(e, v, 16);
    PutBits(e, 0, 1);
    WriteLeaf(e, s);
    PutBits(e, 0, 1);
    result = 20;
  } else {
    uint32_t nodes = 0;
    while (size > 1) {
      Entry a = list[size - 2], b = list[size - 1];
      size -= 2;
      w.left[nodes] = a.id;
      w.right[nodes] = b.id;
      w.internal[nodes] = 1 + (a.id >= kNodeBase ? w.internal[a.id - kNodeBase] : 0) +
                          (b.id >= kNodeBase ? w.internal[b.id - kNodeBase] : 0);
      Insert(list, size, {a.count + b.count, kNodeBase + nodes});
      ++nodes;
    }
    uint32_t root = list[0].id;
    if (!AssignCodes(e, root, w)) {
      e->codeTooLong = 1;
      goto done;
    }
    if (wordMode)
      for (uint32_t v : e->escapes) PutBits(e, v, 16);
    PutBits(e, 1, 1);
    for (uint32_t id = root; id >= kNodeBase; id = w.right[id - kNodeBase]) {
      uint32_t l = w.left[id - kNodeBase];
      if (l >= kNodeBase && w.internal[l - kNodeBase] > kMaxLeftInternal) goto done;
    }
    uint32_t k = root - kNodeBase;
    uint32_t count = 8 + WritePreorder(e, w.left[k], w) + WritePreorder(e, w.right[k], w);
    PutBits(e, 0, 1);
    result = static_cast<int32_t>(16 + count);
  }
  e->bytesCoded = e->bitsCoded = 0;
done:
  utilfree(list);
  return result;
}

}  // namespace

VEXA_EXTERN_C HuffEncoder* VEXA_WINAPI HuffOpen(uint32_t eightBit) { return OpenOne(eightBit != 0); }

VEXA_EXTERN_C void VEXA_WINAPI HuffSetOutput(HuffEncoder* e, QELFile* output) {
  if (!e) return;
  e->output = output;
  if (e->low) e->low->output = output;
  if (e->high) e->high->output = output;
}

VEXA_EXTERN_C void VEXA_WINAPI HuffClose(HuffEncoder* e) {
  if (!e) return;
  HuffClose(e->low);
  HuffClose(e->high);
  utilfree(e->lengths);
  utilfree(e);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI HuffInitStats(HuffEncoder* e) {
  if (e) ClearStatistics(e);
  return 0;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI HuffInitLasts(HuffEncoder* e) {
  if (e) e->recent[0] = e->recent[1] = e->recent[2] = 0;
  return 0;
}

VEXA_EXTERN_C void VEXA_WINAPI HuffAddStat(HuffEncoder* e, uint32_t symbol) {
  if (!e || symbol >= SymbolCount(e)) return;  // outside the table: not counted
  e->hasStatistics = 1;
  if (!e->low) {
    ++e->codes[symbol];
    return;
  }
  for (int i = 0; i < 3; ++i) {
    if (symbol != e->recent[i]) continue;
    // A repeat: counted for escape i; the value itself needs a code too, and
    // moves to the front of the recent values. (The coding pass and the
    // reader shift instead; the difference only changes escape counts, never
    // what a stream decodes to.)
    ++e->escapes[i];
    if (e->codes[symbol] == 0) e->codes[symbol] = 1;
    if (i == 1) {
      e->recent[1] = e->recent[0];
      e->recent[0] = symbol;
    } else if (i == 2) {
      e->recent[2] = e->recent[1];
      e->recent[1] = e->recent[0];
      e->recent[0] = symbol;
    }
    return;
  }
  e->recent[2] = e->recent[1];
  e->recent[1] = e->recent[0];
  e->recent[0] = symbol;
  ++e->codes[symbol];
}

VEXA_EXTERN_C int32_t VEXA_WINAPI HuffStartEncode(HuffEncoder* e) {
  if (!e) return -1;
  e->recent[0] = e->recent[1] = e->recent[2] = 0;
  if (!e->hasStatistics) {
    PutBits(e, 0, 1);
    return 12;
  }
  bool outermost = gWork == nullptr;
  Work local{};
  if (outermost) {
    auto* block = static_cast<uint32_t*>(utilmalloc(3 * kWorkEntries * sizeof(uint32_t)));
    if (!block) return -1;
    local = {block, block + kWorkEntries, block + 2 * kWorkEntries};
    gWork = &local;
  }
  int32_t result = StartEncode(e, *gWork);
  if (outermost) {
    utilfree(local.left);
    gWork = nullptr;
  }
  return result;
}

VEXA_EXTERN_C void VEXA_WINAPI HuffEncode(HuffEncoder* e, uint32_t symbol) {
  if (!e || symbol >= SymbolCount(e)) return;
  uint32_t code = e->codes[symbol], length = e->lengths[symbol];
  if (e->low) {
    for (int i = 0; i < 3; ++i) {
      uint32_t esc = e->escapes[i];
      if (symbol == e->recent[i] && esc < 65536 && e->lengths[esc] < length) {
        code = e->codes[esc];
        length = e->lengths[esc];
        break;
      }
    }
    if (symbol != e->recent[0]) {
      e->recent[2] = e->recent[1];
      e->recent[1] = e->recent[0];
      e->recent[0] = symbol;
    }
    e->bytesCoded += 2;
  } else {
    e->bytesCoded += 1;
  }
  if (length > kMaxCodeBits) return;  // an escape value never counted: no code
  e->bitsCoded += length;
  PutBits(e, code, length);
}
