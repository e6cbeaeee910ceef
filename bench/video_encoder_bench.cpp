// The video encoder's writing side. Blocks per second of the forward DCT
// alone and of the trial step (forward DCT, quantisation, bit counting) in
// plain and SSE2 code; megapixels per second of the plane encoder (staging
// and writing pass) on recorded block decisions of 640x480 planes, beside a
// memcpy of the same plane as the anchor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/features.h"
#include "decoder/video/quant.h"
#include "decoder/video/tables.h"
#include "encoder/video/kernels/fdct.h"
#include "encoder/video/writing/coef_writer.h"
#include "encoder/video/writing/plane_encoder.h"

namespace {

constexpr int kBlocks = 1024;

// Blocks of photo-like content: smooth gradients with texture and edges.
const std::vector<uint8_t>& Blocks() {
  static std::vector<uint8_t> blocks = [] {
    std::mt19937 rng(1);
    std::vector<uint8_t> b(64 * kBlocks);
    for (int k = 0; k < kBlocks; ++k) {
      const int base = rng() % 200, gx = rng() % 9 - 4, gy = rng() % 9 - 4, noise = 1 + rng() % 24;
      const int edge = rng() % 8;
      for (int i = 0; i < 64; ++i) {
        int v = base + gx * (i % 8) + gy * (i / 8) + static_cast<int>(rng() % noise) +
                ((i % 8) > edge ? 40 : 0);
        b[64 * k + i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
    return b;
  }();
  return blocks;
}

const VexaFdctFunctions& Functions(bool vector) {
  return vector && VexaFdctSse2 ? *VexaFdctSse2 : VexaFdctPlain;
}

void BM_Fdct(benchmark::State& state) {
  const VexaFdctFunctions& f = Functions(state.range(0) != 0);
  const std::vector<uint8_t>& blocks = Blocks();
  alignas(16) int32_t out[64];
  int k = 0;
  for (auto _ : state) {
    f.fdct(blocks.data() + 64 * k, out);
    benchmark::DoNotOptimize(out);
    k = (k + 1) & (kBlocks - 1);
  }
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(state.range(0) ? "SSE2" : "plain");
}

// One trial step of the block candidates: transform once, then quantise and
// count the coefficient bits at quantisers 0, 5, 10 and 15.
void BM_FdctQuantBits(benchmark::State& state) {
  const VexaFdctFunctions& f = Functions(state.range(0) != 0);
  const std::vector<uint8_t>& blocks = Blocks();
  alignas(16) int32_t out[64];
  alignas(16) int16_t coef[64];
  int k = 0;
  uint32_t bits = 0;
  for (auto _ : state) {
    f.fdct(blocks.data() + 64 * k, out);
    for (uint32_t q = 0; q < 16; q += 5) {
      f.quant(VexaQuantTables[kVexaQuantIntra][q], coef, out);
      bits += VexaCoefBits(coef);
    }
    k = (k + 1) & (kBlocks - 1);
  }
  benchmark::DoNotOptimize(bits);
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(state.range(0) ? "SSE2, 4 quantisers" : "plain, 4 quantisers");
}

// A 640x480 inter plane and decisions like a real frame's: Skip where the
// picture did not change, Motion where it moved, Fill and Scaled areas on
// flat parts, Pattern on two-colour parts, DCT blocks elsewhere.
struct Recorded {
  uint32_t w = 640, h = 480;
  std::vector<uint8_t> source, reference, recon, output, work;
  std::vector<VexaBlockRecord> records;
  Recorded() {
    std::mt19937 rng(5);
    source.resize(w * h);
    reference.resize(w * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t region = (x / 80 + y / 96 * 3) % 6;
        uint32_t v = region == 0   ? 90
                     : region == 1 ? (((x / 4 + y / 4) & 1) ? 220 : 40)
                                   : 30 + (x + 2 * y) / 8 + rng() % 12;
        source[y * w + x] = static_cast<uint8_t>(v);
        reference[y * w + x] = static_cast<uint8_t>(region == 4 ? v + 3 : v);
      }
    records.assign((w / 8) * (h / 8), VexaBlockRecord{});
    const uint32_t bw = w / 8;
    for (uint32_t by = 0; by < h / 8; ++by)
      for (uint32_t bx = 0; bx < bw; ++bx) {
        VexaBlockRecord& r = records[by * bw + bx];
        const uint32_t region = (bx / 10 + by / 12 * 3) % 6;
        const uint32_t pick = (bx * 7 + by * 3) % 10;
        switch (region) {
          case 0:  // flat (Scaled Fill areas are set below)
            r.chosenType = kVexaBlockFill;
            r.chosenParameter = 90;
            break;
          case 1:
            r.chosenType = kVexaBlockPattern;
            r.chosenParameter = 40 + 256 * 220;
            break;
          case 2:
          case 3:
            r.chosenType = pick < 6   ? kVexaBlockSkip
                           : pick < 8 ? kVexaBlockMotion
                                      : kVexaBlockInterDct;
            r.chosenParameter = 6;
            r.dx = static_cast<int8_t>(bx > 2 ? -2 : 0);
            break;
          case 4:
            r.chosenType = pick < 7 ? kVexaBlockInterDct : kVexaBlockIntraDct;
            r.chosenParameter = 5;
            break;
          default:
            r.chosenType = pick < 3 ? kVexaBlockRaw : kVexaBlockIntraDct;
            r.chosenParameter = 8;
            break;
        }
      }
    for (uint32_t by = 0; by + 1 < h / 8; by += 2)
      for (uint32_t bx = 0; bx + 1 < bw; bx += 2) {
        VexaBlockRecord* r[4] = {&records[by * bw + bx], &records[by * bw + bx + 1],
                                 &records[(by + 1) * bw + bx], &records[(by + 1) * bw + bx + 1]};
        bool flat = true;
        for (VexaBlockRecord* q : r) flat &= q->chosenType == kVexaBlockFill;
        if (!flat) continue;
        r[0]->chosenType = kVexaBlockScaled;
        r[2]->chosenType = kVexaBlockScaled;
        r[3]->chosenType = kVexaBlockScaled;
      }
    recon.resize(w * h);
    output.resize(VexaPlaneOutputBound(w, h));
    work.resize(VexaPlaneWorkBytes(w, h));
  }
  uint32_t Encode(VexaPlaneEncodeProfile* profile) {
    return VexaEncodePlaneProfiled(output.data(), static_cast<uint32_t>(output.size()), work.data(),
                                   static_cast<uint32_t>(work.size()), recon.data(), records.data(),
                                   source.data(), reference.data(), w, h, nullptr, profile);
  }
};

void BM_EncodePlane(benchmark::State& state) {
  static Recorded rec;
  if (state.range(0))
    VexaControlPlatformFeatures(kVexaFeatureSSE2, 0);
  else
    VexaControlPlatformFeatures(0, kVexaFeatureSSE2);
  uint32_t bytes = 0;
  VexaPlaneEncodeProfile profile{0, 0};
  for (auto _ : state) bytes = rec.Encode(&profile);
  const double pixels = static_cast<double>(state.iterations()) * rec.w * rec.h;
  state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
  // The passes alone: the processor time shared out by the passes' own clocks.
  const double staging = static_cast<double>(profile.stagingNanoseconds);
  const double writing = static_cast<double>(profile.writingNanoseconds);
  state.counters["staging Mpix/s"] =
      benchmark::Counter(pixels / 1e6 * (staging + writing) / staging, benchmark::Counter::kIsRate);
  state.counters["writing Mpix/s"] =
      benchmark::Counter(pixels / 1e6 * (staging + writing) / writing, benchmark::Counter::kIsRate);
  state.counters["bpp"] = 8.0 * bytes / (rec.w * rec.h);
  state.SetLabel(state.range(0) ? "SSE2 transforms" : "plain transforms");
  VexaControlPlatformFeatures(kVexaFeatureSSE2, 0);
}

void BM_PlaneMemcpy(benchmark::State& state) {
  static Recorded rec;
  for (auto _ : state) {
    std::memcpy(rec.recon.data(), rec.source.data(), rec.source.size());
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * rec.w * rec.h / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel("anchor: memcpy of the plane");
}

BENCHMARK(BM_Fdct)->Arg(0)->Arg(1);
BENCHMARK(BM_FdctQuantBits)->Arg(0)->Arg(1);
BENCHMARK(BM_EncodePlane)->Arg(0)->Arg(1);
BENCHMARK(BM_PlaneMemcpy);

}  // namespace

BENCHMARK_MAIN();
