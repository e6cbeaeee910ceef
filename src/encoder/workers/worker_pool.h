// A pass of independent items spread over threads: (workers - 1) threads plus
// the calling thread take item numbers from one atomic counter until none is
// left; the pass returns when every thread has finished its items. Items
// write only their own results, so the outcome does not depend on the worker
// count.
#pragma once
#include <cstdint>

using VexaPoolItem = void (*)(void* task, uint32_t item);

// Threads kept from pass to pass by their owner (the compressor keeps one for
// its life): a pass on it wakes parked threads instead of making new ones. It
// makes a thread when a pass first needs it; one pass runs on it at a time.
struct VexaWorkerPool;
VexaWorkerPool* VexaWorkerPoolCreate();          // null when out of memory
void VexaWorkerPoolClose(VexaWorkerPool* pool);  // ends and joins its threads

// Runs item(task, i) for i = 0 .. items - 1 on workers threads (1 to 32, the
// caller included; with 1 no thread is used). Without a pool, or when the pool
// is running another pass, the pass makes its threads and joins them at its
// end. A thread that cannot be started is absent; the others still run every
// item. Returns the threads that worked beside the caller.
uint32_t VexaRunPool(uint32_t items, uint32_t workers, VexaPoolItem item, void* task,
                     VexaWorkerPool* pool = nullptr);

// One stage of a staged pass: item(task, 0 .. items - 1), none of them begun
// before every stage of the mask after (bit s: stage s, an earlier one) has
// finished all its items. A stage with no items passes its own mask on: the
// stages after it wait for what it waits for, whatever the item counts.
struct VexaPoolStage {
  uint32_t items;
  VexaPoolItem item;
  void* task;
  uint32_t after;
};
inline constexpr uint32_t kVexaMaxPoolStages = 32;

// Runs the stages (at most kVexaMaxPoolStages) as one pass: their items are
// taken in stage order from one counter, a chunk of a stage's items at a time
// (about sixteen chunks a thread), so the threads move on to later
// stages while the last items of earlier ones finish, and a thread whose next
// item must wait for unfinished stages sleeps until they are done. With one
// worker every item runs on the caller, stage after stage. announce(context,
// s), when given, runs on the calling thread once for every stage s in order:
// before the caller's first item of stage s or of a later one, and at the end
// for the stages still unannounced. Threads as VexaRunPool; returns the
// threads that worked beside the caller.
uint32_t VexaRunStages(const VexaPoolStage* stages, uint32_t count, uint32_t workers,
                       VexaWorkerPool* pool,
                       void (*announce)(void* context, uint32_t stage) = nullptr,
                       void* context = nullptr);
