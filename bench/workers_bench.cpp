// The worker pool's cost per item: passes of small items (a few hundred
// instructions each, as the encoder's block trials are at their smallest) on
// kept threads, as one plain pass and as a staged pass of three stages.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "encoder/workers/worker_pool.h"

namespace {

constexpr uint32_t kItems = 4096;

struct Task {
  std::vector<uint32_t> out = std::vector<uint32_t>(kItems);
};

void SmallItem(void* task, uint32_t i) {
  uint32_t h = i * 2654435761u;
  for (int k = 0; k < 64; ++k) h = (h ^ (h >> 13)) * 0x5bd1e995u + k;
  static_cast<Task*>(task)->out[i] = h;
}

void BM_PlainPass(benchmark::State& state) {
  const uint32_t workers = static_cast<uint32_t>(state.range(0));
  VexaWorkerPool* pool = VexaWorkerPoolCreate();
  Task task;
  for (auto _ : state) {
    VexaRunPool(kItems, workers, SmallItem, &task, pool);
    benchmark::DoNotOptimize(task.out.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  VexaWorkerPoolClose(pool);
}

void BM_StagedPass(benchmark::State& state) {
  const uint32_t workers = static_cast<uint32_t>(state.range(0));
  VexaWorkerPool* pool = VexaWorkerPoolCreate();
  Task a, b, c;
  const VexaPoolStage stages[] = {
      {kItems, SmallItem, &a, 0}, {kItems, SmallItem, &b, 0b1}, {kItems, SmallItem, &c, 0b10}};
  for (auto _ : state) {
    VexaRunStages(stages, 3, workers, pool);
    benchmark::DoNotOptimize(c.out.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems * 3);
  VexaWorkerPoolClose(pool);
}

}  // namespace

BENCHMARK(BM_PlainPass)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_StagedPass)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK_MAIN();
