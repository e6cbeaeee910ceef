// The check of run-length coded frames that the Windows builds make before a
// frame goes to the platform's decompressor: arbitrary bytes as a frame of a
// small picture. A frame found whole is then decoded by a plain decoder that
// traps on any read past the frame or any pixel outside the picture, which
// is what the platform's decompressor must never be given.
#include <cstdint>
#include <vector>

#include "media/avi/rle_frame.h"

namespace {

void Decode(const uint8_t* data, size_t bytes, uint32_t width, uint32_t height, bool four) {
  std::vector<uint8_t> picture(size_t{width} * height);
  auto at = [&](size_t i) {
    if (i >= bytes) __builtin_trap();
    return data[i];
  };
  auto put = [&](uint64_t x, uint64_t y, uint8_t v) {
    if (x >= width || y >= height) __builtin_trap();
    picture[y * width + x] = v;
  };
  uint64_t x = 0, y = 0;
  size_t i = 0;
  while (i < bytes) {
    const uint8_t count = at(i), value = at(i + 1);
    i += 2;
    if (count) {
      for (uint32_t k = 0; k < count; ++k)
        put(x++, y, four ? (k & 1 ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      x += at(i);
      y += at(i + 1);
      i += 2;
      if (x > width || y > height) __builtin_trap();
    } else {
      for (uint32_t k = 0; k < value; ++k) {
        const uint8_t b = at(i + (four ? k / 2 : k));
        put(x++, y, four ? (k & 1 ? b & 15 : b >> 4) : b);
      }
      const size_t used = four ? (value + 1u) / 2 : value;
      i += used + (used & 1);
      if (i > bytes) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  const bool four = data[2] & 1;
  if (vexa::avi::RleFrameWhole(data + 3, size - 3, width, height, four))
    Decode(data + 3, size - 3, width, height, four);
  return 0;
}
