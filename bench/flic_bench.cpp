// Flic decode and encode of a 640x480 8-bit clip with motion (objects moving
// over a still background, a palette change now and then), in frames a
// second, beside a memcpy of the same frame bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/flic/flic.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 48;

// One byte per pixel, so each frame is 307,200 bytes; kFrames is both the clip length and the
// number of items each benchmark below counts per iteration.
struct Clip {
  std::vector<std::vector<uint8_t>> frames;
  // Parallel to frames, one entry per frame index; Encode passes nullptr for an empty entry.
  std::vector<std::vector<uint8_t>> palettes;  // empty: no change
};

// Built once on first call, then shared by the encode, decode and memcpy benchmarks so all three
// work on the same bytes.
const Clip& TheClip() {
  static const Clip clip = [] {
    Clip c;
    std::vector<uint8_t> background(kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        background[y * kWidth + x] = static_cast<uint8_t>((x / 16 + y / 16) % 64 + ((x ^ y) & 3));
    for (uint32_t f = 0; f < kFrames; ++f) {
      std::vector<uint8_t> p = background;
      // Three objects moving at different speeds.
      for (uint32_t o = 0; o < 3; ++o) {
        // Positions wrap modulo kWidth - 96 and kHeight - 72, so a 96x72 object always fits: the
        // largest ox is 543 and 543 + 96 = 639. Object 2 at frame 10 sits at ox = (170 + 300) %
        // 544 = 470, oy = (70 + 200) % 408 = 270.
        const uint32_t ox = (f * (7 + o * 5) + o * 150) % (kWidth - 96),
                       oy = (f * (3 + o * 2) + o * 100) % (kHeight - 72);
        for (uint32_t y = oy; y < oy + 72; ++y)
          for (uint32_t x = ox; x < ox + 96; ++x)
            p[y * kWidth + x] = static_cast<uint8_t>(128 + o * 40 + ((x + y + f) & 7));
      }
      c.frames.push_back(std::move(p));
      std::vector<uint8_t> palette;
      // A palette only on frames 0, 16 and 32, so the first frame always carries one and 45 of the
      // 48 frames carry none.
      if (f % 16 == 0) {
        palette.resize(768);
        // 768 bytes, 256 entries of three; i * 3 + f wraps in uint8_t.
        for (uint32_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 3 + f);
      }
      c.palettes.push_back(std::move(palette));
    }
    return c;
  }();
  return clip;
}

std::string ClipName() {
  // Encode writes this path and decode reads it, and every encode overwrites it.
  return (std::filesystem::temp_directory_path() / "vexa_bench_clip.flc").string();
}

uint32_t Encode(const std::string& name) {
  const Clip& c = TheClip();
  QELOFlic* f = QELOFlicCreate(name.c_str(), kWidth, kHeight, -3336);
  for (uint32_t i = 0; i < kFrames; ++i)
    QELOFlicPutNext(f, c.frames[i].data(), c.palettes[i].empty() ? nullptr : c.palettes[i].data());
  // Whatever QELOFlicClose returns is reported by BM_FlicEncode as file_bytes.
  return QELOFlicClose(f);
}

void BM_FlicEncode(benchmark::State& state) {
  const std::string name = ClipName();
  uint32_t size = 0;
  // The whole clip per iteration, including creating and closing the file, so file writes are in
  // the time.
  for (auto _ : state) size = Encode(name);
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["file_bytes"] = size;
}
BENCHMARK(BM_FlicEncode)->Unit(benchmark::kMillisecond);

void BM_FlicDecode(benchmark::State& state) {
  const std::string name = ClipName();
  // Encoded once before timing, so the file the decoder opens matches the current clip.
  Encode(name);
  QELFlic* f = QELFlicOpen(name.c_str());
  // Sized from the decoder's own frame size rather than from kWidth * kHeight.
  std::vector<uint8_t> buffer(vexa::flic::QELFlicFrameBytes(f));
  for (auto _ : state) {
    // Rewinding first gives every iteration the same sequence of kFrames reads.
    QELFlicGoto(f, 0, buffer.data());
    for (uint32_t i = 0; i < kFrames; ++i) QELFlicGetNext(f, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  QELFlicClose(f);
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FlicDecode)->Unit(benchmark::kMillisecond);

// The anchor: copying every frame's bytes once.
void BM_MemcpyFrames(benchmark::State& state) {
  const Clip& c = TheClip();
  std::vector<uint8_t> out(kWidth * kHeight);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kFrames; ++i) std::memcpy(out.data(), c.frames[i].data(), out.size());
    benchmark::DoNotOptimize(out.data());
    // Makes the copies count as observable so the loop is not removed.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MemcpyFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
