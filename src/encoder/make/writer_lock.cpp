// The lock of the frame writers against a checkpoint that may run on another
// thread: two counter bytes in the compressor, changed atomically.
//
// A writer raises the writers' count and goes ahead when no checkpoint holds
// the checkpoint count; otherwise it takes its count back down, waits 1 ms and
// tries again (so a waiting writer never keeps a checkpoint from starting).
// A checkpoint takes the checkpoint count from 0 to 1 (one checkpoint at a
// time) and then waits for the writers' count to reach 0, giving up after the
// time it was given. A checkpoint does not start while a writer waits, so a
// caller that flushes without pause cannot starve the frame writers.
#include <atomic>

#include "common/timer.h"
#include "encoder/make/internal.h"
#include "platform/thread.h"

namespace {

std::atomic_ref<uint8_t> Count(uint8_t& byte) {
  return std::atomic_ref<uint8_t>(byte);
}

}  // namespace

void VexaMakeWritersLock(VexaCompressor* c) {
  bool waiting = false;
  for (;;) {
    Count(c->writers).fetch_add(1);
    if (Count(c->checkpoints).load() == 0) break;
    Count(c->writers).fetch_sub(1);
    if (!waiting) Count(c->waitingWriters).fetch_add(1);
    waiting = true;
    plat::SleepMs(1);
  }
  if (waiting) Count(c->waitingWriters).fetch_sub(1);
}

void VexaMakeWritersUnlock(VexaCompressor* c) {
  Count(c->writers).fetch_sub(1);
}

bool VexaMakeCheckpointLock(VexaCompressor* c, uint32_t waitMs) {
  const uint32_t deadline = QELTimerRead() + waitMs;
  auto late = [&] { return static_cast<int32_t>(QELTimerRead() - deadline) > 0; };
  for (;;) {
    uint8_t idle = 0;
    if (Count(c->waitingWriters).load() == 0 &&
        Count(c->checkpoints).compare_exchange_strong(idle, 1))
      break;
    if (late()) return false;
    plat::SleepMs(1);
  }
  while (Count(c->writers).load() != 0) {
    if (late()) {
      Count(c->checkpoints).store(0);
      return false;
    }
    plat::SleepMs(1);
  }
  return true;
}

void VexaMakeCheckpointUnlock(VexaCompressor* c) {
  Count(c->checkpoints).store(0);
}
