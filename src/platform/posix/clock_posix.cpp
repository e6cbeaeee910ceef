/*
 * Nanosecond monotonic counters and a millisecond boot-time tick for POSIX; the counter's
 * frequency is fixed at 10^9, and timer-resolution requests do nothing.
 */
#include <time.h>

#include "platform/clock.h"

namespace plat {

uint64_t PerfFrequency() {
  return 1000000000ull;
}

uint64_t PerfCounter() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint32_t TickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  // Cut to 32 bits, the tick wraps about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint32_t MultimediaTime() {
  return TickCount();
}

void TimerResolutionBegin() {}
void TimerResolutionEnd() {}

}  // namespace plat
