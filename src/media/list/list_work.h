// The work one exported call may spend walking lists: every entry that a
// list opens (to count it or to read it) takes one open from a budget that
// the outermost call starts, so no list, however its lines repeat, nest or
// name the same files over again, keeps a call busy for minutes.
#pragma once
#include <cstdint>

namespace vexa::media {

// Entry opens one exported call may make through lists, nesting included.
constexpr uint32_t kListOpenBudget = 100000;

// Held by each export that walks lists; the outermost one starts the budget.
class ListWorkScope {
 public:
  ListWorkScope();
  ~ListWorkScope();
  ListWorkScope(const ListWorkScope&) = delete;
  ListWorkScope& operator=(const ListWorkScope&) = delete;
};

// Takes one entry open from the budget; false once it is spent.
bool ListTakeOpen();

// Sets the budget of the calls to come and returns the one before (tests).
uint32_t ListSetOpenBudget(uint32_t opens);

// a x b + c, held at limit (which must be at least c).
uint64_t ListSaturatingAdd(uint64_t c, uint64_t a, uint64_t b, uint64_t limit);

}  // namespace vexa::media
