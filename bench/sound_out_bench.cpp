// The sound side of playback per second of 44.1 kHz stereo sound: each
// frame's packet (1/30 s) decoded into an output's ring, then the sound
// service moving the ring into a device that always has room (decode plus
// ring service), as a multiple of real time on one core. The anchor copies
// the same decoded bytes twice (into the ring and out of it) with memcpy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "decoder/sound/decoder.h"
#include "decoder/sound_out/sound_service.h"
#include "encoder/sound/sound_encoder.h"

namespace {

constexpr uint32_t kRate = 44100, kChannels = 2, kSeconds = 10, kFps = 30;
constexpr uint32_t kPerSecond = kRate * kChannels * 2;

struct Packet {
  std::vector<uint8_t> data;
  uint32_t decodedBytes;
};

// Ten seconds of tones, coded and paced into one packet per frame.
std::vector<Packet> Packets(uint32_t flags) {
  const uint32_t total = kPerSecond * kSeconds;
  std::vector<int16_t> pcm(total / 2);
  for (size_t i = 0; i < pcm.size(); ++i) {
    const double t = double(i / 2) / kRate;
    pcm[i] = int16_t(std::lrint(6000 * std::sin(2 * 3.14159265 * (220 + 110 * (i & 1)) * t) +
                                2000 * std::sin(2 * 3.14159265 * 1760 * t)));
  }
  std::vector<Packet> packets;
  VexaAudioEncoder* e = VexaAudioEncoderOpen(kRate, kChannels, flags);
  size_t pos = 0;
  uint64_t delivered = 0;
  Packet p{{}, 0};
  uint32_t frame = 0;
  while (pos < total) {
    uint32_t room = 0;
    int16_t* at = VexaAudioEncoderInput(e, &room);
    const uint32_t n = uint32_t(std::min<size_t>(room, total - pos));
    std::memcpy(at, reinterpret_cast<const uint8_t*>(pcm.data()) + pos, n);
    pos += n;
    const uint8_t* coded = nullptr;
    uint32_t codedBytes = 0, decoded = 0;
    VexaAudioEncode(e, n, 8, &coded, &codedBytes, &decoded);
    p.data.insert(p.data.end(), coded, coded + codedBytes);
    p.decodedBytes += decoded;
    delivered += decoded;
    if (delivered >= uint64_t(kPerSecond) * (frame + 1) / kFps) {
      packets.push_back(std::move(p));
      p = Packet{{}, 0};
      ++frame;
    }
  }
  if (p.decodedBytes) packets.push_back(std::move(p));
  VexaAudioEncoderClose(e);
  return packets;
}

// A device that takes 50 ms at a time and keeps nothing.
std::vector<uint8_t> g_device(kPerSecond / 20);
uint64_t g_taken = 0;
uint32_t Ready(VexaSoundOutput*) {
  return 1;
}
uint32_t Lock(VexaSoundOutput*, uint8_t** memory, uint32_t* bytes) {
  *memory = g_device.data();
  *bytes = static_cast<uint32_t>(g_device.size());
  return 1;
}
void Unlock(VexaSoundOutput*, uint32_t bytes) {
  g_taken += bytes;
  benchmark::DoNotOptimize(g_device.data());
}

void BM_SoundOutput(benchmark::State& state) {
  const uint32_t flags = uint32_t(state.range(0));
  const std::vector<Packet> packets = Packets(flags);
  std::vector<uint8_t> ring(65536 * 4);
  for (auto _ : state) {
    VexaSoundOutput out{};
    out.ops.Ready = Ready;
    out.ops.Lock = Lock;
    out.ops.Unlock = Unlock;
    out.ringSize = static_cast<uint32_t>(ring.size());
    out.ringStart = out.readPosition = out.writePosition = ring.data();
    out.ringEnd = ring.data() + ring.size();
    out.chunk = kPerSecond / 20;
    out.sampleMask = 0xFFFFFFFFu;
    out.frameThreshold = static_cast<uint32_t>(packets.size());
    out.channels = kChannels;
    out.decoder = VexaAudioDecoderOpen(kRate, kChannels, flags);
    uint32_t frame = 1;
    for (const Packet& p : packets) {
      const uint8_t* at = p.data.data();
      const uint8_t* end = at + p.data.size();
      uint32_t remaining = p.decodedBytes;
      while (remaining) {
        const int16_t* samples = nullptr;
        uint32_t bytes = 0;
        VexaAudioDecode(out.decoder, at, end, &samples, &bytes, &at);
        const uint32_t n = bytes < remaining ? bytes : remaining;
        VexaSoundRingPut(&out, reinterpret_cast<const uint8_t*>(samples), n);
        remaining -= n;
      }
      VexaSoundServiceOutputs(&out, 1, frame++);
    }
    VexaSoundServiceOutputs(&out, 1, frame + 1);  // the end drains
    VexaAudioDecoderClose(out.decoder);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
  state.SetLabel(flags ? "DCT kind" : "real-DFT kind");
}

void BM_SoundOutputCopyAnchor(benchmark::State& state) {
  std::vector<uint8_t> src(kPerSecond * kSeconds, 1), ring(65536 * 4), dst(kPerSecond / 20);
  for (auto _ : state) {
    for (size_t at = 0; at < src.size(); at += dst.size()) {
      const size_t n = std::min(dst.size(), src.size() - at);
      std::memcpy(ring.data(), src.data() + at, n);
      std::memcpy(dst.data(), ring.data(), n);
      benchmark::DoNotOptimize(dst.data());
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SoundOutput)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundOutputCopyAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
