// The allocator of every deliverable: 32-byte aligned blocks from one private
// heap, and the grouped allocation planner that places many buffers of a
// handle in one block.
#pragma once
#include <cstdint>

#include "common/api.h"

// Returns a 32-byte aligned block of at least size bytes, or null. The decoder
// and utility builds refuse a size of 0; the encoder build refuses only
// 0xFFFFFFFF (it is compiled with VEXA_ALLOC_ZERO_OK). Not cleared.
VEXA_EXTERN_C void* VEXA_WINAPI utilmalloc(uint32_t size);
// Frees a block of utilmalloc; null is ignored.
VEXA_EXTERN_C void VEXA_WINAPI utilfree(void* block);

// Registers one part of the next grouped allocation: *slot receives its address.
void VexaGroupAllocAdd(void* slot, uint32_t size);
// Makes one block: a leading area of extra bytes, then every registered part,
// each 32-byte aligned. Fills the slots, empties the plan and returns the block
// (freed with one utilfree), or null. end, when given, receives the address
// just past the last part.
void* VexaGroupAllocCommit(uint32_t extra, void** end = nullptr);

// Length of the planner's arrays: 32 at start, doubled on each growth.
uint32_t VexaGroupAllocCapacity();
