// The system clocks the millisecond timer is built from.
#pragma once
#include <cstdint>

namespace plat {

// Frequency of the high-resolution counter in counts per second; 0 when the
// machine has none.
uint64_t PerfFrequency();
uint64_t PerfCounter();
// Milliseconds since the system started, wrapping at 2^32 (the tick count).
uint32_t TickCount();
// The multimedia time: milliseconds since the system started.
uint32_t MultimediaTime();
// Asks for a 1 ms scheduler resolution (counted; each Begin needs an End).
void TimerResolutionBegin();
void TimerResolutionEnd();

}  // namespace plat
