// The WAV header walk over any bytes: it ends, never reads outside the
// file, and a format it accepts lies inside the file and is one the
// conversion reads.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "media/sfile/wave_header.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;
};

uint32_t Read(void* context, uint64_t position, void* to, uint32_t n) {
  const auto* b = static_cast<const Bytes*>(context);
  if (position >= b->size) return 0;
  const uint64_t left = b->size - position;
  const uint32_t count = n < left ? n : static_cast<uint32_t>(left);
  std::memcpy(to, b->data + position, count);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes bytes{data, size};
  const vexa::sfile::WaveSource source{&bytes, size, Read};
  vexa::sfile::WaveFormat f{};
  char refused[160];
  const bool read = vexa::sfile::ParseWaveHeader(source, &f, nullptr, refused, sizeof refused);
  // A refusal's text is whole, and given only for files that are not read.
  if (std::memchr(refused, 0, sizeof refused) == nullptr || (read && refused[0])) std::abort();
  if (read) {
    if (f.dataStart > size || f.dataBytes > size - f.dataStart) std::abort();
    if (f.rate == 0 || (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) ||
        f.validBits == 0 || f.validBits > f.bits || (f.channels != 1 && f.channels != 2))
      std::abort();
  }
  return 0;
}
