// Two properties over arbitrary bytes, one per target:
// - fuzz_flic, as a Flic file: open, every frame into an exactly sized
//   buffer, the wrap past the last frame and a Goto, with no access outside
//   the buffers;
// - fuzz_flic_round_trip, as a clip (a small size from the first bytes, then
//   frames and palettes): written by the Flic writer and read back, every
//   frame and palette equal.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "media/flic/flic.h"

namespace {

std::string TempName(const char* what) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::exists("/dev/shm", ec)
                                  ? std::filesystem::path("/dev/shm")
                                  : std::filesystem::temp_directory_path(ec);
  return (dir / ("vexa_fuzz_flic_" + std::to_string(std::random_device()()) + what)).string();
}

[[maybe_unused]] void ReadAsFile(const uint8_t* data, size_t size) {
  static const std::string name = TempName(".flc");
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  QELFlic* flic = QELFlicOpen(name.c_str());
  if (!flic) return;
  // Large pictures would only measure the clears.
  if (vexa::flic::QELFlicFrameBytes(flic) <= (1u << 16)) {
    std::vector<uint8_t> buffer(vexa::flic::QELFlicFrameBytes(flic));
    const uint32_t frames = flic->frames + 2 < 24 ? flic->frames + 2 : 24;
    for (uint32_t i = 0; i < frames; ++i)
      if (QELFlicGetNext(flic, buffer.data()) > 2) __builtin_trap();
    QELFlicGoto(flic, flic->frames / 2, buffer.data());
  }
  QELFlicClose(flic);
}

[[maybe_unused]] void RoundTrip(const uint8_t* data, size_t size) {
  if (size < 4) return;
  const uint32_t w = 2 * (1 + data[0] % 24), h = 1 + data[1] % 24;
  const bool classic = data[2] == 0xC5;  // now and then the 320 x 200 path
  const uint32_t width = classic ? 320 : w, height = classic ? 200 : h;
  const size_t frameBytes = static_cast<size_t>(width) * height;
  data += 3;
  size -= 3;
  static const std::string name = TempName("_out.flc");
  QELOFlic* out = QELOFlicCreate(name.c_str(), width, height, -3336);
  if (!out) return;
  // Each frame: a flag byte (bit 0: a palette follows, bit 1: repeat the
  // last frame), then the pixels from the input (the small sizes), or a
  // pattern that the input bytes move (320 x 200).
  std::vector<std::vector<uint8_t>> frames, palettes;
  std::vector<uint8_t> frame(frameBytes, 0), palette(768, 0);
  size_t at = 0;
  while (at < size && frames.size() < 8) {
    const uint8_t flag = data[at++];
    if ((flag & 1) || frames.empty()) {
      for (size_t i = 0; i < 768; ++i)
        palette[i] = at < size ? data[(at + i) % size] : static_cast<uint8_t>(i);
      at += 16;
    }
    if (!(flag & 2)) {
      for (size_t i = 0; i < frameBytes; ++i) {
        const uint8_t v = size ? data[(at + (classic ? i / 97 : i)) % size] : 0;
        frame[i] = classic ? static_cast<uint8_t>((i % 320 < flag) ? v : frame[i]) : v;
      }
      at += classic ? 8 : frameBytes;
    }
    frames.push_back(frame);
    palettes.push_back(palette);
    if (!QELOFlicPutNext(out, frame.data(), palette.data())) __builtin_trap();
  }
  QELOFlicClose(out);
  QELFlic* in = QELFlicOpen(name.c_str());
  if (!in) __builtin_trap();
  std::vector<uint8_t> buffer(vexa::flic::QELFlicFrameBytes(in));
  for (size_t f = 0; f <= frames.size(); ++f) {
    const size_t k = f % frames.size();
    if (!QELFlicGetNext(in, buffer.data())) __builtin_trap();
    for (uint32_t y = 0; y < height; ++y)
      if (std::memcmp(buffer.data() + y * in->pitch, frames[k].data() + y * width, width))
        __builtin_trap();
    if (std::memcmp(QELFlicGetPalette(in), palettes[k].data(), 768)) __builtin_trap();
  }
  QELFlicClose(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef FLIC_ROUND_TRIP
  RoundTrip(data, size);
#else
  ReadAsFile(data, size);
#endif
  return 0;
}
