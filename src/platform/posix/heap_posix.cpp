#include <cstdlib>

#include "platform/heap.h"

namespace plat {

// The C heap stands for the private heap; one token marks that it exists.
struct Heap {};
static Heap g_heap;

Heap* HeapMake(size_t) {
  return &g_heap;
}
void* HeapAllocate(Heap*, size_t bytes) {
  return std::malloc(bytes);
}
void HeapRelease(Heap*, void* block) {
  std::free(block);
}

}  // namespace plat
