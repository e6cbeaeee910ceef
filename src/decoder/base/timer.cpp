#include "decoder/base/timer.h"

#include "platform/clock.h"

namespace {

const VexaTimerSource kSystemSource = {plat::PerfFrequency, plat::PerfCounter, plat::TickCount,
                                       plat::MultimediaTime};

// Process state: only the first call initialises it, and that first call
// must not be made from two threads at once. Later calls come from the
// caller's thread and the sound service thread alike: the words they update
// are read and written atomically (a lost update only repeats a correction).
struct TimerState {
  const VexaTimerSource* source = &kSystemSource;
  bool firstCall = true;
  uint64_t frequency = 0;
  uint64_t start = 0;
  uint32_t lastReturned = 0;
  uint32_t lastTick = 0;
  int32_t correction = 0;
};
TimerState g_timer;

}  // namespace

void VexaTimerSetSource(const VexaTimerSource* source) {
  g_timer = TimerState{};
  g_timer.source = source ? source : &kSystemSource;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELTimerRead() {
  TimerState& s = g_timer;
  if (__atomic_load_n(&s.firstCall, __ATOMIC_ACQUIRE)) {
    s.frequency = s.source->frequency();
    if (s.frequency == 0) {
      __atomic_store_n(&s.firstCall, false, __ATOMIC_RELEASE);
      return s.source->multimediaTime();
    }
    s.start = s.source->counter();
    s.lastReturned = 0;
    s.lastTick = s.source->tickCount();
    __atomic_store_n(&s.firstCall, false, __ATOMIC_RELEASE);
    return 0;
  }
  if (s.frequency == 0) return s.source->multimediaTime();
  uint64_t counter = s.source->counter();
  uint32_t tick = s.source->tickCount();
  // (counter - start) x 1000 / frequency without overflowing 64 bits.
  uint64_t elapsed = counter - s.start;
  uint64_t ms = elapsed / s.frequency * 1000 + elapsed % s.frequency * 1000 / s.frequency;
  const int32_t correction = __atomic_load_n(&s.correction, __ATOMIC_RELAXED);
  const uint32_t lastTick = __atomic_load_n(&s.lastTick, __ATOMIC_RELAXED);
  const uint32_t lastReturned = __atomic_load_n(&s.lastReturned, __ATOMIC_RELAXED);
  uint32_t t = static_cast<uint32_t>(ms) + static_cast<uint32_t>(correction);
  int32_t d = static_cast<int32_t>((tick - lastTick) - (t - lastReturned));
  if (d > 200 || d < -200) {
    __atomic_store_n(&s.correction, correction + d, __ATOMIC_RELAXED);  // the tick count wins
    t += static_cast<uint32_t>(d);
  }
  if (t - lastReturned > 0xC0000000u) return lastReturned;  // went backwards
  __atomic_store_n(&s.lastTick, tick, __ATOMIC_RELAXED);
  __atomic_store_n(&s.lastReturned, t, __ATOMIC_RELAXED);
  return t;
}
