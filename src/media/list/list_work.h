// The work one exported call may spend walking lists. A list is counted by
// opening its entries; what an entry adds to the count is remembered for the
// rest of the call under its name (spelled one way, see ListCanonicalName),
// so a line that names it again, in this list or in any list below or above,
// is counted from memory instead of opening it again. Lists of lists that
// name the same lists over and over cost one open per list.
//
// Two budgets, started by the outermost call, bound what is left: opens that
// give the call nothing new (a name this call has opened before, or an entry
// that does not open) and counts from memory. A numbered sequence of files
// never opened before is as long as its files and takes from neither.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vexa::media {

// Opens of names already opened in the call, and opens that fail.
constexpr uint32_t kListOpenBudget = 1000;
// Entries counted from memory.
constexpr uint32_t kListRecallBudget = 1u << 20;
// The most a remembered value (its tag and its bytes) may hold.
constexpr size_t kListMemoryBytes = 96;

// Held by each export that walks lists; the outermost one starts the budgets
// and the memory, and ends them.
class ListWorkScope {
 public:
  ListWorkScope();
  ~ListWorkScope();
  ListWorkScope(const ListWorkScope&) = delete;
  ListWorkScope& operator=(const ListWorkScope&) = delete;
};

// The one spelling of a name that the memory keys on: '\' and '/' alike
// (Windows), repeated separators and "." parts dropped, and on Windows ".."
// parts taken back lexically, as the system itself resolves them (elsewhere
// ".." may cross a link, so it stays).
std::string ListCanonicalName(const char* name);

// Before an entry is opened: notes its name as opened in this call. False
// when the name was opened before and the budget of such opens is spent.
bool ListTakeOpen(const char* name);
// After an entry failed to open: false when the budget of such opens is spent.
bool ListTakeFailedOpen();

enum class ListRecallResult { kMiss, kHit, kSpent };
// What the call remembers of the entry name under tag (the caller's own
// bytes: its kind of count and what the count depends on), copied into value
// (size bytes). kSpent: remembered, but the budget of counts from memory is
// spent. Outside any scope: always kMiss.
ListRecallResult ListRecall(const char* name, const void* tag, size_t tagSize, void* value,
                            size_t size);
// Remembers value under the entry name and tag for the rest of the call
// (tagSize + size at most kListMemoryBytes; one value a name).
void ListRemember(const char* name, const void* tag, size_t tagSize, const void* value,
                  size_t size);

// Entries opened through lists so far, in every call of this thread (tests).
uint64_t ListEntryOpens();

// Sets the budgets of the calls to come and returns the ones before (tests).
uint32_t ListSetOpenBudget(uint32_t opens);
uint32_t ListSetRecallBudget(uint32_t recalls);

// a x b + c, held at limit (which must be at least c).
uint64_t ListSaturatingAdd(uint64_t c, uint64_t a, uint64_t b, uint64_t limit);
// a x b / d (d above 0) without overflow in between, held at limit.
uint64_t ListMulDiv(uint64_t a, uint64_t b, uint64_t d, uint64_t limit);

}  // namespace vexa::media
