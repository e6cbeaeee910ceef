// Library-wide settings: the worker count of the trial pools.
#include <atomic>

#include "encoder/make/compressor.h"
#include "platform/thread.h"

namespace {

// 1 until the first VexaMake or VexaMakeSetMaxCPUs asks for the processor count.
std::atomic<uint32_t> g_workers{1};
std::atomic<bool> g_asked{false};

void AskProcessorsOnce() {
  if (g_asked.exchange(true)) return;
  uint32_t n = plat::ProcessorCount();
  if (n > 32) n = 32;  // the pools take at most 32 workers
  if (n) g_workers.store(n);
}

}  // namespace

uint32_t VexaMakeWorkers() {
  AskProcessorsOnce();
  return g_workers.load();
}

VEXA_EXTERN_C uint32_t VEXA_CDECL VexaMakeSetMaxCPUs(uint32_t count) {
  AskProcessorsOnce();
  const uint32_t before = g_workers.load();
  if (count - 1u < 32u) g_workers.store(count);
  return before;
}
