// The library's private heap with allocation failures on demand: linked into
// a test program before the platform library, these take the place of the
// platform's heap calls, and each block counts in the same numbering as the
// replaced operator new of failing_new.cpp.
#include <cstdlib>

#include "failing_new.h"
#include "platform/heap.h"

namespace plat {

struct Heap {};
static Heap g_testHeap;

Heap* HeapMake(size_t) {
  return &g_testHeap;
}
void* HeapAllocate(Heap*, size_t bytes) {
  if (vexatest::AllocationFailsNow()) return nullptr;
  return std::malloc(bytes);
}
void HeapRelease(Heap*, void* block) {
  std::free(block);
}

}  // namespace plat
