// Movie open with a 1,000,000-entry index against one read of the same
// bytes, and sequential frame reads through the read-ahead ring against
// plain reads of the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container_builder.h"
#include "decoder/movie/movie.h"
#include "platform/file.h"
#include "temp_dir.h"

namespace {

std::string Folder() {
  // The folder is created once; later calls return the same path.
  static const std::string dir = [] {
    auto p = std::filesystem::temp_directory_path() / "vexa_movie_bench";
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return dir;
}

// 1,000,000 frames of 8 bytes: the fixed area is 4 MB.
const std::string& MillionIndexFile() {
  // Built and written once per process; every case opening this name gets the same file.
  static const std::string name = [] {
    vexatest::ContainerBuilder b;
    b.frames.resize(1000000);
    for (auto& f : b.frames) f.bytes.assign(8, 0x5A);
    const auto bytes = b.Build();
    const std::string n = Folder() + "/million.vxa";
    vexatest::WriteFileBytes(n, bytes.data(), bytes.size());
    return n;
  }();
  return name;
}

// 64 MB of frames from 2 KB to 60 KB.
const std::string& SequentialFile() {
  static const std::string name = [] {
    vexatest::ContainerBuilder b;
    uint32_t x = 1, total = 0;
    // Frames are added until at least 64 MB; each size is 2,048 plus (x >> 8) % 58000, so 2,048 to
    // 60,047 bytes, and every 30th frame, index 0, 30, 60 and so on, passes true.
    while (total < (64u << 20)) {
      x = x * 1103515245u + 12345u;
      const uint32_t size = 2048 + (x >> 8) % 58000;
      b.AddFrame(size, b.frames.size() % 30 == 0);
      total += size;
    }
    const auto bytes = b.Build();
    const std::string n = Folder() + "/sequential.vxa";
    vexatest::WriteFileBytes(n, bytes.data(), bytes.size());
    return n;
  }();
  return name;
}

void BM_OpenMillionEntryIndex(benchmark::State& state) {
  const std::string& name = MillionIndexFile();
  for (auto _ : state) {
    // Both flags are set on every timed open.
    VexaMovie* m = VexaMovieOpen(name.c_str(), kVexaOpenNoReadThread | kVexaOpenNoInitialFill);
    if (!m) state.SkipWithError(VexaGetErrorText());
    VexaMovieClose(m);
  }
}
BENCHMARK(BM_OpenMillionEntryIndex)->Unit(benchmark::kMillisecond);

void BM_ReadMillionEntryIndexInOneRead(benchmark::State& state) {
  const std::string& name = MillionIndexFile();
  // 44 bytes plus 1,000,001 four-byte entries: 4,000,048 bytes.
  const uint32_t bytes = 44 + 4 * 1000001;
  std::vector<uint8_t> buffer(bytes);
  for (auto _ : state) {
    plat::File* f = plat::FileOpen(name.c_str(), plat::kFileRead, plat::FileShare::kRead,
                                   plat::FileMode::kOpenExisting, plat::kFileSequential);
    uint32_t got = 0;
    plat::FileRead(f, buffer.data(), bytes, &got);
    plat::FileClose(f);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_ReadMillionEntryIndexInOneRead)->Unit(benchmark::kMillisecond);

void BM_OpenMillionEntryIndexFromMemory(benchmark::State& state) {
  const std::string& name = MillionIndexFile();
  // The whole file is read once before timing, so the timed opens from memory do no file reads.
  std::vector<uint8_t> image(std::filesystem::file_size(name));
  plat::File* f = plat::FileOpen(name.c_str(), plat::kFileRead, plat::FileShare::kRead,
                                 plat::FileMode::kOpenExisting);
  uint32_t got = 0;
  plat::FileRead(f, image.data(), static_cast<uint32_t>(image.size()), &got);
  plat::FileClose(f);
  for (auto _ : state) {
    VexaMovie* m = VexaMovieOpenImage(image.data(), image.size(), 0);
    if (!m) state.SkipWithError(VexaGetErrorText());
    VexaMovieClose(m);
  }
}
BENCHMARK(BM_OpenMillionEntryIndexFromMemory)->Unit(benchmark::kMillisecond);

void BM_SequentialFramesThroughTheRing(benchmark::State& state) {
  const std::string& name = SequentialFile();
  // Argument 1 opens with flags 0 and argument 0 with kVexaOpenNoReadThread, so the two cases
  // differ only in that flag.
  const uint32_t flags = state.range(0) ? 0u : static_cast<uint32_t>(kVexaOpenNoReadThread);
  uint64_t bytes = 0;
  for (auto _ : state) {
    VexaMovie* m = VexaMovieOpen(name.c_str(), flags);
    // Frames are numbered from 1 to frameCount.
    for (uint32_t n = 1; n <= m->frameCount; ++n) {
      VexaMovieReadFrame(m, n);
      // bytes adds up across every iteration, matching what SetBytesProcessed expects as a total.
      bytes += m->currentFrameSize;
    }
    VexaMovieClose(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SequentialFramesThroughTheRing)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SequentialFramesPlainRead(benchmark::State& state) {
  const std::string& name = SequentialFile();
  VexaMovie* m = VexaMovieOpen(name.c_str(), kVexaOpenNoReadThread);
  std::vector<uint32_t> sizes;
  for (uint32_t i = 0; i < m->frameCount; ++i)
    sizes.push_back((m->frameIndex[i + 1] & ~1u) - (m->frameIndex[i] & ~1u));
  // Reads one past the last frame too (frameCount + 1 entries), so the masked offsets cover the
  // whole span of frames.
  const uint32_t first = m->frameIndex[0] & ~1u;
  VexaMovieClose(m);
  // 64 KB covers the largest frame of 60,047 bytes.
  std::vector<uint8_t> buffer(64 * 1024);
  uint64_t bytes = 0;
  for (auto _ : state) {
    plat::File* f = plat::FileOpen(name.c_str(), plat::kFileRead, plat::FileShare::kRead,
                                   plat::FileMode::kOpenExisting, plat::kFileSequential);
    // One seek to the first frame, then the sizes are read back to back, so the frames are taken
    // as contiguous.
    plat::FileSeek(f, first);
    for (uint32_t s : sizes) {
      uint32_t got = 0;
      plat::FileRead(f, buffer.data(), s, &got);
      bytes += got;
    }
    plat::FileClose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SequentialFramesPlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
