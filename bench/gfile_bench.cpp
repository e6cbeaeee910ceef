// GFileGet end to end on a 640x480 source (a 32-bit frame in memory behind
// the reader table, so the platform decoder's cost is left out), and the
// probe cost of opening a numbered sequence of 1,000 still images and a
// list of lists of lists that names the same files over again. Anchor:
// memcpy of one 640x480 32-bit frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/gfile/gfile.h"
#include "media/gfile/readers.h"

using namespace vexa::media;

namespace {

constexpr uint32_t kW = 640, kH = 480;
// Four frames, cycled by Fetch, so consecutive GFileGet calls see different pixels.
std::vector<uint32_t> g_frames[4];
uint32_t g_next = 0;

// Fills g_frames on the first call only; every RunGet calls it.
void MakeFrames() {
  if (!g_frames[0].empty()) return;
  for (uint32_t f = 0; f < 4; ++f) {
    g_frames[f].resize(kW * kH);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x)
        g_frames[f][y * kW + x] =
            ((x * 3 + f * 17) & 255) << 16 | ((y * 5 + x) & 255) << 8 | ((x ^ y) + f) % 251;
  }
}

// Stands in for the fifth slot of kMemory: ignores the name and describes a 640x480 32-bit source
// at 30/1 with 1,000,000 frames; aviStream is set to g itself, non-null while open, and Close
// clears it.
bool Open(GFile* g, const char*) {
  g->kind = kGFileAvi;
  std::strcpy(g->kindText, "AVI");
  g->sourceWidth = kW;
  g->sourceHeight = kH;
  g->frames = 1000000;
  g->sourceRateN = 30;
  g->sourceRateD = 1;
  g->sourceBits = 32;
  g->aviStream = g;
  return true;
}
int Fetch(GFile* g) {
  // No copy: currentBase points straight into g_frames, with a pitch of 640 * 4 = 2,560 bytes;
  // g_next & 3 cycles 0, 1, 2, 3, 0.
  g->currentBase = reinterpret_cast<uint8_t*>(g_frames[g_next++ & 3].data());
  g->framePitch = kW * 4;
  g->currentBits = 32;
  return kGFileFetchOk;
}
// Fills five of the eight slots of kMemory and refuses any name.
bool No(GFile*, const char*) {
  return false;
}
void Close(GFile* g) {
  g->aviStream = nullptr;
}
const GFileReaders kMemory = {No, No, No, No, Open, No, Fetch, Close};

std::string TempDir() {
  auto dir = std::filesystem::temp_directory_path() / "vexa_gfile_bench";
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Writes a one-byte file so the path exists on disk; the pixels themselves come from g_frames
// through kMemory.
std::string SourceName() {
  std::string name = TempDir() + "/source.avi";
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fputs("x", f);
    std::fclose(f);
  }
  return name;
}

// flags, scale, frames per palette, 24-bit pass, median.
void RunGet(benchmark::State& state, uint32_t flags, int32_t scale, uint32_t fpp, uint32_t pass24,
            int32_t median) {
  MakeFrames();
  // Installed before the open and cleared after the close, so only the GFileGet calls in between
  // use kMemory.
  GFileSetReaders(&kMemory);
  // static, so the file is written once per process however many cases run.
  static const std::string name = SourceName();
  // scale is passed in two argument slots, fpp and pass24 in theirs; the open happens once,
  // outside the timed loop.
  GFile* g = GFileOpen(name.c_str(), flags, 0, 0, 0, 0, scale, scale, 0, 0, 0, 0, 0, 0, fpp, 0, 256,
                       0, 2, pass24, nullptr, nullptr, nullptr);
  if (!g) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(GFileGet(g, median, 0, 0, 100, 1.0f, 0));
  // Iterations as a rate: GFileGet calls, and so frames, per second.
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  GFileClose(g);
  // Cleared so the open benchmarks below call GFileOpen without kMemory set.
  GFileSetReaders(nullptr);
}

void BM_TrueColourMitchellTo320x240(benchmark::State& s) {
  RunGet(s, 0, -1500, 0, 2, 0);
}
void BM_TrueColourUnscaled(benchmark::State& s) {
  RunGet(s, 0, 0, 0, 2, 0);
}
void BM_PalettisedPaletteEvery30(benchmark::State& s) {
  RunGet(s, 1, 0, 30, 2, 0);
}
void BM_Pass24WithMedian(benchmark::State& s) {
  RunGet(s, 0, 0, 0, 1, 1);
}

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint32_t> a(kW * kH, 7), b(kW * kH);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
}

void BM_OpenSequenceOf1000(benchmark::State& state) {
  const std::string dir = TempDir() + "/seq";
  std::filesystem::create_directories(dir);
  // 8x8 24-bit BMP files frame0001.bmp .. frame1000.bmp.
  std::vector<uint8_t> bmp(54 + 8 * 24, 0);
  const uint8_t head[54] = {'B', 'M', 246, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0,   0,
                            8,   0,   0,   0, 8, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 192, 0};
  // 246 bytes in all: the 54-byte header, then 8 rows of 24 zero bytes.
  std::memcpy(bmp.data(), head, 54);
  for (int i = 1; i <= 1000; ++i) {
    char name[64];
    // %04d gives frame0001 to frame1000, four digits for the four ? in the pattern below.
    std::snprintf(name, sizeof name, "/frame%04d.bmp", i);
    if (FILE* f = std::fopen((dir + name).c_str(), "wb")) {
      std::fwrite(bmp.data(), 1, bmp.size(), f);
      std::fclose(f);
    }
  }
  const std::string pattern = dir + "/frame????.bmp*1-1000";
  for (auto _ : state) {
    // The 1,000 files are written once outside the loop; each iteration is a single open and
    // close, and Iterations(3) fixes the count.
    GFile* g = GFileOpen(pattern.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2,
                         nullptr, nullptr, nullptr);
    if (!g) state.SkipWithError("open failed");
    GFileClose(g);
  }
}

// Prints only messages of kind 2, with a null text printed as an empty line; returns 0 for every
// message.
int32_t VEXA_WINAPI PrintError(const char* text, uint32_t kind) {
  if (kind == 2) std::fprintf(stderr, "%s\n", text ? text : "");
  return 0;
}

// 9 lists of 9 lists of 9 BMP files, each list 40 lines cycling its 9 names
// (64,000 frames): counted with one open a list and a file.
void BM_OpenCyclingListsOfLists(benchmark::State& state) {
  const std::string dir = TempDir() + "/cycle";
  std::filesystem::create_directories(dir);
  // 102 bytes: the 54-byte header, then 4 rows of 12 zero bytes.
  std::vector<uint8_t> bmp(54 + 4 * 12, 0);
  const uint8_t head[54] = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
                            4,   0,   0,   0, 4, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 48, 0};
  std::memcpy(bmp.data(), head, 54);
  std::vector<std::string> below;
  for (int k = 0; k < 9; ++k) {
    below.push_back(dir + "/b" + std::to_string(k) + ".bmp");
    if (FILE* f = std::fopen(below.back().c_str(), "wb")) {
      std::fwrite(bmp.data(), 1, bmp.size(), f);
      std::fclose(f);
    }
  }
  // Level 1 makes nine lists of the BMP files, level 2 nine lists of those lists, level 3 one list
  // of the level-2 lists, so 40 * 40 * 40 = 64,000 frames in all.
  for (int level = 1; level <= 3; ++level) {
    std::vector<std::string> lists;
    for (int k = 0; k < (level == 3 ? 1 : 9); ++k) {
      lists.push_back(dir + "/c" + std::to_string(level) + "_" + std::to_string(k) + ".lst");
      if (FILE* f = std::fopen(lists.back().c_str(), "wb")) {
        // Line i of list k names below[(i + k) % 9]: list 2 names entries 2 to 8, 0, 1 and
        // repeats, four full cycles plus four lines.
        for (int i = 0; i < 40; ++i) std::fprintf(f, "%s\n", below[(i + k) % 9].c_str());
        std::fclose(f);
      }
    }
    // After level 3 only the top list's name is left, and it is what the loop opens.
    below = lists;
  }
  for (auto _ : state) {
    GFile* g = GFileOpen(below[0].c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2,
                         2, nullptr, nullptr, PrintError);
    if (!g) state.SkipWithError("open failed");
    GFileClose(g);
  }
}

}  // namespace

BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrueColourMitchellTo320x240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrueColourUnscaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PalettisedPaletteEvery30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass24WithMedian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSequenceOf1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenCyclingListsOfLists)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
