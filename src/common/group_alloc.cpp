#include <cstring>

#include "common/memory.h"

namespace {

// The grouped-allocation plan. Not locked: one thread registers and commits.
struct VexaAllocPlan {
  uint64_t total;      // bytes registered so far (padded sizes)
  uint32_t count;      // parts registered so far
  void** slots[32];    // the first 32 parts' slots live here...
  uint32_t sizes[32];  // ...and their padded sizes
  void*** slotArray;   // the arrays in use: the static ones or a grown block
  uint32_t* sizeArray;
  uint32_t capacity;
  bool failed;  // a registration was refused; the next commit fails
};

VexaAllocPlan g_plan = {0, 0, {}, {}, g_plan.slots, g_plan.sizes, 32, false};

bool Grow() {
  uint32_t capacity = g_plan.capacity * 2;
  uint64_t bytes = static_cast<uint64_t>(capacity) * (sizeof(void**) + sizeof(uint32_t));
  if (bytes > 0xFFFFFF00u) return false;
  auto* block = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(bytes)));
  if (!block) return false;
  auto** slots = reinterpret_cast<void***>(block);
  auto* sizes = reinterpret_cast<uint32_t*>(block + capacity * sizeof(void**));
  std::memcpy(slots, g_plan.slotArray, g_plan.count * sizeof(void**));
  std::memcpy(sizes, g_plan.sizeArray, g_plan.count * sizeof(uint32_t));
  if (g_plan.slotArray != g_plan.slots) utilfree(g_plan.slotArray);
  g_plan.slotArray = slots;
  g_plan.sizeArray = sizes;
  g_plan.capacity = capacity;
  return true;
}

void EmptyPlan() {
  g_plan.total = 0;
  g_plan.count = 0;
  g_plan.failed = false;
}

}  // namespace

void VexaGroupAllocAdd(void* slot, uint32_t size) {
  if (g_plan.failed) return;
  if (g_plan.count == g_plan.capacity && !Grow()) {
    g_plan.failed = true;
    return;
  }
  uint64_t s = (static_cast<uint64_t>(size) + 31) & ~uint64_t{31};
  // Spread consecutive parts over different offsets of a 1 KB window.
  uint64_t t = g_plan.total / 32;
  s += 32 * ((t - s / 32 + 1) & 31);
  if (s > 0xFFFFFFFFu || g_plan.total + s > 0xFFFFFFFFu) {
    g_plan.failed = true;
    return;
  }
  g_plan.slotArray[g_plan.count] = static_cast<void**>(slot);
  g_plan.sizeArray[g_plan.count] = static_cast<uint32_t>(s);
  g_plan.total += s;
  g_plan.count++;
}

void* VexaGroupAllocCommit(uint32_t extra, void** end) {
  uint64_t e = (static_cast<uint64_t>(extra) + 31) & ~uint64_t{31};
  uint64_t bytes = g_plan.total + e;
  bool failed = g_plan.failed || bytes > 0xFFFFFFBFu;
  auto* block = failed ? nullptr : static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(bytes)));
  g_plan.total = 0;
  if (!block) {
    EmptyPlan();
    return nullptr;
  }
  uint8_t* p = block + e;
  for (uint32_t i = 0; i < g_plan.count; ++i) {
    *g_plan.slotArray[i] = p;
    p += g_plan.sizeArray[i];
  }
  if (end) *end = p;
  EmptyPlan();
  return block;
}

uint32_t VexaGroupAllocCapacity() {
  return g_plan.capacity;
}
