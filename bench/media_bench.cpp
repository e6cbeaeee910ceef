// The image resampler (640x480 to 320x240 and back, per kernel, beside a
// memcpy of the output) and PaletteReduce on histograms of 10k, 100k and
// 262,144 distinct colours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "media/palette/palette.h"
#include "media/resample/resample.h"

namespace {

using namespace vexa::media;

// Seeded with 1, so every case gets the same picture; the multiply by 0x010203u steps the three
// low bytes at different rates and the mask adds noise to the low four bits of each byte.
std::vector<uint32_t> Picture(uint32_t w, uint32_t h) {
  std::vector<uint32_t> p(size_t(w) * h);
  std::mt19937 random(1);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      p[size_t(y) * w + x] = (x * 3 + y) * 0x010203u ^ (random() & 0x0F0F0F0F);
  return p;
}

// Arguments: filter, source width, source height, new width, new height, plain.
void BM_Resample(benchmark::State& state) {
  const auto filter = uint32_t(state.range(0));
  const auto sw = uint32_t(state.range(1)), sh = uint32_t(state.range(2));
  const auto nw = uint32_t(state.range(3)), nh = uint32_t(state.range(4));
  const std::vector<uint32_t> source = Picture(sw, sh);
  std::vector<uint32_t> out(size_t(nw) * nh);
  // The plan is built once outside timing, in the order the call takes: filter, source height, new
  // width, new height, source width.
  ResamplePlan* plan = ResampleCreate(filter, sh, nw, nh, sw);
  const auto* base = reinterpret_cast<const uint8_t*>(source.data());
  // Both pictures go in as bytes, with pitches of four bytes a pixel, and each is read through
  // ResampleRead32.
  auto* d = reinterpret_cast<uint8_t*>(out.data());
  for (auto _ : state) {
    // The sixth argument picks ResampleApplyPlain over ResampleApply with the same plan and
    // buffers.
    if (state.range(5))
      ResampleApplyPlain(plan, d, int32_t(nw * 4), base, int32_t(sw * 4), ResampleRead32);
    else
      ResampleApply(plan, d, int32_t(nw * 4), base, int32_t(sw * 4), ResampleRead32);
    benchmark::DoNotOptimize(out.data());
  }
  ResampleFree(plan);
}
BENCHMARK(BM_Resample)
    ->ArgNames({"filter", "sw", "sh", "nw", "nh", "plain"})
    ->Args({0, 640, 480, 320, 240, 0})
    ->Args({1, 640, 480, 320, 240, 0})
    ->Args({2, 640, 480, 320, 240, 0})
    ->Args({0, 320, 240, 640, 480, 0})
    ->Args({1, 320, 240, 640, 480, 0})
    ->Args({2, 320, 240, 640, 480, 0})
    ->Args({0, 640, 480, 320, 240, 1})
    ->Args({0, 320, 240, 640, 480, 1})
    ->Unit(benchmark::kMicrosecond);

// The anchor: copying the output picture.
void BM_MemcpyOutput(benchmark::State& state) {
  // Four bytes a pixel: 320x240 gives 307,200 bytes, 640x480 gives 1,228,800.
  const size_t bytes = size_t(state.range(0)) * state.range(1) * 4;
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_MemcpyOutput)->Args({320, 240})->Args({640, 480})->Unit(benchmark::kMicrosecond);

// 236 colours (the system colours reserved) from a histogram of n distinct keys.
void BM_PaletteReduce(benchmark::State& state) {
  const auto n = uint32_t(state.range(0));
  std::vector<uint64_t> hist(kColourKeys, 0);
  std::mt19937 random(2);
  std::vector<uint32_t> keys(kColourKeys);
  for (uint32_t k = 0; k < kColourKeys; ++k) keys[k] = k;
  // The first n of a shuffled list of every key, so the n chosen keys are distinct and scattered.
  std::shuffle(keys.begin(), keys.end(), random);
  // Counts from 1 to 5,000, never zero, so exactly n keys are non-zero.
  for (uint32_t i = 0; i < n; ++i) hist[keys[i]] = 1 + random() % 5000;
  uint64_t* work = PaletteHistogramCreate();
  std::vector<uint8_t> palette(768, 0);
  std::vector<uint32_t> usage(256, 0);
  for (uint32_t i = 0; i < 256; ++i) usage[i] = random() % 1000;
  uint32_t made = 0;
  for (auto _ : state) {
    // The histogram copy and system-colour reservation run untimed each iteration, so every timed
    // call starts from the same histogram and palette.
    state.PauseTiming();
    std::memcpy(work, hist.data(), kColourKeys * sizeof(uint64_t));
    uint32_t low, high;
    PaletteReserveSystemColours(palette.data(), 0, 256, &low, &high);
    state.ResumeTiming();
    // low and high come from PaletteReserveSystemColours just above.
    made = PaletteReduce(palette.data(), work, 0, 256, low, high, usage.data(), nullptr);
    benchmark::DoNotOptimize(palette.data());
  }
  // Reports the value from the last iteration.
  state.counters["colours"] = made;
  PaletteHistogramFree(work);
}
BENCHMARK(BM_PaletteReduce)->Arg(10000)->Arg(100000)->Arg(262144)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
