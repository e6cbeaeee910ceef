// The per-call budget of list entry opens.
#include "media/list/list_work.h"

namespace vexa::media {
namespace {

// The inputs run on one thread at a time; each thread keeps its own count.
thread_local uint32_t t_depth = 0;
thread_local uint32_t t_opensLeft = 0;
uint32_t g_budget = kListOpenBudget;

}  // namespace

ListWorkScope::ListWorkScope() {
  if (t_depth++ == 0) t_opensLeft = g_budget;
}

ListWorkScope::~ListWorkScope() {
  --t_depth;
}

bool ListTakeOpen() {
  // Outside any scope (an internal caller) the walk is not bounded here.
  if (t_depth == 0) return true;
  if (t_opensLeft == 0) return false;
  --t_opensLeft;
  return true;
}

uint32_t ListSetOpenBudget(uint32_t opens) {
  const uint32_t before = g_budget;
  g_budget = opens;
  return before;
}

uint64_t ListSaturatingAdd(uint64_t c, uint64_t a, uint64_t b, uint64_t limit) {
  if (a != 0 && b > (limit - c) / a) return limit;
  return c + a * b;
}

}  // namespace vexa::media
