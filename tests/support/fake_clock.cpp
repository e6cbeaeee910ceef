/*
 * Replaces the library's timer with one driven by g_fakeMs: its frequency is 1000 counts a second,
 * so counts are milliseconds, and both millisecond sources read the same value.
 */
#include "fake_clock.h"

#include "common/timer.h"

namespace vexatest {

std::atomic<uint64_t> g_fakeMs{0};
std::atomic<uint64_t> g_fakeMsPerRead{0};

namespace {

uint64_t Frequency() {
  return 1000;
}
uint64_t Counter() {
  // Each counter read steps the clock by g_fakeMsPerRead first; the millisecond reads never move
  // it.
  return g_fakeMs += g_fakeMsPerRead.load();
}
uint32_t Milliseconds() {
  return static_cast<uint32_t>(g_fakeMs.load());
}
const VexaTimerSource kFakeClock = {Frequency, Counter, Milliseconds, Milliseconds};

}  // namespace

void InstallFakeClock() {
  g_fakeMs = 0;
  g_fakeMsPerRead = 0;
  VexaTimerSetSource(&kFakeClock);
}

void RemoveFakeClock() {
  VexaTimerSetSource(nullptr);
}

}  // namespace vexatest
