// A pass of independent items spread over threads: (workers - 1) threads made
// for the pass plus the calling thread take item numbers from one atomic
// counter until none is left; the pass returns when every started thread has
// ended. Items write only their own results, so the outcome does not depend
// on the worker count.
#pragma once
#include <cstdint>

using VexaPoolItem = void (*)(void* task, uint32_t item);

// Runs item(task, i) for i = 0 .. items - 1 on workers threads (1 to 32, the
// caller included; with 1 no thread is made). A thread that cannot be started
// is absent; the others still run every item. Returns the threads started.
uint32_t VexaRunPool(uint32_t items, uint32_t workers, VexaPoolItem item, void* task);
