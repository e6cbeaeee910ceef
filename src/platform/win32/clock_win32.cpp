/*
 * Windows clocks: the performance counter and its frequency (0 when unavailable), 32-bit
 * millisecond ticks, and 1 ms timer resolution.
 */
#include <windows.h>
#include <mmsystem.h>

#include "platform/clock.h"

namespace plat {

uint64_t PerfFrequency() {
  LARGE_INTEGER f;
  if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) return 0;
  return static_cast<uint64_t>(f.QuadPart);
}

uint64_t PerfCounter() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<uint64_t>(c.QuadPart);
}

uint32_t TickCount() {
  return GetTickCount();
}
uint32_t MultimediaTime() {
  return timeGetTime();
}
void TimerResolutionBegin() {
  // Each Begin must be matched by an End with the same period.
  timeBeginPeriod(1);
}
void TimerResolutionEnd() {
  timeEndPeriod(1);
}

}  // namespace plat
