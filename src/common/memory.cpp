#include "common/memory.h"

#include "platform/heap.h"

namespace {

plat::Heap* g_heap;  // made on the first request, never destroyed

}  // namespace

VEXA_EXTERN_C void* VEXA_WINAPI utilmalloc(uint32_t size) {
#ifdef VEXA_ALLOC_ZERO_OK
  if (size == 0xFFFFFFFFu) return nullptr;
#else
  if (size == 0 || size == 0xFFFFFFFFu) return nullptr;
#endif
  // size + 64 must fit in 32 bits, as it does in the 32-bit library.
  if (size > 0xFFFFFFBFu) return nullptr;
  if (!g_heap) {
    g_heap = plat::HeapMake(256);
    if (!g_heap) {
      plat::NoteOutOfMemory();
      return nullptr;
    }
  }
  auto* raw = static_cast<uint8_t*>(plat::HeapAllocate(g_heap, static_cast<size_t>(size) + 64));
  if (!raw) {
    plat::NoteOutOfMemory();
    return nullptr;
  }
  unsigned k = 64 - static_cast<unsigned>(reinterpret_cast<uintptr_t>(raw) % 32);
  uint8_t* block = raw + k;
  block[-1] = static_cast<uint8_t>(k);
  block[-2] = 0;  // origin: the private heap
  return block;
}

VEXA_EXTERN_C void VEXA_WINAPI utilfree(void* block) {
  if (!block) return;
  auto* p = static_cast<uint8_t*>(block);
  plat::HeapRelease(g_heap, p - p[-1]);
}
