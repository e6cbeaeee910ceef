/*
 * A Heap is the system heap handle itself, cast both ways; a maximum of 0 lets the heap grow, and
 * null from HeapMake or HeapAllocate means failure.
 */
#include <windows.h>

#include "platform/heap.h"

namespace plat {

Heap* HeapMake(size_t initialBytes) {
  return reinterpret_cast<Heap*>(HeapCreate(0, initialBytes, 0));
}

void* HeapAllocate(Heap* heap, size_t bytes) {
  return HeapAlloc(reinterpret_cast<HANDLE>(heap), 0, bytes);
}

void HeapRelease(Heap* heap, void* block) {
  HeapFree(reinterpret_cast<HANDLE>(heap), 0, block);
}

}  // namespace plat
