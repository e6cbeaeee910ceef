// Older-format decode speed: writer-made 320x200 and 640x480 clips whose
// blocks mix the four types (solid background steps, two-colour text, moving
// textured areas as full blocks, unchanged areas skipped), decoded from
// memory. Output megapixels per second beside a memcpy of the same output.
//
// Instructions per output pixel: run under callgrind with
//   valgrind --tool=callgrind --toggle-collect='KavinDecodeVideo*'
//     bench_kavrin --count 640 480 [full]
// and divide the instructions collected by the output pixels it prints.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kavrin/kavin.h"
#include "kavrin_writer.h"
#include "temp_dir.h"

namespace {

constexpr int kFrames = 12;

std::vector<uint8_t> Picture(uint32_t w, uint32_t h, int f, bool full) {
  std::vector<uint8_t> p(w * h);
  uint32_t seed = 12345u + f * 977u;
  if (full) {  // every block a full block, changing every frame: the worst case
    for (auto& v : p) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 27);
    return p;
  }
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t v = static_cast<uint8_t>(16 + (y / 8) % 16);  // background steps: solid
      const uint32_t mx = (x + 4 * f) % w;
      if (y < h / 4 && x < w / 2)  // text: two colours
        v = ((x * 5 + y * 3) / 3) % 4 == 0 ? 200 : 32;
      if (y >= h / 3 && y < 2 * h / 3 && mx >= w / 4 && mx < w / 2) {  // moving texture: full
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(64 + (x * 3 + y * 7) % 48 + (seed >> 29));
      }
      if (y >= 3 * h / 4 && x >= w / 2)  // a patch that changes in two colours
        v = ((x + y + f) / 4) % 2 ? 90 : 91;
      p[y * w + x] = v;
    }
  return p;
}

struct Clip {
  vexatest::TempDir dir;
  std::string name;
  uint32_t w, h;
  bool full;
  size_t bytes = 0;
  Clip(uint32_t width, uint32_t height, bool allFull) : w(width), h(height), full(allFull) {
    vexatest::KavrinWriter wr;
    wr.width = w, wr.codedRows = h;
    for (int f = 0; f < kFrames; ++f) wr.frames.push_back({Picture(w, h, f, full), {}, {}});
    const auto b = wr.Build();
    bytes = b.size();
    name = dir.File("bench.kvn");
    vexatest::WriteFileBytes(name, b.data(), b.size());
  }
};

const Clip& GetClip(uint32_t w, uint32_t h, bool full = false) {
  static std::vector<Clip*> clips;
  for (Clip* c : clips)
    if (c->w == w && c->h == h && c->full == full) return *c;
  clips.push_back(new Clip(w, h, full));
  return *clips.back();
}

void BM_Decode(benchmark::State& state) {
  const Clip& c = GetClip(static_cast<uint32_t>(state.range(0)),
                          static_cast<uint32_t>(state.range(1)), state.range(2) != 0);
  KavinMovie* m = KavinOpen(c.name.c_str(), 0, 64u << 20);
  std::vector<uint8_t> out(c.w * c.h);
  KavinSetOutput(m, 0, 0, c.w, c.h, out.data(), 0);
  for (auto _ : state) {
    KavinDecodeFrame(m);
    KavinAdvanceFrame(m);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpix/s"] = benchmark::Counter(
      static_cast<double>(c.w) * c.h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["bytes/frame"] = static_cast<double>(c.bytes) / kFrames;
  KavinClose(m);
}
BENCHMARK(BM_Decode)->Args({320, 200, 0})->Args({640, 480, 0})->Args({640, 480, 1});

void BM_Memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0) * state.range(1));
  std::vector<uint8_t> a(n, 1), b(n);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(n) * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Memcpy)->Args({320, 200})->Args({640, 480});

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--count") {  // a fixed run for callgrind
    const Clip& c = GetClip(static_cast<uint32_t>(std::stoi(argv[2])),
                            static_cast<uint32_t>(std::stoi(argv[3])), argc > 4);
    KavinMovie* m = KavinOpen(c.name.c_str(), 0, 64u << 20);
    std::vector<uint8_t> out(c.w * c.h);
    KavinSetOutput(m, 0, 0, c.w, c.h, out.data(), 0);
    for (int i = 0; i < 2 * kFrames; ++i) {
      KavinDecodeFrame(m);
      KavinAdvanceFrame(m);
    }
    KavinClose(m);
    std::printf("output pixels %llu\n", 2ull * kFrames * c.w * c.h);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
