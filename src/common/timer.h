// QELTimerRead: milliseconds from the high-resolution counter, corrected
// against the tick count when the two disagree by more than 200 ms.
#pragma once
#include <cstdint>

#include "common/api.h"

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELTimerRead();

// The clocks the timer reads. Tests replace them with fakes; null restores the
// system's. Replacing the source starts the timer afresh (the next read is a
// first call).
struct VexaTimerSource {
  uint64_t (*frequency)();  // 0: no high-resolution counter
  uint64_t (*counter)();
  uint32_t (*tickCount)();
  uint32_t (*multimediaTime)();
};
void VexaTimerSetSource(const VexaTimerSource* source);
