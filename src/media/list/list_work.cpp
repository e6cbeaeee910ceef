// The per-call memory and budgets of the list walks.
#include "media/list/list_work.h"

#include <cstring>
#include <unordered_map>

namespace vexa::media {
namespace {

struct Slot {
  bool opened = false;
  uint8_t tagSize = 0;
  uint8_t size = 0;  // 0: nothing remembered
  unsigned char bytes[kListMemoryBytes];
};

struct Work {
  uint32_t opensLeft;
  uint32_t recallsLeft;
  std::unordered_map<std::string, Slot> names;
};

// The inputs run on one thread at a time; each thread keeps its own call.
thread_local uint32_t t_depth = 0;
thread_local Work* t_work = nullptr;
thread_local uint64_t t_entryOpens = 0;
uint32_t g_openBudget = kListOpenBudget;
uint32_t g_recallBudget = kListRecallBudget;

// The call's state, made on first need (most calls walk no list).
Work* Current() {
  if (t_depth == 0) return nullptr;
  if (!t_work) t_work = new Work{g_openBudget, g_recallBudget, {}};
  return t_work;
}

#ifdef _WIN32
constexpr bool kWindowsNames = true;
#else
constexpr bool kWindowsNames = false;
#endif

bool Separator(char c) {
  return c == '/' || (kWindowsNames && c == '\\');
}

}  // namespace

ListWorkScope::ListWorkScope() {
  ++t_depth;
}

ListWorkScope::~ListWorkScope() {
  if (--t_depth == 0) {
    delete t_work;
    t_work = nullptr;
  }
}

std::string ListCanonicalName(const char* name) {
  const char sep = kWindowsNames ? '\\' : '/';
  std::string out;
  const char* p = name;
  // The root the parts hang from: a drive ("C:"), a leading separator (two
  // for a network name on Windows), or nothing for a relative name.
  if (kWindowsNames && p[0] && p[1] == ':') {
    out.append(p, 2);
    p += 2;
  }
  if (Separator(*p)) {
    out += sep;
    if (kWindowsNames && Separator(p[1])) out += sep;
  }
  const size_t root = out.size();
  size_t kept = 0;  // parts after the root that a ".." may take back
  while (*p) {
    while (Separator(*p)) ++p;
    const char* start = p;
    while (*p && !Separator(*p)) ++p;
    const size_t n = static_cast<size_t>(p - start);
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    if (kWindowsNames && n == 2 && start[0] == '.' && start[1] == '.') {
      if (kept > 0) {
        const size_t cut = out.find_last_of(sep);
        out.resize(cut != std::string::npos && cut >= root ? cut : root);
        --kept;
        continue;
      }
      if (root > 0) continue;  // ".." at the root stays at the root
    } else {
      ++kept;
    }
    if (out.size() > root) out += sep;
    out.append(start, n);
  }
  return out;
}

bool ListTakeOpen(const char* name) {
  ++t_entryOpens;
  Work* w = Current();
  if (!w) return true;  // outside any scope (an internal caller): not bounded here
  Slot& s = w->names[ListCanonicalName(name)];
  if (!s.opened) {
    s.opened = true;
    return true;
  }
  if (w->opensLeft == 0) return false;
  --w->opensLeft;
  return true;
}

bool ListTakeFailedOpen() {
  Work* w = Current();
  if (!w) return true;
  if (w->opensLeft == 0) return false;
  --w->opensLeft;
  return true;
}

ListRecallResult ListRecall(const char* name, const void* tag, size_t tagSize, void* value,
                            size_t size) {
  if (t_depth == 0 || !t_work) return ListRecallResult::kMiss;
  const auto it = t_work->names.find(ListCanonicalName(name));
  if (it == t_work->names.end()) return ListRecallResult::kMiss;
  const Slot& s = it->second;
  if (s.size == 0 || s.tagSize != tagSize || s.size != size ||
      std::memcmp(s.bytes, tag, tagSize) != 0)
    return ListRecallResult::kMiss;
  if (t_work->recallsLeft == 0) return ListRecallResult::kSpent;
  --t_work->recallsLeft;
  std::memcpy(value, s.bytes + tagSize, size);
  return ListRecallResult::kHit;
}

void ListRemember(const char* name, const void* tag, size_t tagSize, const void* value,
                  size_t size) {
  Work* w = Current();
  if (!w || size == 0 || tagSize + size > kListMemoryBytes) return;
  Slot& s = w->names[ListCanonicalName(name)];
  s.tagSize = static_cast<uint8_t>(tagSize);
  s.size = static_cast<uint8_t>(size);
  std::memcpy(s.bytes, tag, tagSize);
  std::memcpy(s.bytes + tagSize, value, size);
}

uint64_t ListEntryOpens() {
  return t_entryOpens;
}

uint32_t ListSetOpenBudget(uint32_t opens) {
  const uint32_t before = g_openBudget;
  g_openBudget = opens;
  return before;
}

uint32_t ListSetRecallBudget(uint32_t recalls) {
  const uint32_t before = g_recallBudget;
  g_recallBudget = recalls;
  return before;
}

uint64_t ListSaturatingAdd(uint64_t c, uint64_t a, uint64_t b, uint64_t limit) {
  if (a != 0 && b > (limit - c) / a) return limit;
  return c + a * b;
}

uint64_t ListMulDiv(uint64_t a, uint64_t b, uint64_t d, uint64_t limit) {
  if (d == 0) return limit;
  // The 128-bit product hi:lo from 32-bit halves.
  const uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const uint64_t p0 = aLo * bLo, p1 = aLo * bHi, p2 = aHi * bLo, p3 = aHi * bHi;
  const uint64_t mid = (p0 >> 32) + (p1 & 0xFFFFFFFFu) + (p2 & 0xFFFFFFFFu);
  uint64_t lo = (p0 & 0xFFFFFFFFu) | mid << 32;
  uint64_t hi = p3 + (p1 >> 32) + (p2 >> 32) + (mid >> 32);
  if (hi == 0) {
    const uint64_t q = lo / d;
    return q < limit ? q : limit;
  }
  if (hi >= d) return limit;  // a quotient of 2^64 or more
  // Long division a bit at a time; the remainder hi stays below d.
  uint64_t q = 0;
  for (int i = 0; i < 64; ++i) {
    const bool carry = (hi >> 63) != 0;
    hi = hi << 1 | lo >> 63;
    lo <<= 1;
    q <<= 1;
    if (carry || hi >= d) {
      hi -= d;
      q |= 1;
    }
  }
  return q < limit ? q : limit;
}

}  // namespace vexa::media
