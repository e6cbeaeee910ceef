// The trial passes' thread pool: every item runs exactly once per pass, with
// threads made for the pass or kept from pass to pass, whatever the worker
// count, and a pass that finds its kept threads busy makes its own.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "encoder/video/search/worker_pool.h"

namespace {

struct Counts {
  std::vector<std::atomic<uint32_t>> runs;
  explicit Counts(uint32_t n) : runs(n) {}
};

void CountItem(void* task, uint32_t i) {
  static_cast<Counts*>(task)->runs[i].fetch_add(1, std::memory_order_relaxed);
}

void ExpectEachOnce(const Counts& c, const char* what, uint32_t workers) {
  uint32_t wrong = 0;
  for (const auto& r : c.runs) wrong += r.load() != 1;
  EXPECT_EQ(wrong, 0u) << what << ", " << workers << " workers, " << c.runs.size() << " items";
}

TEST(WorkerPool, EveryItemOncePerPass) {
  VexaWorkerPool* kept = VexaWorkerPoolCreate();
  ASSERT_NE(kept, nullptr);
  const struct {
    uint32_t items, workers, threads;  // threads beside the caller
  } cases[] = {{0, 4, 0},  {1, 8, 0},  {5, 1, 0},   {5, 0, 0},    {5, 8, 4},
               {64, 2, 1}, {64, 8, 7}, {1000, 32, 31}, {1000, 40, 31}, {1000, 3, 2}};
  for (int round = 0; round < 3; ++round)  // the kept threads serve later passes too
    for (const auto& c : cases) {
      Counts own(c.items), reused(c.items);
      EXPECT_EQ(VexaRunPool(c.items, c.workers, CountItem, &own), c.threads);
      ExpectEachOnce(own, "own threads", c.workers);
      EXPECT_EQ(VexaRunPool(c.items, c.workers, CountItem, &reused, kept), c.threads);
      ExpectEachOnce(reused, "kept threads", c.workers);
    }
  VexaWorkerPoolClose(kept);
  VexaWorkerPoolClose(nullptr);
}

struct Nested {
  VexaWorkerPool* pool;
  std::vector<Counts>* inner;
};

void NestedItem(void* task, uint32_t i) {
  auto* n = static_cast<Nested*>(task);
  VexaRunPool(50, 4, CountItem, &(*n->inner)[i], n->pool);
}

TEST(WorkerPool, BusyKeptThreadsLeaveThePassItsOwn) {
  VexaWorkerPool* kept = VexaWorkerPoolCreate();
  ASSERT_NE(kept, nullptr);
  std::vector<Counts> inner;
  for (int i = 0; i < 6; ++i) inner.emplace_back(50);
  Nested n{kept, &inner};
  VexaRunPool(6, 3, NestedItem, &n, kept);
  for (const Counts& c : inner) ExpectEachOnce(c, "nested pass", 4);
  VexaWorkerPoolClose(kept);
}

}  // namespace
