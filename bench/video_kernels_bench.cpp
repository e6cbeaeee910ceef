// The video encoder's trial kernels, plain against SSE2, on inputs taken from
// a real encode's trials (photo-like blocks, their transforms and quantised
// coefficients): calls per second of each. Run it under callgrind for the
// instructions per call, which do not depend on the machine's load.
//   bench_video_kernels [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decoder/video/idct.h"
#include "decoder/video/quant.h"
#include "decoder/video/tables.h"
#include "encoder/video/kernels/block_distance.h"
#include "encoder/video/kernels/block_helpers.h"
#include "encoder/video/kernels/doubled_distance.h"
#include "encoder/video/kernels/fdct.h"
#include "encoder/video/kernels/fill_colour.h"
#include "encoder/video/kernels/pattern_split.h"
#include "encoder/video/kernels/run_grouper.h"
#include "encoder/video/writing/coef_bits.h"

namespace {

// Every input table is sized by kBlocks; the coefficient table alone holds 512*16*64 values.
constexpr int kBlocks = 512;

// Blocks of photo-like content: gradients with texture, noise and an edge;
// their 16x16 areas, transforms and coefficients at quantisers 0 to 15.
struct Inputs {
  // `blocks` holds the top-left 8x8 corner of each 16x16 area, `sorted` holds each block's samples
  // in ascending order, and `halves` holds each area halved into 64 bytes.
  std::vector<uint8_t> blocks, areas, sorted, halves;
  std::vector<int32_t> transforms;
  std::vector<int16_t> coefs;  // kBlocks x 16 quantisers x 64
  std::vector<uint8_t> plane;  // 96 x 96 reference for the row sums
  Inputs() {
    // A fixed seed makes the inputs identical on every run, so plain and SSE2 see the same data.
    std::mt19937 rng(1);
    blocks.resize(64 * kBlocks);
    areas.resize(256 * kBlocks);
    for (int k = 0; k < kBlocks; ++k) {
      const int base = rng() % 200, gx = rng() % 9 - 4, gy = rng() % 9 - 4, noise = 1 + rng() % 24;
      const int edge = rng() % 16;
      for (int i = 0; i < 256; ++i) {
        const int x = i % 16, y = i / 16;
        // For example, with base 100, gx 2, gy 0 and x 5, the value is 100 + 5 plus noise below
        // `noise`, with 40 added right of the edge column. The sum is clamped to 0..255.
        const int v =
            base + gx * x / 2 + gy * y / 2 + static_cast<int>(rng() % noise) + (x > edge ? 40 : 0);
        areas[256 * k + i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        if (x < 8 && y < 8) blocks[64 * k + 8 * y + x] = areas[256 * k + i];
      }
    }
    // The sorted copies are the pattern splitter's input.
    sorted = blocks;
    for (int k = 0; k < kBlocks; ++k)
      std::sort(sorted.begin() + 64 * k, sorted.begin() + 64 * k + 64);
    halves.resize(64 * kBlocks);
    for (int k = 0; k < kBlocks; ++k) VexaHalveBlock(&areas[256 * k], 16, &halves[64 * k]);
    transforms.resize(64 * kBlocks);
    coefs.resize(size_t{64} * 16 * kBlocks);
    for (int k = 0; k < kBlocks; ++k) {
      // Transforms and coefficients are made with the plain kernels, so both variants are timed on
      // the same inputs.
      VexaFdctPlain.fdct(&blocks[64 * k], &transforms[64 * k]);
      for (int q = 0; q < 16; ++q)
        VexaFdctPlain.quant(VexaQuantTables[kVexaQuantIntra][q], &coefs[64 * (16 * k + q)],
                            &transforms[64 * k]);
    }
    plane.resize(96 * 96);
    for (size_t i = 0; i < plane.size(); ++i)
      plane[i] = static_cast<uint8_t>(i % 96 + i / 96 + rng() % 9);
  }
};

const Inputs& Data() {
  // The inputs are built once, on first use, and shared by every benchmark.
  static const Inputs inputs;
  return inputs;
}

template <typename Table>
const Table& Pick(bool vector, const Table& plain, const Table* sse2) {
  // When the SSE2 pointer is null, the plain table is used.
  return vector && sse2 ? *sse2 : plain;
}

// Each iteration counts as one call in calls/s, even where an iteration makes several kernel
// calls.
void Label(benchmark::State& state) {
  state.SetLabel(state.range(0) ? "SSE2" : "plain");
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CoefBits(benchmark::State& state) {
  const auto& f = Pick(state.range(0) != 0, VexaCoefBitsPlain, VexaCoefBitsSse2);
  const Inputs& in = Data();
  uint32_t i = 0, bits = 0;
  for (auto _ : state) {
    bits += f.bits(&in.coefs[64 * i]);
    // The index cycles through all 16*512 = 8192 coefficient sets.
    i = (i + 1) % (16 * kBlocks);
  }
  benchmark::DoNotOptimize(bits);
  Label(state);
}

void BM_Quant(benchmark::State& state) {
  const auto& f = Pick(state.range(0) != 0, VexaFdctPlain, VexaFdctSse2);
  const Inputs& in = Data();
  alignas(16) int16_t coef[64];
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        f.quant(VexaQuantTables[kVexaQuantIntra][i % 16], coef, &in.transforms[64 * (i / 16)]));
    i = (i + 1) % (16 * kBlocks);
  }
  Label(state);
}

void BM_IdctPut(benchmark::State& state) {
  const auto& f = Pick(state.range(0) != 0, VexaIdctPlain, VexaIdctSse2);
  const Inputs& in = Data();
  alignas(16) uint8_t out[64];
  uint32_t i = 0;
  for (auto _ : state) {
    // The dequantiser index i % 16 matches the quantiser the coefficients were made with.
    f.put(&in.coefs[64 * i], VexaDequantTables[kVexaQuantIntra][i % 16], out, 8);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % (16 * kBlocks);
  }
  Label(state);
}

void BM_PatternSplit(benchmark::State& state) {
  const auto& f = Pick(state.range(0) != 0, VexaPatternPlain, VexaPatternSse2);
  const Inputs& in = Data();
  uint32_t i = 0, lower = 0, upper = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.split(&in.sorted[64 * i], &lower, &upper));
    i = (i + 1) % kBlocks;
  }
  Label(state);
}

// One area's run candidates: the scan choice, the grouper over the whole
// ladder of tolerances, each grouping's cost and distortion.
void BM_RunLadder(benchmark::State& state) {
  const bool vector = state.range(0) != 0;
  const auto& g = Pick(vector, VexaRunGrouperPlain, VexaRunGrouperSse2);
  const auto& d = Pick(vector, VexaDoubledDistancePlain, VexaDoubledDistanceSse2);
  const Inputs& in = Data();
  uint32_t i = 0, sum = 0;
  for (auto _ : state) {
    const uint8_t* h = &in.halves[64 * i];
    // chooseScan returns an index into VexaRunScans; the halved block is then reordered along that
    // scan.
    const uint8_t* scan = VexaRunScans[g.chooseScan(h)];
    uint8_t scanned[64], grouped[64];
    for (int k = 0; k < 64; ++k) scanned[k] = h[scan[k]];
    VexaRunGrouper grouper;
    g.init(&grouper, scanned);
    VexaDoubledArea area;
    d.prepare(&area, &in.areas[256 * i], scan);
    // group returns the next tolerance to try, so the loop walks the whole ladder until the
    // tolerance reaches 256.
    for (uint32_t t = 0; t < 256;) {
      const uint32_t next = g.group(&grouper, t, grouped);
      sum += g.cost(grouped, 900, 600) + d.distance(&area, grouped);
      t = next;
    }
    i = (i + 1) % kBlocks;
  }
  benchmark::DoNotOptimize(sum);
  Label(state);
}

void BM_FillColour256(benchmark::State& state) {
  const auto& f = Pick(state.range(0) != 0, VexaFillColourPlain, VexaFillColourSse2);
  const Inputs& in = Data();
  uint32_t i = 0, sum = 0;
  for (auto _ : state) {
    // The count of 256 covers the whole 16x16 area.
    sum += f.colour(&in.areas[256 * i], 256);
    i = (i + 1) % kBlocks;
  }
  benchmark::DoNotOptimize(sum);
  Label(state);
}

// The row sums of one row of the motion search: 31 offsets, none passed over
// (no limit, and box sums equal to the block's).
void BM_SadRow(benchmark::State& state) {
  const auto& f = Pick(state.range(0) != 0, VexaBlockDistancePlain, VexaBlockDistanceSse2);
  const Inputs& in = Data();
  static const uint16_t box[32] = {};
  uint32_t i = 0, out[32], least = 0;
  for (auto _ : state) {
    // The reference starts at row i % 40, column 24. The offsets -15 to 15 give 31 results, and
    // `out` holds up to 32.
    const uint8_t* ref = &in.plane[96 * (i % 40) + 24];
    least += f.sadRow(&in.blocks[64 * (i % kBlocks)], ref, 96, -15, 15, 0xFFFFFFFFu, box, 0, out);
    ++i;
  }
  benchmark::DoNotOptimize(least);
  Label(state);
}

// Each kernel is registered twice: argument 0 runs plain code, argument 1 runs SSE2.
BENCHMARK(BM_CoefBits)->Arg(0)->Arg(1);
BENCHMARK(BM_Quant)->Arg(0)->Arg(1);
BENCHMARK(BM_IdctPut)->Arg(0)->Arg(1);
BENCHMARK(BM_PatternSplit)->Arg(0)->Arg(1);
BENCHMARK(BM_RunLadder)->Arg(0)->Arg(1);
BENCHMARK(BM_FillColour256)->Arg(0)->Arg(1);
BENCHMARK(BM_SadRow)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
