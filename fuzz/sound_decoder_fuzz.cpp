// Arbitrary bytes through the sound decoder. The first two bytes choose the
// track (rate, channels, kind, and with bit 2 of the second byte a rate five
// times higher, as older-format tracks can carry); the rest is a packet of
// frames decoded one after another as a movie would, each call bounded by the
// packet's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoder/sound/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const uint32_t kRates[8] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 1};
  const uint32_t rate = (kRates[data[0] & 7] + (data[0] >> 3) * 7) * (data[1] & 4 ? 5 : 1);
  const uint32_t channels = 1 + (data[1] & 1);
  const uint32_t flags = (data[1] >> 1) & 1;
  VexaAudioDecoder* d = VexaAudioDecoderOpen(rate, channels, flags);
  if (!d) return 0;
  // The packet in a buffer of its own exact size, so any read past it shows.
  std::vector<uint8_t> packet(data + 2, data + size);
  const uint8_t* p = packet.data();
  const uint8_t* end = p + packet.size();
  for (int frames = 0; frames < 64; ++frames) {
    const int16_t* samples = nullptr;
    uint32_t bytes = 0;
    const uint8_t* next = nullptr;
    VexaAudioDecode(d, p, end, &samples, &bytes, &next);
    if (!samples || bytes != d->frameBytes - d->overlapBytes || next < p || next > end ||
        (next - p) % 4 != 0)
      std::abort();
    // Touch every delivered sample: the sanitizer checks the whole copied
    // range (a loop over the samples would trace a comparison per sample).
    static std::vector<uint8_t> sink;
    if (sink.size() < bytes) sink.resize(bytes);
    std::memcpy(sink.data(), samples, bytes);
    if (next == p) break;
    p = next;
  }
  VexaAudioDecoderClose(d);
  return 0;
}
