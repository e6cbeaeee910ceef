/*
 * Runs passes of numbered items on the caller plus up to 31 threads, either parked in a
 * VexaWorkerPool or made for the one pass. Each pass is a Pass on the caller's stack whose atomic
 * counter hands out item numbers. Parked threads are woken through their own events, and the last
 * to finish sets finished, which the caller waits on. Only one pass at a time holds the pool;
 * another falls back to new threads.
 */
#include "encoder/video/search/worker_pool.h"

#include <atomic>
#include <new>

#include "platform/sync.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kMaxThreads = 31;  // beside the caller
constexpr uint32_t kStackBytes = 256 * 1024;

struct Pass {
  uint32_t items;
  std::atomic<uint32_t> next;  // the only shared write: taken by fetch-and-add
  VexaPoolItem item;
  void* task;
};

void RunItems(Pass* pass) {
  for (;;) {
    // Relaxed order suffices here, because each number reaches exactly one thread. Results reach
    // the caller through the join or through the remaining and finished handshake.
    const uint32_t i = pass->next.fetch_add(1, std::memory_order_relaxed);
    if (i >= pass->items) return;
    pass->item(pass->task, i);
  }
}

void WorkOnce(void* arg) { RunItems(static_cast<Pass*>(arg)); }

uint32_t ThreadsFor(uint32_t items, uint32_t workers) {
  if (workers < 1) workers = 1;
  if (workers > kMaxThreads + 1) workers = kMaxThreads + 1;
  // For example, items 5 and workers 8 give 5 workers and 4 threads. Items 0 gives 0 threads, so
  // the caller runs the empty pass alone.
  if (workers > items) workers = items ? items : 1;
  return workers - 1;
}

// Threads made for this pass alone.
uint32_t RunWithNewThreads(Pass* pass, uint32_t threads) {
  plat::Thread* made[kMaxThreads];
  uint32_t started = 0;
  for (uint32_t i = 0; i < threads; ++i)
    if (plat::Thread* t = plat::ThreadCreate(WorkOnce, pass, kStackBytes, false)) made[started++] = t;
  RunItems(pass);
  for (uint32_t i = 0; i < started; ++i) {
    plat::ThreadJoin(made[i], plat::kWaitForever);
    plat::ThreadClose(made[i]);
  }
  return started;
}

struct Parked;

}  // namespace

struct VexaWorkerPool {
  std::atomic<bool> busy{false};
  bool quit = false;
  Pass* pass = nullptr;
  std::atomic<uint32_t> remaining{0};  // threads of the pass still working
  plat::AutoEvent finished;            // set by the last of them
  Parked* threads[kMaxThreads] = {};
  uint32_t count = 0;
};

namespace {

struct Parked {
  VexaWorkerPool* owner;
  plat::Thread* thread;
  plat::AutoEvent go;  // a pass (or the end) is waiting
};

void ParkedMain(void* arg) {
  Parked* self = static_cast<Parked*>(arg);
  VexaWorkerPool* pool = self->owner;
  for (;;) {
    self->go.Wait(plat::kWaitForever);
    if (pool->quit) return;
    RunItems(pool->pass);
    if (pool->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) pool->finished.Set();
  }
}

// Makes parked threads until the pool has wanted of them (or one fails).
void Grow(VexaWorkerPool* pool, uint32_t wanted) {
  while (pool->count < wanted) {
    Parked* p = new (std::nothrow) Parked{pool, nullptr, {}};
    if (!p) return;
    p->thread = plat::ThreadCreate(ParkedMain, p, kStackBytes, false);
    if (!p->thread) {
      delete p;
      return;
    }
    pool->threads[pool->count++] = p;
  }
}

}  // namespace

VexaWorkerPool* VexaWorkerPoolCreate() { return new (std::nothrow) VexaWorkerPool; }

void VexaWorkerPoolClose(VexaWorkerPool* pool) {
  if (!pool) return;
  pool->quit = true;
  for (uint32_t i = 0; i < pool->count; ++i) pool->threads[i]->go.Set();
  for (uint32_t i = 0; i < pool->count; ++i) {
    plat::ThreadJoin(pool->threads[i]->thread, plat::kWaitForever);
    plat::ThreadClose(pool->threads[i]->thread);
    delete pool->threads[i];
  }
  delete pool;
}

uint32_t VexaRunPool(uint32_t items, uint32_t workers, VexaPoolItem item, void* task,
                     VexaWorkerPool* pool) {
  Pass pass{items, {0}, item, task};
  const uint32_t threads = ThreadsFor(items, workers);
  if (threads == 0) {
    RunItems(&pass);
    return 0;
  }
  // exchange claims the pool, so a pass arriving while another holds it, including one started
  // from inside an item, gets its own threads.
  if (!pool || pool->busy.exchange(true, std::memory_order_acquire))
    return RunWithNewThreads(&pass, threads);
  Grow(pool, threads);
  // Grow may stop short, so only the threads that exist are woken and counted; any extra pool
  // threads stay parked.
  const uint32_t used = pool->count < threads ? pool->count : threads;
  pool->pass = &pass;
  pool->remaining.store(used, std::memory_order_relaxed);
  for (uint32_t i = 0; i < used; ++i) pool->threads[i]->go.Set();
  RunItems(&pass);
  // pass lives on this stack, so the wait must come first: each woken thread has left RunItems
  // before the last of them sets finished.
  if (used) pool->finished.Wait(plat::kWaitForever);
  pool->pass = nullptr;
  pool->busy.store(false, std::memory_order_release);
  return used;
}
