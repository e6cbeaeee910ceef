// HuffEncoder: statistics, tree building with the sorted-list tie rule, code
// assignment, the tree stream, and symbol coding.
#include "utility/huffman/huff_encoder.h"

#include <cstring>

#include "common/memory.h"
#include "utility/huffman/huff_tree_build.h"

using namespace vexa::huff;

namespace {

constexpr uint32_t kWorkEntries = 65552;
// A tree reader addresses a right child less than 2^17 words after its node,
// so the left subtree of a node on the right spine holds at most this many
// internal nodes (never reached with at most 65,536 leaves).
constexpr uint32_t kMaxLeftInternal = 65534;

// The process-wide working arrays of HuffStartEncode: children of the
// internal nodes and the internal-node count of each node's subtree. Made by
// the outermost call that finds them missing; the sub-encoders' calls reuse
// them. Not reentrant: one thread at a time.
using Work = TreeNodes;
Work* gWork = nullptr;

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
    // Each used symbol counts its low and its high byte once.
    for (uint32_t s = 0; s < n; ++s)
      if (e->codes[s]) {
        ++e->low->codes[s & 255];
        ++e->high->codes[s >> 8];
      }
  }
  PutBits(e, 1, 1);  // presence
  if (wordMode) {    // the sub-trees first: they share the working arrays
    e->low->hasStatistics = e->high->hasStatistics = 1;
    if (StartEncode(e->low, w) < 0 || StartEncode(e->high, w) < 0) return -1;
  }
  uint32_t root = BuildTree(e->codes, n, w);
  std::memset(e->codes, 0, n * sizeof(uint32_t));
  if (root == kNoRoot) return -1;  // no memory (statistics always count a symbol)
  if (root < kNodeBase) {          // a single symbol
    e->lengths[root] = 0;
    if (wordMode)
      for (uint32_t v : e->escapes) PutBits(e, v, 16);
    PutBits(e, 0, 1);
    WriteLeaf(e, root);
    PutBits(e, 0, 1);
    e->bytesCoded = e->bitsCoded = 0;
    return 20;
  }
  if (!AssignCodes(e, root, w)) {
    e->codeTooLong = 1;
    return -1;
  }
  if (wordMode)
    for (uint32_t v : e->escapes) PutBits(e, v, 16);
  PutBits(e, 1, 1);
  for (uint32_t id = root; id >= kNodeBase; id = w.right[id - kNodeBase]) {
    uint32_t l = w.left[id - kNodeBase];
    if (l >= kNodeBase && w.internal[l - kNodeBase] > kMaxLeftInternal) return -1;
  }
  uint32_t k = root - kNodeBase;
  uint32_t count = 8 + WritePreorder(e, w.left[k], w) + WritePreorder(e, w.right[k], w);
  PutBits(e, 0, 1);
  e->bytesCoded = e->bitsCoded = 0;
  return static_cast<int32_t>(16 + count);
}

}  // namespace

VEXA_EXTERN_C HuffEncoder* VEXA_WINAPI HuffOpen(uint32_t eightBit) {
  return OpenOne(eightBit != 0);
}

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
