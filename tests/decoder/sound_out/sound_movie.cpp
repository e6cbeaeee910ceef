/*
 * Builds test movies whose frames carry sound packets. For each track, Encode synthesizes a sine
 * tone and codes it into frames. MakeSoundMovie then hands those frames out to picture frames,
 * pacing them by a running byte target. It also decodes the same packets to record the reference
 * sound. Each track's decoded bytes and per-frame packet counts go into parallel vectors of the
 * SoundMovie, and the ContainerBuilder's Build gives the file bytes.
 */
#include "sound_movie.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decoder/sound/decoder.h"
#include "encoder/sound/sound_encoder.h"

namespace vexatest {

namespace {

struct CodedFrame {
  std::vector<uint8_t> bytes;
  uint32_t decodedBytes;
};

// Fills totalBytes/2 interleaved 16-bit samples: i / channels is the sample time, and channel c
// plays hertz + 50c so channels differ. The input is handed over in pieces no larger than the room
// the encoder offers, and each encode call becomes one CodedFrame with the byte count it decodes
// to.
std::vector<CodedFrame> Encode(const SoundTrackSpec& t, uint64_t totalBytes) {
  std::vector<int16_t> pcm(totalBytes / 2);
  for (size_t i = 0; i < pcm.size(); ++i) {
    const double s = double(i / t.channels) / t.rate;
    pcm[i] = int16_t(std::lrint(
        8000 * std::sin(2 * 3.14159265358979323846 * (t.hertz + 50 * (i % t.channels)) * s)));
  }
  std::vector<CodedFrame> out;
  VexaAudioEncoder* e = VexaAudioEncoderOpen(t.rate, t.channels, t.dct ? 1 : 0);
  size_t pos = 0;
  const size_t total = pcm.size() * 2;
  // A null encoder skips the loop, leaving the list empty.
  while (e && pos < total) {
    uint32_t room = 0;
    int16_t* at = VexaAudioEncoderInput(e, &room);
    const uint32_t n = uint32_t(std::min<size_t>(room, total - pos));
    std::memcpy(at, reinterpret_cast<const uint8_t*>(pcm.data()) + pos, n);
    pos += n;
    const uint8_t* coded = nullptr;
    uint32_t codedBytes = 0, decodedBytes = 0;
    VexaAudioEncode(e, n, 20, &coded, &codedBytes, &decodedBytes);
    out.push_back({std::vector<uint8_t>(coded, coded + codedBytes), decodedBytes});
  }
  VexaAudioEncoderClose(e);
  return out;
}

}  // namespace

SoundMovie MakeSoundMovie(uint32_t frames, uint32_t num, uint32_t den,
                          const std::vector<SoundTrackSpec>& tracks) {
  SoundMovie movie;
  ContainerBuilder& b = movie.builder;
  b.rateNumerator = num;
  b.rateDenominator = den;
  b.frames.resize(frames);
  for (uint32_t f = 0; f < frames; ++f) b.frames[f].key = true;
  for (const SoundTrackSpec& t : tracks) {
    const uint64_t perSecond = 2ull * t.channels * t.rate;
    // Rounded up to a multiple of 4 bytes; e.g. stereo 22050 Hz gives 88200 per second, and 24
    // frames at 24/1 give 88200, already aligned.
    const uint64_t total = (perSecond * frames * den / num + 3) & ~uint64_t{3};
    const std::vector<CodedFrame> coded = Encode(t, total);
    VexaAudioDecoder* d = VexaAudioDecoderOpen(t.rate, t.channels, t.dct ? 1 : 0);
    std::vector<uint8_t> decoded;
    std::vector<uint32_t> packetBytes(frames, 0);
    uint32_t maxDecoded = 0;
    size_t next = 0;
    uint64_t delivered = 0;
    for (uint32_t f = 0; f < frames; ++f) {
      // Below 4/3 frames per second the lead rule falls short of the total:
      // the last frame takes the rest, as the writer does.
      const uint64_t target =
          f + 1 == frames ? total : perSecond * f * den / num + perSecond * 3 / 4;
      std::vector<uint8_t> data;
      uint32_t count = 0;
      while (next < coded.size() && delivered < target) {
        const CodedFrame& c = coded[next++];
        data.insert(data.end(), c.bytes.begin(), c.bytes.end());
        const int16_t* samples = nullptr;
        uint32_t bytes = 0;
        const uint8_t* after = nullptr;
        VexaAudioDecode(d, c.bytes.data(), c.bytes.data() + c.bytes.size(), &samples, &bytes,
                        &after);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(samples);
        // Keeps no more than the count the encoder reported for this frame.
        decoded.insert(decoded.end(), p, p + std::min(bytes, c.decodedBytes));
        count += c.decodedBytes;
        delivered += c.decodedBytes;
      }
      auto& frame = b.frames[f].bytes;
      if (count) {
        AppendAudioPacket(frame, count, data);
        packetBytes[f] = count;
        maxDecoded = std::max(maxDecoded, count);
      } else {
        AppendEmptyPacket(frame);
      }
    }
    VexaAudioDecoderClose(d);
    // The low bits hold the rate; the top bits mark stereo, 16-bit output and the coding kind.
    uint32_t flags = t.rate | (t.channels == 2 ? 0x20000000u : 0) |
                     (t.sixteenBit ? 0x40000000u : 0) | (t.dct ? 0x10000000u : 0x80000000u);
    b.tracks.push_back({maxDecoded, flags, t.id});
    movie.decoded.push_back(std::move(decoded));
    movie.packetBytes.push_back(std::move(packetBytes));
  }
  for (auto& f : b.frames) AppendWord(f.bytes, 4);  // an empty Y plane after its size word
  movie.bytes = b.Build();
  return movie;
}

}  // namespace vexatest
