// QELFile sequential reading and writing against stdio, bit reads and writes,
// and HuffStartEncode on 65,536 symbols.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "utility/huffman/huff_encoder.h"
#include "utility/huffman/huff_tree_build.h"
#include "utility/qel_file/qel_file.h"

namespace {

// 64 MiB (67,108,864 bytes) per pass, which both tested chunk sizes divide exactly.
constexpr size_t kFileBytes = 64u << 20;

// A fixed path per tag, so each benchmark writes or reads its own file and removes it at the end.
std::string TempName(const char* tag) {
  return std::string("/tmp/vexa-bench-utility-") + tag + ".bin";
}

// Writes kFileBytes in chunks of `chunk` bytes (4 = one word per call).
void BM_QELFileWrite(benchmark::State& state) {
  // range(0) is the bytes per call and range(1) the buffer size handed to QELFileCreate. The
  // registrations pair 4 and 65,536 with 0 and 1 << 18.
  const uint32_t chunk = static_cast<uint32_t>(state.range(0));
  const int32_t bufferSize = static_cast<int32_t>(state.range(1));
  std::vector<uint8_t> data(chunk, 0x5A);
  std::string name = TempName("qw");
  for (auto _ : state) {
    QELFile* f = QELFileCreate(bufferSize, name.c_str());
    // Chunk 4 takes the word path, 16,777,216 QELFilePut32 calls per pass, while 65,536 makes
    // 1,024 QELFilePut calls.
    if (chunk == 4)
      for (size_t i = 0; i < kFileBytes; i += 4) QELFilePut32(f, static_cast<uint32_t>(i));
    else
      for (size_t i = 0; i < kFileBytes; i += chunk) QELFilePut(f, data.data(), chunk);
    // Closing is timed along with the writes.
    QELFileClose(f);
  }
  // Bytes per iteration times iterations, which the library reports as bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  std::remove(name.c_str());
}

void BM_StdioWrite(benchmark::State& state) {
  const uint32_t chunk = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> data(chunk, 0x5A);
  std::string name = TempName("sw");
  for (auto _ : state) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (chunk == 4)
      for (size_t i = 0; i < kFileBytes; i += 4) {
        uint32_t v = static_cast<uint32_t>(i);
        // One fwrite per 4-byte word in host byte order, the stdio counterpart of the word path.
        std::fwrite(&v, 4, 1, f);
      }
    else
      for (size_t i = 0; i < kFileBytes; i += chunk) std::fwrite(data.data(), 1, chunk, f);
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  std::remove(name.c_str());
}

// A 1 MiB block of i × 131 truncated to a byte, written 64 times, so both readers see the same
// input.
void MakeInput(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "wb");
  std::vector<uint8_t> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 131);
  for (size_t i = 0; i < kFileBytes; i += block.size())
    std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
}

void BM_QELFileRead(benchmark::State& state) {
  const uint32_t chunk = static_cast<uint32_t>(state.range(0));
  const int32_t bufferSize = static_cast<int32_t>(state.range(1));
  std::string name = TempName("in");
  MakeInput(name);
  std::vector<uint8_t> data(chunk);
  // The running sum of return values keeps the compiler from dropping the reads.
  uint32_t sum = 0;
  for (auto _ : state) {
    QELFile* f = QELFileOpen(bufferSize, name.c_str(), QELFileModeRead);
    if (chunk == 4)
      for (size_t i = 0; i < kFileBytes; i += 4) sum += QELFileGet32(f);
    else
      for (size_t i = 0; i < kFileBytes; i += chunk) sum += QELFileGet(f, data.data(), chunk);
    QELFileClose(f);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  std::remove(name.c_str());
}

void BM_StdioRead(benchmark::State& state) {
  const uint32_t chunk = static_cast<uint32_t>(state.range(0));
  std::string name = TempName("in2");
  MakeInput(name);
  std::vector<uint8_t> data(chunk);
  uint32_t sum = 0;
  for (auto _ : state) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (chunk == 4)
      for (size_t i = 0; i < kFileBytes; i += 4) {
        uint32_t v = 0;
        // Adds both the item count and the word read, so each read's result is used.
        sum += static_cast<uint32_t>(std::fread(&v, 4, 1, f)) + v;
      }
    else
      for (size_t i = 0; i < kFileBytes; i += chunk)
        sum += static_cast<uint32_t>(std::fread(data.data(), 1, chunk, f));
    std::fclose(f);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  std::remove(name.c_str());
}

// Random field widths 1..32; reported in bits per second.
constexpr size_t kFields = 4u << 20;

// Seed 1 makes the widths, 1 to 32, identical in BM_PutBits and BM_GetBits, so the reader asks for
// fields in the order they were written. 4,194,304 fields averaging 16.5 bits come to about 69
// million bits.
std::vector<uint32_t> Widths() {
  std::mt19937 rng(1);
  std::vector<uint32_t> w(kFields);
  for (auto& x : w) x = 1 + rng() % 32;
  return w;
}

void BM_PutBits(benchmark::State& state) {
  auto widths = Widths();
  // Total bits per pass, summed once so the counter becomes bits per second after kIsRate divides
  // by time.
  uint64_t bits = 0;
  for (uint32_t w : widths) bits += w;
  std::string name = TempName("bits");
  for (auto _ : state) {
    QELFile* f = QELFileCreate(1 << 17, name.c_str());
    uint32_t v = 0x9E3779B9;
    // v steps by a constant each field so the values written change.
    for (uint32_t w : widths) QELFilePutBits(f, v += 0x6D2B79F5, w);
    QELFileClose(f);
  }
  state.counters["bits/s"] = benchmark::Counter(static_cast<double>(bits * state.iterations()),
                                                benchmark::Counter::kIsRate);
  std::remove(name.c_str());
}

void BM_GetBits(benchmark::State& state) {
  auto widths = Widths();
  uint64_t bits = 0;
  for (uint32_t w : widths) bits += w;
  std::string name = TempName("bits2");
  // The file is written once before timing, and each pass reopens it and reads the same widths
  // back.
  QELFile* out = QELFileCreate(1 << 17, name.c_str());
  for (uint32_t w : widths) QELFilePutBits(out, w * 2654435761u, w);
  QELFileClose(out);
  uint32_t sum = 0;
  for (auto _ : state) {
    QELFile* f = QELFileOpen(1 << 17, name.c_str(), QELFileModeRead);
    for (uint32_t w : widths) sum += QELFileGetBits(f, w);
    QELFileClose(f);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["bits/s"] = benchmark::Counter(static_cast<double>(bits * state.iterations()),
                                                benchmark::Counter::kIsRate);
  std::remove(name.c_str());
}

// HuffStartEncode of a 16-bit encoder over 65,533 used values (all but the
// three escapes): uniform random counts (arg 0) or skewed counts (arg 1),
// with the fast tree builder (second arg 0) or the plain sorted list (1).
void BM_HuffStartEncode(benchmark::State& state) {
  // Chooses the tree builder for this run, and the end of the function restores the fast builder
  // so later benchmarks are unaffected.
  vexa::huff::UsePlainTreeBuild(state.range(1) != 0);
  std::string name = TempName("huff");
  QELFile* f = QELFileCreate(0, name.c_str());
  HuffEncoder* e = HuffOpen(0);
  HuffSetOutput(e, f);
  std::mt19937 rng(9);
  // The last three of 65,536 entries stay zero. The rest are uniform from 1 to 100,000, or 1 plus
  // a geometric draw with p = 0.0005 (mean near 2,000, long tail).
  std::vector<uint32_t> counts(65536, 0);
  std::geometric_distribution<uint32_t> skew(0.0005);
  for (uint32_t s = 0; s < 65533; ++s)
    counts[s] = state.range(0) ? 1 + skew(rng) : 1 + rng() % 100000;
  for (auto _ : state) {
    // Resetting the statistics and loading the counts into e->codes happen with timing paused, so
    // only HuffStartEncode is timed. hasStatistics is set by hand because no symbols pass through
    // the encoder here.
    state.PauseTiming();
    HuffInitStats(e);
    for (uint32_t s = 0; s < 65536; ++s) e->codes[s] = counts[s];
    e->hasStatistics = 1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(HuffStartEncode(e));
  }
  HuffClose(e);
  QELFileClose(f);
  std::remove(name.c_str());
  vexa::huff::UsePlainTreeBuild(false);
}

}  // namespace

// Word and 64 KiB calls, each with buffer size 0 and 1 << 18.
BENCHMARK(BM_QELFileWrite)
    ->Args({4, 0})
    ->Args({4, 1 << 18})
    ->Args({65536, 0})
    ->Args({65536, 1 << 18})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioWrite)->Arg(4)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QELFileRead)
    ->Args({4, 0})
    ->Args({4, 1 << 18})
    ->Args({65536, 0})
    ->Args({65536, 1 << 18})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioRead)->Arg(4)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetBits)->Unit(benchmark::kMillisecond);
// Uniform and skewed counts, each with the fast builder and then the plain one.
BENCHMARK(BM_HuffStartEncode)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
