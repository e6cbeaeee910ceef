// The trial passes' thread pool: every item runs exactly once per pass, with
// threads made for the pass or kept from pass to pass, whatever the worker
// count, and a pass that finds its kept threads busy makes its own. A staged
// pass begins no item before the stages it waits for are done, and announces
// its stages in order on the calling thread.
#include "encoder/workers/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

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
  } cases[] = {{0, 4, 0},  {1, 8, 0},  {5, 1, 0},      {5, 0, 0},      {5, 8, 4},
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

// Stage s's items check that every stage they depend on, directly or through
// other stages, has finished all its items; some items take longer, so that
// threads catch up with unfinished stages and sleep.
struct Staged {
  std::vector<VexaPoolStage> stages;
  std::vector<uint32_t> depends;  // by stage: the stages it follows, directly or not
  std::vector<Counts> counts;
  std::vector<std::atomic<uint32_t>> finished;
  std::atomic<uint32_t> early{0};
  std::vector<uint32_t> announced;
  std::thread::id caller;
  std::atomic<uint32_t> callerItemsBeforeAnnounce{0};
  explicit Staged(uint32_t n) : finished(n) {}
};

struct StageTask {
  Staged* all;
  uint32_t stage;
};

void StagedItem(void* task, uint32_t i) {
  const StageTask* t = static_cast<const StageTask*>(task);
  Staged& a = *t->all;
  for (uint32_t s = 0; s < t->stage; ++s)
    if ((a.depends[t->stage] >> s & 1) &&
        a.finished[s].load(std::memory_order_acquire) != a.stages[s].items)
      a.early.fetch_add(1);
  if (std::this_thread::get_id() == a.caller && a.announced.size() <= t->stage)
    a.callerItemsBeforeAnnounce.fetch_add(1);
  if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  a.counts[t->stage].runs[i].fetch_add(1, std::memory_order_relaxed);
  a.finished[t->stage].fetch_add(1, std::memory_order_acq_rel);
}

void Announce(void* context, uint32_t stage) {
  auto* a = static_cast<Staged*>(context);
  EXPECT_EQ(std::this_thread::get_id(), a->caller);
  a->announced.push_back(stage);
}

struct PlanStage {
  uint32_t items, after;
};

// Runs the plan as one staged pass for 1, 2, 8 and 32 workers, on threads of
// its own and on kept ones.
void ExpectStagesInOrder(const PlanStage* plan, uint32_t n, VexaWorkerPool* kept) {
  for (uint32_t workers : {1u, 2u, 8u, 32u})
    for (VexaWorkerPool* pool : {static_cast<VexaWorkerPool*>(nullptr), kept}) {
      Staged a(n);
      a.caller = std::this_thread::get_id();
      std::vector<StageTask> tasks(n);
      for (uint32_t s = 0; s < n; ++s) {
        a.counts.emplace_back(plan[s].items);
        tasks[s] = {&a, s};
        uint32_t depends = plan[s].after;
        for (uint32_t t = 0; t < s; ++t)
          if (plan[s].after >> t & 1) depends |= a.depends[t];
        a.depends.push_back(depends);
      }
      for (uint32_t s = 0; s < n; ++s)
        a.stages.push_back({plan[s].items, StagedItem, &tasks[s], plan[s].after});
      VexaRunStages(a.stages.data(), n, workers, pool, Announce, &a);
      for (uint32_t s = 0; s < n; ++s) ExpectEachOnce(a.counts[s], "staged", workers);
      EXPECT_EQ(a.early.load(), 0u) << workers << " workers";
      EXPECT_EQ(a.callerItemsBeforeAnnounce.load(), 0u) << workers << " workers";
      std::vector<uint32_t> order(n);
      for (uint32_t s = 0; s < n; ++s) order[s] = s;
      EXPECT_EQ(a.announced, order) << workers << " workers";
    }
}

TEST(WorkerPool, StagesWaitForTheStagesTheyFollow) {
  VexaWorkerPool* kept = VexaWorkerPoolCreate();
  ASSERT_NE(kept, nullptr);
  // items and the stages waited for, as in a frame: independent stages, a
  // one-item stage after many, an empty stage, one after all, and stages of
  // many items (taken in chunks, the last one short) after a small one.
  const PlanStage plan[] = {
      {3, 0},    {40, 0},        {25, 0},           {60, 0b110},     {1, 0b1000},
      {0, 0},    {30, 0b1},      {1, 0b1010000},    {4, 0b10000000}, {4801, 0b1000},
      {1, 0b10}, {997, 1u << 9}, {2, 1u << 11 | 1}, {1200, 1u << 12}};
  ExpectStagesInOrder(plan, sizeof plan / sizeof plan[0], kept);
  VexaWorkerPoolClose(kept);
}

// A stage with nothing to do passes on what it waits for: the stage after it
// waits for those too, as in a frame whose plane has no 16x16 row to merge.
TEST(WorkerPool, AnEmptyStageDoesNotEndTheWait) {
  VexaWorkerPool* kept = VexaWorkerPoolCreate();
  ASSERT_NE(kept, nullptr);
  const PlanStage emptyInTheMiddle[] = {{40, 0},       {0, 0b1},       {30, 0b10},
                                        {0, 0b100},    {0, 0b1000},    {25, 0b10000},
                                        {0, 0b100001}, {1, 0b1000000}, {12, 0b10000000}};
  const PlanStage emptyAtTheStart[] = {{0, 0}, {35, 0b1}, {0, 0b10}, {0, 0b1}, {20, 0b1100}};
  ExpectStagesInOrder(emptyInTheMiddle, sizeof emptyInTheMiddle / sizeof emptyInTheMiddle[0], kept);
  ExpectStagesInOrder(emptyAtTheStart, sizeof emptyAtTheStart / sizeof emptyAtTheStart[0], kept);
  VexaWorkerPoolClose(kept);
}

// An item that runs out of memory, on any thread: the pass ends with every
// thread done, gives up the items not begun (a stage after it starts none),
// and throws std::bad_alloc on the caller; the kept threads serve the next
// pass whole.
struct Failing {
  uint32_t failAt;
  std::atomic<uint32_t> ran{0}, after{0};
};

void FailingItem(void* task, uint32_t i) {
  auto* f = static_cast<Failing*>(task);
  f->ran.fetch_add(1);
  if (i == f->failAt) throw std::bad_alloc();
  if (i % 5 == 0) std::this_thread::yield();
}

void AfterItem(void* task, uint32_t) {
  static_cast<Failing*>(task)->after.fetch_add(1);
}

void FailingAnnounce(void* context, uint32_t stage) {
  if (stage == *static_cast<uint32_t*>(context)) throw std::bad_alloc();
}

TEST(WorkerPool, AnItemOutOfMemoryEndsThePassOnTheCaller) {
  VexaWorkerPool* kept = VexaWorkerPoolCreate();
  ASSERT_NE(kept, nullptr);
  for (uint32_t workers : {1u, 2u, 4u, 8u})
    for (VexaWorkerPool* pool : {static_cast<VexaWorkerPool*>(nullptr), kept})
      for (uint32_t failAt : {0u, 1u, 77u, 399u}) {
        SCOPED_TRACE(testing::Message() << workers << " workers, item " << failAt);
        Failing plain{failAt};
        EXPECT_THROW(VexaRunPool(400, workers, FailingItem, &plain, pool), std::bad_alloc);
        EXPECT_GE(plain.ran.load(), 1u);
        EXPECT_LE(plain.ran.load(), 400u);
        Failing staged{failAt};
        const VexaPoolStage stages[] = {{400, FailingItem, &staged, 0},
                                        {50, AfterItem, &staged, 0b1}};
        EXPECT_THROW(VexaRunStages(stages, 2, workers, pool), std::bad_alloc);
        EXPECT_EQ(staged.after.load(), 0u) << "an item ran after the stage it follows failed";
        // The announcement of a stage on the caller, too.
        uint32_t announceFails = 1;
        Failing announced{400};
        const VexaPoolStage whole[] = {{400, FailingItem, &announced, 0},
                                       {50, AfterItem, &announced, 0b1}};
        EXPECT_THROW(VexaRunStages(whole, 2, workers, pool, FailingAnnounce, &announceFails),
                     std::bad_alloc);
        Counts next(300);
        VexaRunPool(300, workers, CountItem, &next, pool);
        ExpectEachOnce(next, "after a failed pass", workers);
      }
  VexaWorkerPoolClose(kept);
}

}  // namespace
