// A private heap of the library.
#pragma once
#include <cstddef>

namespace plat {

struct Heap;
Heap* HeapMake(size_t initialBytes);  // null on failure; grows without limit
void* HeapAllocate(Heap* heap, size_t bytes);
void HeapRelease(Heap* heap, void* block);

}  // namespace plat
