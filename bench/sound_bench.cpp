// Sound codec speed as a multiple of real time (44.1 kHz stereo, single
// thread, both kinds) and signal-to-noise ratio and bit rate against level.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "decoder/sound/decoder.h"
#include "encoder/sound/sound_encoder.h"

namespace {

constexpr uint32_t kRate = 44100, kChannels = 2;
// kSeconds is a double so frame counts and the real-time and bit-rate counters divide in floating
// point.
constexpr double kSeconds = 10;

// Ten seconds of a few moving tones over quiet noise.
const std::vector<int16_t>& Music() {
  // Built once on first call from a fixed seed, so every benchmark sees the same 441,000 frames
  // (882,000 interleaved samples). Peaks near 8,700 plus noise fit in int16.
  static std::vector<int16_t> pcm = [] {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, 200);
    const size_t frames = size_t(kRate * kSeconds);
    std::vector<int16_t> v(frames * kChannels);
    for (size_t i = 0; i < frames; ++i) {
      double t = double(i) / kRate;
      for (uint32_t c = 0; c < kChannels; ++c) {
        // Left and right differ by a one-radian phase in the gliding tone and by 200 Hz in the top
        // tone.
        double s = noise(rng) + 5000 * std::sin(2 * M_PI * (220 + 30 * std::sin(t)) * t + c) +
                   2500 * std::sin(2 * M_PI * 880 * t) * std::sin(3 * t) +
                   1200 * std::sin(2 * M_PI * (2500 + 200 * c) * t);
        v[i * kChannels + c] = int16_t(std::lrint(s));
      }
    }
    return v;
  }();
  return pcm;
}

// frameSizes and decodedSizes gain one entry per encoder call, and Decode walks decodedSizes to
// know how many bytes each decoder call yields.
struct Coded {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> frameSizes, decodedSizes;
};

Coded Encode(uint32_t flags, uint32_t level) {
  const std::vector<int16_t>& pcm = Music();
  Coded c;
  VexaAudioEncoder* e = VexaAudioEncoderOpen(kRate, kChannels, flags);
  // total is in bytes (882,000 samples × 2). Each pass copies at most the room the encoder offers,
  // so the last pass may be short.
  size_t pos = 0, total = pcm.size() * 2;
  while (pos < total) {
    uint32_t room = 0;
    int16_t* at = VexaAudioEncoderInput(e, &room);
    uint32_t n = uint32_t(std::min<size_t>(room, total - pos));
    std::memcpy(at, reinterpret_cast<const uint8_t*>(pcm.data()) + pos, n);
    pos += n;
    const uint8_t* coded = nullptr;
    uint32_t codedBytes = 0, decoded = 0;
    // Every call appends an entry even when it emits no bytes, which keeps decodedSizes in step
    // with the calls Decode makes.
    VexaAudioEncode(e, n, level, &coded, &codedBytes, &decoded);
    c.bytes.insert(c.bytes.end(), coded, coded + codedBytes);
    c.frameSizes.push_back(codedBytes);
    c.decodedSizes.push_back(decoded);
  }
  VexaAudioEncoderClose(e);
  return c;
}

std::vector<int16_t> Decode(uint32_t flags, const Coded& c) {
  std::vector<int16_t> out;
  out.reserve(Music().size());
  VexaAudioDecoder* d = VexaAudioDecoderOpen(kRate, kChannels, flags);
  const uint8_t* p = c.bytes.data();
  const uint8_t* end = p + c.bytes.size();
  for (uint32_t decoded : c.decodedSizes) {
    const int16_t* samples = nullptr;
    // The decoder advances p through the concatenated stream. decoded is in bytes, halved to get
    // int16 samples.
    VexaAudioDecode(d, p, end, &samples, nullptr, &p);
    out.insert(out.end(), samples, samples + decoded / 2);
  }
  VexaAudioDecoderClose(d);
  return out;
}

void BM_SoundEncode(benchmark::State& state) {
  const uint32_t flags = uint32_t(state.range(0));
  // Generates the signal before timing starts so the first iteration does not pay for it.
  Music();
  for (auto _ : state) benchmark::DoNotOptimize(Encode(flags, 0).bytes.data());
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
  state.SetLabel(flags ? "DCT kind" : "real-DFT kind");
}

void BM_SoundDecode(benchmark::State& state) {
  const uint32_t flags = uint32_t(state.range(0));
  // Encoded once outside the loop, so only decoding is timed.
  Coded c = Encode(flags, 0);
  for (auto _ : state) benchmark::DoNotOptimize(Decode(flags, c).data());
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
  state.SetLabel(flags ? "DCT kind" : "real-DFT kind");
}

// One pass per level: SNR (dB, and for the real-DFT kind also of the mid
// signal) and bit rate.
void BM_SoundQuality(benchmark::State& state) {
  const uint32_t flags = uint32_t(state.range(0)), level = uint32_t(state.range(1));
  Coded c;
  std::vector<int16_t> out;
  // Runs once because of Iterations(1), and c and out keep that pass for the measurement below.
  for (auto _ : state) {
    c = Encode(flags, level);
    out = Decode(flags, c);
  }
  const std::vector<int16_t>& pcm = Music();
  double s = 0, n = 0, sm = 0, nm = 0;
  // Steps one stereo frame at a time. s and n sum signal and error energy over both channels, and
  // sm and nm do the same for the mid signal (L+R)/2.
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    for (int k = 0; k < 2; ++k) {
      s += double(pcm[i + k]) * pcm[i + k];
      n += double(pcm[i + k] - out[i + k]) * (pcm[i + k] - out[i + k]);
    }
    double m = (pcm[i] + pcm[i + 1]) / 2.0, mo = (out[i] + out[i + 1]) / 2.0;
    sm += m * m;
    nm += (m - mo) * (m - mo);
  }
  // The 1e-9 floor keeps a lossless pass finite. Error energy one hundredth of the signal gives 20
  // dB.
  state.counters["snr_db"] = 10 * std::log10(s / std::max(n, 1e-9));
  state.counters["snr_mid_db"] = 10 * std::log10(sm / std::max(nm, 1e-9));
  // Bytes over 10 s, for example 160,000 bytes × 8 / 10 / 1000 = 128 kbit/s.
  state.counters["kbit_s"] = c.bytes.size() * 8 / kSeconds / 1000;
  state.SetLabel(flags ? "DCT kind" : "real-DFT kind");
}

}  // namespace

BENCHMARK(BM_SoundDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Both kinds at eight levels, sixteen single-pass runs.
BENCHMARK(BM_SoundQuality)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 4, 8, 16, 40, 99}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
