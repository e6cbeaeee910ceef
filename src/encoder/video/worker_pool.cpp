/*
 * Runs one pass per call with no kept threads. A Pool on the caller's stack holds the count, the
 * counter and the callback, is shared through Work by the made threads and the caller, and lives
 * until every started thread is joined.
 */
#include "encoder/video/worker_pool.h"

#include <atomic>

#include "platform/thread.h"

namespace {

struct Pool {
  uint32_t items;
  std::atomic<uint32_t> next;  // the only shared write: taken by fetch-and-add
  VexaPoolItem item;
  void* task;
};

void Work(void* arg) {
  Pool* pool = static_cast<Pool*>(arg);
  for (;;) {
    const uint32_t i = pool->next.fetch_add(1, std::memory_order_relaxed);
    if (i >= pool->items) return;
    pool->item(pool->task, i);
  }
}

constexpr uint32_t kStackBytes = 256 * 1024;

}  // namespace

uint32_t VexaRunPool(uint32_t items, uint32_t workers, VexaPoolItem item, void* task) {
  Pool pool{items, {0}, item, task};
  if (workers < 1) workers = 1;
  if (workers > 32) workers = 32;
  // With zero items one worker remains: the caller, whose first number is already past the end.
  if (workers > items) workers = items ? items : 1;
  plat::Thread* threads[31];
  uint32_t started = 0;
  for (uint32_t i = 1; i < workers; ++i)
    if (plat::Thread* t = plat::ThreadCreate(Work, &pool, kStackBytes, false)) threads[started++] = t;
  Work(&pool);
  for (uint32_t i = 0; i < started; ++i) {
    plat::ThreadJoin(threads[i], plat::kWaitForever);
    plat::ThreadClose(threads[i]);
  }
  return started;
}
