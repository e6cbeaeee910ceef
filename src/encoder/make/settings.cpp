// Library-wide settings: the worker count of the trial pools. It is checked
// here, at the export, and read by every pass of a running encode through
// VexaMakeWorkers when the pass starts.
#include <atomic>

#include "encoder/make/internal.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kMostWorkers = 32;  // the pools take at most 32 workers

// 1 until the first VexaMake or VexaMakeSetMaxCPUs asks for the processor count.
std::atomic<uint32_t> g_workers{1};

// Asks once; a caller that comes while another asks waits for its answer, so
// a count set at the same time is not overwritten by it.
void AskProcessorsOnce() {
  static const bool asked = [] {
    uint32_t n = plat::ProcessorCount();
    if (n > kMostWorkers) n = kMostWorkers;
    if (n) g_workers.store(n);
    return true;
  }();
  (void)asked;
}

}  // namespace

uint32_t VexaMakeWorkers() {
  AskProcessorsOnce();
  return g_workers.load();
}

VEXA_EXTERN_C uint32_t VEXA_CDECL VexaMakeSetMaxCPUs(uint32_t count) {
  AskProcessorsOnce();
  // An unsigned test: 0 and anything above the pools' limit leave it.
  if (count - 1u < kMostWorkers) return g_workers.exchange(count);
  return g_workers.load();
}
