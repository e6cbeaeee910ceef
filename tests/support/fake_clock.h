// A millisecond clock that tests move by hand, in place of the library's
// timer. Atomic: the service threads read it too.
#pragma once
#include <atomic>
#include <cstdint>

namespace vexatest {

// The clock's time in ms, and what each read of its counter adds to the time
// first (0: the clock stands still between the test's moves).
extern std::atomic<uint64_t> g_fakeMs;
extern std::atomic<uint64_t> g_fakeMsPerRead;

// Sets the clock to 0 ms, standing still, and makes it the library's timer
// (all four of its sources read it).
void InstallFakeClock();
// Gives the library its own timer back.
void RemoveFakeClock();

}  // namespace vexatest
