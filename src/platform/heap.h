// A private heap of the library.
#pragma once
#include <cstddef>

namespace plat {

struct Heap;
Heap* HeapMake(size_t initialBytes);  // null on failure; grows without limit
void* HeapAllocate(Heap* heap, size_t bytes);
void HeapRelease(Heap* heap, void* block);

// A note, kept per thread, that an allocation failed for want of memory.
// Allocators set it; a caller that takes a failed step for "not this kind"
// (a reader's probe) looks at it to tell the two apart.
void NoteOutOfMemory();
bool OutOfMemoryNoted();
void ClearOutOfMemoryNote();

}  // namespace plat
