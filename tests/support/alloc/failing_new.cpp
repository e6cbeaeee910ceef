// The replaced operator new of failing_new.h. Blocks come from malloc and go
// back to free in every form of new and delete.
#include "failing_new.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// g_armed turns counting on, g_failed records that the chosen allocation failed, and g_countdown
// is how many allocations still succeed first.
std::atomic<bool> g_armed{false}, g_failed{false};
std::atomic<uint64_t> g_countdown{0};

// While armed, each call takes one from the countdown. The call that finds it already at 0 fails,
// records the failure and disarms, so each FailAllocation makes at most one allocation fail.
bool ShouldFail() {
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  if (g_countdown.fetch_sub(1) != 0) return false;
  g_failed = true;
  g_armed = false;
  return true;
}

// A zero-byte request gets one byte so a real block comes back. aligned_alloc needs a size that is
// a multiple of the alignment, so 10 bytes at 64 become 64.
void* Allocate(std::size_t size, std::size_t align) {
  if (ShouldFail()) return nullptr;
  if (size == 0) size = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void* AllocateOrThrow(std::size_t size, std::size_t align) {
  void* p = Allocate(size, align);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace vexatest {

// The countdown is set before arming, so no allocation counts against the previous number.
void FailAllocation(uint64_t at) {
  g_failed = false;
  g_countdown = at;
  g_armed = true;
}

// exchange reads and clears the flag in one step, leaving it ready for the next run.
bool StopFailing() {
  g_armed = false;
  return g_failed.exchange(false);
}

bool AllocationFailsNow() {
  return ShouldFail();
}

}  // namespace vexatest

// Alignment 0 sends the plain forms to malloc.
void* operator new(std::size_t n) {
  return AllocateOrThrow(n, 0);
}
void* operator new[](std::size_t n) {
  return AllocateOrThrow(n, 0);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, std::size_t(a));
}
// Every delete form calls free, which also releases blocks from aligned_alloc.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
