// Allocation failures on demand: a test program that links failing_new.cpp
// (kept out of the support library: only the programs that list it get it)
// has its operator new replaced by one that throws std::bad_alloc at the
// chosen allocation, so every place a call can run out of memory is reached.
#pragma once
#include <cstdint>

namespace vexatest {

// From now on, the allocation numbered `at` (0 is the next one) fails.
void FailAllocation(uint64_t at);
// No allocation fails any more; true when one failed since FailAllocation.
bool StopFailing();
// Counts one allocation: true when it is the one to fail (for allocators
// other than new that take part in the numbering, as failing_heap.cpp).
bool AllocationFailsNow();

// Runs call with the allocation numbered 0, 1, 2, ... failing, one at a time,
// until a run reaches none; answer(result, failed) sees each run's result.
// Returns the runs made.
template <typename Call, typename Answer>
uint64_t FailEachAllocation(Call call, Answer answer, uint64_t most = 100000) {
  uint64_t at = 0;
  for (; at < most; ++at) {
    FailAllocation(at);
    const auto result = call();
    const bool failed = StopFailing();
    answer(result, failed);
    if (!failed) break;
  }
  return at + 1;
}

}  // namespace vexatest
