// Opens arbitrary bytes as a Kavrin stream (from a file), counts every track's
// chunk bytes, decodes every frame into an exactly sized buffer, reads every
// track's sound into exactly sized buffers, loops past the end, rewinds and
// closes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kavrin/kavin.h"

namespace {

std::string TempName() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::exists("/dev/shm", ec)
                                  ? std::filesystem::path("/dev/shm")
                                  : std::filesystem::temp_directory_path(ec);
  return (dir / ("vexa_fuzz_kavrin_" + std::to_string(std::random_device()()) + ".kvn")).string();
}

uint32_t Word(const uint8_t* data, size_t size, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= size) std::memcpy(&v, data + at, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large pictures would only measure the painters (their sizes are checked
  // by the open itself, which the tests cover).
  if (static_cast<uint64_t>(Word(data, size, 4)) * Word(data, size, 8) > (1u << 14)) return 0;
  static const std::string name = TempName();
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  KavinMovie* m = KavinOpen(name.c_str(), 0, size & 1 ? 1u << 20 : 0);
  if (!m) return 0;
  const uint32_t x = size & 2 ? 4 : 0;
  const uint32_t pitch = m->header.width + x;
  std::vector<uint8_t> picture(static_cast<size_t>(pitch) * m->header.height);
  KavinSetOutput(m, x, 0, pitch, m->header.height, picture.data(), 0);
  std::vector<uint8_t> sound(1 << 15);
  const uint32_t frames = m->entries + 3 < 16 ? m->entries + 3 : 16;
  uint32_t sum = 0;
  // The tracks' chunk totals leave the stream where it was.
  for (uint32_t t = 0; t < kKavinTracks; ++t) {
    const uint32_t before = m->currentFrame;
    uint32_t largest = 0;
    const uint64_t total = KavinTrackChunkBytes(m, t, &largest);
    if (largest > total || m->currentFrame != before) __builtin_trap();
  }
  for (uint32_t i = 0; i < frames; ++i) {
    KavinDecodeFrame(m);
    for (uint32_t t = 0; t < kKavinTracks; ++t) {
      const uint32_t got = KavinReadTrackSound(1u << (13 + t), m, sound.data(),
                                               static_cast<uint32_t>(sound.size()) >> (t & 3));
      if (got > (sound.size() >> (t & 3))) __builtin_trap();
      if (got) sum += sound[got - 1];
    }
    KavinAdvanceFrame(m);
    if (i == frames / 2) KavinRewind(m);
  }
  KavinClose(m);
  return static_cast<int>(sum & 0);
}
