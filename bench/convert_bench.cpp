// Copy to pixels: megapixels per second per pixel format, plain and SSE2,
// whole frames and changed areas (half the 16x16 blocks), at 640x480 and
// 1920x1080; each also as a fraction of the memcpy bandwidth measured at the
// start of the same run (output bytes per second against bytes copied per
// second). The memcpy bandwidth is measured again (best of 30 copies of an
// 8.3 MB frame) just before each case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "common/features.h"
#include "decoder/convert/copy_pixels.h"

double MeasureMemcpy(int rounds);

namespace {

double g_memcpyBytesPerSecond = 1;

struct Frame {
  uint32_t w, h;
  std::vector<uint8_t> y, v, u, map;
  VexaFramePlanes planes{};
  uint32_t mapPitch;
};

Frame& FrameOf(uint32_t w, uint32_t h) {
  static std::vector<Frame*> frames;
  for (Frame* f : frames)
    if (f->w == w && f->h == h) return *f;
  Frame* f = new Frame;
  f->w = w, f->h = h;
  std::mt19937 rng(1);
  // Smooth content with some noise, like decoded video.
  f->y.resize(size_t(w) * h);
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) f->y[size_t(r) * w + c] = uint8_t((r + c) / 4 + rng() % 16);
  uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2, cp = (cw + 15) & ~15u;
  f->v.resize(size_t(cp) * ch);
  f->u.resize(size_t(cp) * ch);
  for (auto& b : f->v) b = uint8_t(96 + rng() % 64);
  for (auto& b : f->u) b = uint8_t(96 + rng() % 64);
  f->mapPitch = (w + 15) / 16;
  f->map.resize(size_t(f->mapPitch) * ((h + 15) / 16));
  for (size_t i = 0; i < f->map.size(); ++i) f->map[i] = (i / 3) % 2;  // half changed, in runs
  VexaFramePlanes& p = f->planes;
  p.bufferCount = 1;
  p.yWidth = w, p.yHeight = h, p.chromaWidth = cw, p.chromaHeight = ch;
  p.buffers[0].planes[kVexaPlaneY] = {1, f->y.data(), w};
  p.buffers[0].planes[kVexaPlaneChroma1] = {1, f->v.data(), cp};
  p.buffers[0].planes[kVexaPlaneChroma2] = {1, f->u.data(), cp};
  frames.push_back(f);
  return *f;
}

void BM_Copy(benchmark::State& state) {
  const uint32_t format = uint32_t(state.range(0));
  const bool vector = state.range(1) != 0, changed = state.range(2) != 0;
  const uint32_t w = uint32_t(state.range(3)), h = uint32_t(state.range(4));
  if (vector)
    VexaControlPlatformFeatures(kVexaFeatureSSE2, 0);
  else
    VexaControlPlatformFeatures(0, kVexaFeatureSSE2);
  if (vector && !(VexaEnabledFeatures() & kVexaFeatureSSE2)) {
    state.SkipWithError("no SSE2");
    return;
  }
  Frame& f = FrameOf(w, h);
  const uint32_t bpp = VexaPixelFormatBytes(format);
  const int32_t pitch = int32_t(w * bpp);
  std::vector<uint8_t> out(size_t(pitch) * h * 2);
  VexaCopySource src{};
  src.planes = &f.planes;
  src.width = src.decodedWidth = w;
  src.height = src.decodedHeight = h;
  src.changedMap = f.map.data();
  src.mapPitch = f.mapPitch;
  src.planeResult = changed ? 1 : 0;
  src.quarterBlockCount = 1;
  const VexaCopyDestination dst{out.data(), pitch, h, 0, 0, 0};
  // memcpy measured again beside each case, so both see the same machine load.
  const double memcpyBytesPerSecond = MeasureMemcpy(30);
  const uint32_t flags = format | (changed ? 0 : kVexaCopyEverything);
  for (auto _ : state) {
    VexaCopyToPixels(src, dst, 0, 0, w, h, flags);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Changed-area copies convert half the picture; the rate counts the frame.
  const double pixels = double(w) * h;
  const double bytes = pixels * bpp * (format == 15 ? 1.5 : 1.0);
  state.counters["Mpx/s"] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["of_memcpy"] = benchmark::Counter(bytes / memcpyBytesPerSecond,
                                                   benchmark::Counter::kIsIterationInvariantRate);
  VexaControlPlatformFeatures(kVexaFeatureSSE2, 0);
}

void Args(benchmark::internal::Benchmark* b) {
  for (int64_t size : {0, 1})
    for (int64_t changed : {0, 1})
      for (int64_t vector : {0, 1})
        for (int64_t format = 0; format < 16; ++format)
          b->Args({format, vector, changed, size ? 1920 : 640, size ? 1080 : 480});
  b->ArgNames({"format", "sse2", "changed", "w", "h"});
}

BENCHMARK(BM_Copy)->Apply(Args)->Unit(benchmark::kMicrosecond);

}  // namespace

double MeasureMemcpy(int rounds) {
  const size_t n = size_t(1920) * 1080 * 4;
  std::vector<uint8_t> a(n, 1), b(n, 2);
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::memcpy(b.data(), a.data(), n);
    benchmark::DoNotOptimize(b.data());
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    std::swap(a, b);
  }
  return double(n) / best;
}

int main(int argc, char** argv) {
  g_memcpyBytesPerSecond = MeasureMemcpy(200);
  benchmark::AddCustomContext("memcpy_GBps", std::to_string(g_memcpyBytesPerSecond / 1e9));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
