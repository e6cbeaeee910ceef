#include "common/timer.h"

#include <atomic>

#include "platform/clock.h"

namespace {

const VexaTimerSource kSystemSource = {plat::PerfFrequency, plat::PerfCounter, plat::TickCount,
                                       plat::MultimediaTime};

// Process state, unguarded by design: the first call initialises it and must
// not be made from two threads at once; after it, readers on any thread may
// interleave (at worst one returns the last value again). Every word is an
// atomic with relaxed order, so concurrent reads are defined behaviour.
struct TimerState {
  std::atomic<const VexaTimerSource*> source{&kSystemSource};
  std::atomic<bool> firstCall{true};
  std::atomic<uint64_t> frequency{0};
  std::atomic<uint64_t> start{0};
  std::atomic<uint32_t> lastReturned{0};
  std::atomic<uint32_t> lastTick{0};
  std::atomic<int32_t> correction{0};
};
TimerState g_timer;

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

void VexaTimerSetSource(const VexaTimerSource* source) {
  TimerState& s = g_timer;
  s.source.store(source ? source : &kSystemSource, kRelaxed);
  s.frequency.store(0, kRelaxed);
  s.start.store(0, kRelaxed);
  s.lastReturned.store(0, kRelaxed);
  s.lastTick.store(0, kRelaxed);
  s.correction.store(0, kRelaxed);
  s.firstCall.store(true, std::memory_order_release);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELTimerRead() {
  TimerState& s = g_timer;
  const VexaTimerSource* source = s.source.load(kRelaxed);
  if (s.firstCall.load(std::memory_order_acquire)) {
    const uint64_t frequency = source->frequency();
    s.frequency.store(frequency, kRelaxed);
    if (frequency == 0) {
      s.firstCall.store(false, std::memory_order_release);
      return source->multimediaTime();
    }
    s.start.store(source->counter(), kRelaxed);
    s.lastReturned.store(0, kRelaxed);
    s.lastTick.store(source->tickCount(), kRelaxed);
    s.firstCall.store(false, std::memory_order_release);
    return 0;
  }
  const uint64_t frequency = s.frequency.load(kRelaxed);
  if (frequency == 0) return source->multimediaTime();
  const uint64_t counter = source->counter();
  const uint32_t tick = source->tickCount();
  const uint32_t lastReturned = s.lastReturned.load(kRelaxed);
  // (counter - start) x 1000 / frequency without overflowing 64 bits.
  const uint64_t elapsed = counter - s.start.load(kRelaxed);
  const uint64_t ms = elapsed / frequency * 1000 + elapsed % frequency * 1000 / frequency;
  uint32_t t = static_cast<uint32_t>(ms) + static_cast<uint32_t>(s.correction.load(kRelaxed));
  const int32_t d = static_cast<int32_t>((tick - s.lastTick.load(kRelaxed)) - (t - lastReturned));
  if (d > 200 || d < -200) {
    s.correction.fetch_add(d, kRelaxed);  // the tick count wins
    t += static_cast<uint32_t>(d);
  }
  if (t - lastReturned > 0xC0000000u) return lastReturned;  // went backwards
  s.lastTick.store(tick, kRelaxed);
  s.lastReturned.store(t, kRelaxed);
  return t;
}
