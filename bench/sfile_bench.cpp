// Sound input and compressed-sound writer speed, in times real time on one
// core: SFile converting 44.1 kHz 16-bit stereo to 22.05 kHz 8-bit mono
// (anchor: memcpy of the same source bytes), and CSFile writing one chunk
// per 1/30 s of 44.1 kHz 16-bit stereo as raw, Kavrin (quality 0 and 57)
// and Vexa sound (quality 150).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/csfile/csfile.h"
#include "media/sfile/sfile.h"
#include "temp_dir.h"

namespace {

// Four seconds at 44.1 kHz, and every buffer size below is derived from these two at 4 bytes per
// 16-bit stereo frame.
constexpr uint32_t kRate = 44100, kSeconds = 4;

// Builds 705,600 bytes (44,100 × 4 s × 4) of interleaved little-endian 16-bit samples. i/2 is the
// frame: odd i (right) steps by 0.031 and even i (left) by 0.047. The top six bits of a fixed-seed
// generator add noise from -32 to 31, so peaks near 12,031 stay inside 16 bits.
std::vector<uint8_t> Tone() {
  std::vector<uint8_t> pcm(kRate * kSeconds * 4);
  uint32_t seed = 7;
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int v = int(std::lrint(12000 * std::sin(double(i / 2) * (i % 2 ? 0.031 : 0.047)))) +
                  int(seed >> 26) - 32;
    pcm[2 * i] = uint8_t(v);
    pcm[2 * i + 1] = uint8_t(v >> 8);
  }
  return pcm;
}

// Members initialise in declaration order, so dir exists before File names wav and raw, and pcm is
// filled before the constructor body writes both files.
struct Files {
  vexatest::TempDir dir;
  std::vector<uint8_t> pcm = Tone();
  std::string wav = dir.File("tone.wav"), raw = dir.File("tone.raw");
  Files() {
    // A 44-byte PCM WAV header: a 16-byte format chunk, format 1 and 2 channels, then rate, byte
    // rate (44,100 × 4 = 176,400), block align 4, 16 bits and the data size.
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                              'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   2,   0};
    auto word = [&w](uint32_t v) {
      for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i)));
    };
    word(kRate);
    word(kRate * 4);
    w.insert(w.end(), {4, 0, 16, 0, 'd', 'a', 't', 'a'});
    word(uint32_t(pcm.size()));
    w.insert(w.end(), pcm.begin(), pcm.end());
    vexatest::WriteFileBytes(wav, w.data(), w.size());
    vexatest::WriteFileBytes(raw, pcm.data(), pcm.size());
  }
};

// A function-local static, so the files are written once, on first use, and every benchmark here
// reads the same pair.
Files& Shared() {
  static Files f;
  return f;
}

// kIsRate divides by elapsed seconds, so 4 s of sound per iteration gives times real time: 100
// iterations in 2 s report 200.
void RealTime(benchmark::State& state) {
  state.counters["x_real_time"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_SFileConvert(benchmark::State& state) {
  // Opened once outside the timed loop. SFileReset rewinds it each iteration, and the inner loop
  // pulls 16 KiB at a time until SFileGet returns 0.
  SFile* s = SFileOpen(Shared().wav.c_str(), 22050, 8, 1, 0, 0, 0, 0, 0, 0, nullptr);
  std::vector<uint8_t> out(16384);
  for (auto _ : state) {
    SFileReset(s);
    while (SFileGet(s, out.data(), uint32_t(out.size())) != 0) {
    }
    benchmark::DoNotOptimize(out.data());
  }
  SFileClose(s);
  RealTime(state);
}
BENCHMARK(BM_SFileConvert)->Unit(benchmark::kMillisecond);

void BM_MemcpyAnchor(benchmark::State& state) {
  const auto& pcm = Shared().pcm;
  std::vector<uint8_t> out(pcm.size());
  for (auto _ : state) {
    std::memcpy(out.data(), pcm.data(), pcm.size());
    benchmark::DoNotOptimize(out.data());
  }
  RealTime(state);
}
BENCHMARK(BM_MemcpyAnchor)->Unit(benchmark::kMillisecond);

// state.range(0): quality; range(1): 1 for a raw input (raw chunks).
void BM_CSFilePut(benchmark::State& state) {
  const uint32_t quality = uint32_t(state.range(0));
  const bool raw = state.range(1) != 0;
  const std::string out = Shared().dir.File("chunks.bin");
  for (auto _ : state) {
    CSFile* c = raw ? CSFileOpen(Shared().raw.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 kRate * 8 + 3, 0, nullptr)
                    : CSFileOpen(Shared().wav.c_str(), quality, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 nullptr);
    // Opening, output and closing all sit inside the timed loop, so each iteration writes
    // chunks.bin from scratch.
    QELFile* f = QELFileCreate(1 << 16, out.c_str());
    CSFileSetOutput(c, f);
    do {
      // Each call covers 5,880 bytes, 1/30 s of 16-bit stereo (1,470 frames), and calls repeat
      // until the writer reports an empty chunk.
      CSFilePut(c, kRate * 4 / 30);
    } while (c->chunkBytes != 0);
    QELFileClose(f);
    CSFileClose(c);
  }
  RealTime(state);
}
BENCHMARK(BM_CSFilePut)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({57, 0})
    ->Args({150, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
