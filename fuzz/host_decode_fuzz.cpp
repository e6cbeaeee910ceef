// Fuzz target for the host's decode loop: arbitrary bytes opened as a movie
// from memory and decoded frame by frame, every track's sound included, into
// sinks that only count what they are given.
#include <cstdint>
#include <cstdio>

#include "decode_loop.h"
#include "movie_fuzz_limits.h"

namespace {

class CountingSink : public vexahost::DecodeSink {
 public:
  uint64_t pictureBytes = 0, soundBytes = 0;
  uint32_t sum = 0;
  bool Picture(const uint8_t* i420, size_t bytes) override {
    pictureBytes += bytes;
    if (bytes) sum += i420[0] + i420[bytes - 1];
    return true;
  }
  bool Sound(uint32_t, const void* pcm, uint32_t bytes) override {
    soundBytes += bytes;
    if (bytes) sum += static_cast<const uint8_t*>(pcm)[bytes - 1];
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t flags = 0;
  if (!MovieWithinFuzzLimits(data, size, &flags)) return 0;
  VexaMovie* m = VexaMovieOpenImage(
      data, size, flags | kVexaOpenNoReadThread | kVexaOpenNeverSkip | (7u << kVexaOpenScaleShift));
  if (!m) return 0;
  CountingSink sink;
  const bool pictures = m->decodedWidth && m->decodedHeight;
  vexahost::DecodeMovie(m, pictures, std::vector<bool>(m->trackCount, true), sink);
  VexaMovieClose(m);
  // Every sound frame decoded but a packet's last takes a word of the input,
  // and gives at most 7680 bytes: the sound is bounded by the file's length.
  if (sink.soundBytes > 4096ull * size + 8192) __builtin_trap();
  if (sink.sum == 0x12345678) std::puts("");
  return 0;
}
