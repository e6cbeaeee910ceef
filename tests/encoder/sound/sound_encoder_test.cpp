// The sound encoder through our decoder: round trips over rates, channels and
// kinds with a signal-to-noise ratio that rises as the level falls, silence,
// the window protocol and the decoded-byte accounting.
#include "encoder/sound/sound_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "decoder/sound/decoder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A few tones (scaled to the rate) over quiet noise, interleaved.
std::vector<int16_t> TestSignal(uint32_t rate, uint32_t channels, uint32_t frames, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 150);
  std::vector<int16_t> pcm(size_t(frames) * channels);
  const double tones[] = {220.0, 1000.0, 2500.0, std::min(5000.0, 0.3 * rate)};
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c) {
      double v = noise(rng);
      for (int t = 0; t < 4; ++t)
        v += (3000.0 / (t + 1)) * std::sin(2 * kPi * tones[t] * (1 + 0.01 * c) * i / rate + t);
      pcm[size_t(i) * channels + c] = int16_t(std::lrint(v));
    }
  return pcm;
}

struct RoundTrip {
  std::vector<int16_t> decoded;
  size_t codedBytes = 0;
  uint32_t frames = 0;
};

// Encodes pcm frame by frame (the window protocol) and decodes every frame,
// keeping the decoded bytes each frame stands for.
RoundTrip EncodeAndDecode(uint32_t rate, uint32_t channels, uint32_t flags, uint32_t level,
                          const std::vector<int16_t>& pcm) {
  RoundTrip rt;
  VexaAudioEncoder* e = VexaAudioEncoderOpen(rate, channels, flags);
  VexaAudioDecoder* d = VexaAudioDecoderOpen(rate, channels, flags);
  EXPECT_NE(e, nullptr);
  EXPECT_NE(d, nullptr);
  if (!e || !d) return rt;
  size_t pos = 0;  // bytes of pcm placed
  const size_t total = pcm.size() * 2;
  while (pos < total) {
    uint32_t room = 0;
    int16_t* at = VexaAudioEncoderInput(e, &room);
    uint32_t n = uint32_t(std::min<size_t>(room, total - pos));
    std::memcpy(at, reinterpret_cast<const uint8_t*>(pcm.data()) + pos, n);
    pos += n;
    const uint8_t* coded = nullptr;
    uint32_t codedBytes = 0, decodedBytes = 0;
    VexaAudioEncode(e, n, level, &coded, &codedBytes, &decodedBytes);
    EXPECT_EQ(codedBytes % 4, 0u);
    const int16_t* out = nullptr;
    uint32_t outBytes = 0;
    const uint8_t* next = nullptr;
    VexaAudioDecode(d, coded, coded + codedBytes, &out, &outBytes, &next);
    EXPECT_EQ(next, coded + codedBytes) << "the decoder reads exactly the frame";
    EXPECT_LE(decodedBytes, outBytes);
    rt.decoded.insert(rt.decoded.end(), out, out + decodedBytes / 2);
    rt.codedBytes += codedBytes;
    rt.frames++;
  }
  VexaAudioEncoderClose(e);
  VexaAudioDecoderClose(d);
  return rt;
}

// Signal-to-noise ratio in dB over `stride` interleaved channels; with mid set,
// over the mid signal (L + R) / 2 of a stereo pair.
double Snr(const std::vector<int16_t>& a, const std::vector<int16_t>& b, bool mid = false) {
  double s = 0, n = 0;
  const size_t step = mid ? 2 : 1;
  for (size_t i = 0; i + step <= a.size(); i += step) {
    double x = mid ? (a[i] + a[i + 1]) / 2.0 : a[i];
    double y = mid ? (b[i] + b[i + 1]) / 2.0 : b[i];
    s += x * x;
    n += (x - y) * (x - y);
  }
  return n == 0 ? 200.0 : 10 * std::log10(s / n);
}

TEST(SoundEncoder, RoundTripsOverRatesChannelsAndKindsWithQualityFallingWithTheLevel) {
  for (uint32_t rate : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u})
    for (uint32_t channels : {1u, 2u})
      for (uint32_t flags : {0u, 1u}) {
        const uint32_t frames = rate / 2 + 123;  // half a second and a short tail
        std::vector<int16_t> pcm = TestSignal(rate, channels, frames, rate + channels);
        double lastSnr = 1e9, level0 = 0;
        size_t lastSize = ~size_t{0};
        for (uint32_t level : {0u, 1u, 2u, 4u, 8u, 16u, 40u, 99u}) {
          RoundTrip rt = EncodeAndDecode(rate, channels, flags, level, pcm);
          ASSERT_EQ(rt.decoded.size(), pcm.size()) << "decoded bytes add up to the PCM fed";
          // The real-DFT kind codes a stereo pair as one interleaved signal at
          // twice the rate, whose upper half (the difference of the channels)
          // lies above the hearing threshold's range: judge it by the mid.
          const bool mid = channels == 2 && flags == 0;
          double snr = Snr(pcm, rt.decoded, mid);
          std::string what = std::to_string(rate) + "/" + std::to_string(channels) + "/" +
                             std::to_string(flags) + " level " + std::to_string(level);
          if (level == 0) {
            EXPECT_GT(snr, 15.0) << what;
            level0 = snr;
          }
          EXPECT_LE(snr, lastSnr + 0.5) << what;
          EXPECT_LE(rt.codedBytes, lastSize) << what;
          if (level == 16) {
            EXPECT_LT(snr, level0 - 6) << what;
          }
          lastSnr = snr;
          lastSize = rt.codedBytes;
        }
      }
}

TEST(SoundEncoder, RoundTripsAtRatesBeyondTheSixteenBitRange) {
  // Older-format tracks carry rates above 65535. At effective rates above
  // 102,400 Hz neighbouring band starts fall on one bin, and the decoder's
  // band walk must still give each coefficient the scale of the band the
  // encoder coded it in.
  for (uint32_t rate : {44100u, 110000u, 192000u, 256000u})
    for (uint32_t channels : {1u, 2u})
      for (uint32_t flags : {0u, 1u}) {
        const std::string what =
            std::to_string(rate) + "/" + std::to_string(channels) + "/" + std::to_string(flags);
        VexaAudioParams p;
        ASSERT_TRUE(VexaAudioParamsFor(rate, channels, flags, &p));
        std::vector<uint32_t> starts(p.bandCount + 1);
        VexaAudioBandStarts(p, true, starts.data());
        uint32_t shared = 0;  // bands that start on the bin of the band before
        for (uint32_t i = 1; i < p.bandCount; ++i) shared += starts[i] == starts[i - 1];
        EXPECT_EQ(shared > 0, p.effectiveRate > 102400) << what;

        const uint32_t frames = rate / 8 + 123;
        std::vector<int16_t> pcm = TestSignal(rate, channels, frames, rate + channels);
        RoundTrip rt = EncodeAndDecode(rate, channels, flags, 0, pcm);
        ASSERT_EQ(rt.decoded.size(), pcm.size()) << what;
        // About 22 dB at every rate here; a scale taken from the wrong band
        // gives less than 1 dB.
        EXPECT_GT(Snr(pcm, rt.decoded, channels == 2 && flags == 0), 18.0) << what;
      }
}

TEST(SoundEncoder, SilenceStaysSilence) {
  for (uint32_t flags : {0u, 1u}) {
    VexaAudioEncoder* e = VexaAudioEncoderOpen(44100, 2, flags);
    ASSERT_NE(e, nullptr);
    VexaAudioParams p;
    VexaAudioParamsFor(44100, 2, flags, &p);
    // Every band's search ends at index 1, and a zero spectrum searched
    // directly does the same.
    std::vector<float> zero(64, 0.0f);
    EXPECT_EQ(VexaAudioScaleSearch(zero.data(), 64, 30.0f), 1u);
    RoundTrip rt = EncodeAndDecode(44100, 2, flags, 0, std::vector<int16_t>(44100, 0));
    for (int16_t v : rt.decoded) ASSERT_EQ(v, 0);
    // Every run has width 0: per transform the two floats, the scale bytes and
    // one 64-group run (9 bits) covering N - 2 coefficients.
    uint32_t room = 0;
    std::memset(VexaAudioEncoderInput(e, &room), 0, room);
    uint32_t codedBytes = 0;
    const uint8_t* coded = nullptr;
    VexaAudioEncode(e, room, 0, &coded, &codedBytes, nullptr);
    const uint32_t runs = (p.transformLength - 2 + 511) / 512;
    const uint32_t bits =
        (flags ? 2 : 0) + p.transformsPerFrame * (58 + 8 * p.bandCount + 9 * runs);
    EXPECT_EQ(codedBytes, (bits + 31) / 32 * 4) << flags;
    VexaAudioEncoderClose(e);
  }
}

TEST(SoundEncoder, WindowProtocolAndDecodedByteAccounting) {
  VexaAudioEncoder* e = VexaAudioEncoderOpen(22050, 2, 1);
  ASSERT_NE(e, nullptr);
  const uint32_t F = e->frameBytes, V = e->overlapBytes;
  uint32_t room = 0;
  EXPECT_EQ(VexaAudioEncoderInput(e, &room), e->inputWindow);
  EXPECT_EQ(room, F);
  int16_t* w = e->inputWindow;
  for (uint32_t i = 0; i < F / 2; ++i) w[i] = int16_t(i);
  uint32_t decoded = 0;
  VexaAudioEncode(e, F, 3, nullptr, nullptr, &decoded);
  EXPECT_EQ(decoded, F - V) << "the first call stands for F - V although it took F";
  // The last V bytes moved to the front; later calls place F - V after them.
  for (uint32_t i = 0; i < V / 2; ++i) ASSERT_EQ(w[i], int16_t(F / 2 - V / 2 + i));
  EXPECT_EQ(VexaAudioEncoderInput(e, &room), w + V / 2);
  EXPECT_EQ(room, F - V);
  VexaAudioEncode(e, F - V, 3, nullptr, nullptr, &decoded);
  EXPECT_EQ(decoded, F - V);
  // A short final portion: the frame stands only for what is left.
  VexaAudioEncode(e, 400, 3, nullptr, nullptr, &decoded);
  EXPECT_EQ(decoded, 400u + V) << "fed 2F - V + 400, reported 2(F - V) before";
  VexaAudioEncode(e, 0, 3, nullptr, nullptr, &decoded);
  EXPECT_EQ(decoded, 0u);
  EXPECT_EQ(e->bytesFed, e->bytesReported);
  // More than the room is clamped to it.
  VexaAudioEncode(e, 0xFFFFFFFFu, 3, nullptr, nullptr, &decoded);
  EXPECT_EQ(e->bytesFed, F + (F - V) + 400 + (F - V));
  VexaAudioEncoderClose(e);
  EXPECT_EQ(VexaAudioEncoderOpen(0, 1, 1), nullptr);
  EXPECT_EQ(VexaAudioEncoderOpen(8000, 3, 1), nullptr);
}

TEST(SoundEncoder, ShortTailRepeatsEachChannelsLastSample) {
  // A stereo real-DFT frame of one sample pair: the padding repeats left into
  // left and right into right, so the decoded first pair is close to it and
  // the channels stay apart.
  for (uint32_t flags : {0u, 1u}) {
    std::vector<int16_t> pcm = {12000, -12000};
    RoundTrip rt = EncodeAndDecode(8000, 2, flags, 0, pcm);
    ASSERT_EQ(rt.decoded.size(), 2u);
    EXPECT_NEAR(rt.decoded[0], 12000, 1500) << flags;
    EXPECT_NEAR(rt.decoded[1], -12000, 1500) << flags;
  }
}

// Amplitude of the tone at f Hz in mono pcm.
double ToneAmplitude(const std::vector<int16_t>& pcm, double f, uint32_t rate) {
  double re = 0, im = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    re += pcm[i] * std::cos(2 * kPi * f * i / rate);
    im += pcm[i] * std::sin(2 * kPi * f * i / rate);
  }
  return 2 * std::hypot(re, im) / pcm.size();
}

TEST(SoundEncoder, PositiveLevelsRaiseTheThresholdOfBand8AndUpOnly) {
  const uint32_t rate = 22050;
  std::vector<int16_t> pcm(rate);
  for (uint32_t i = 0; i < rate; ++i)
    pcm[i] = int16_t(std::lrint(4000 * std::sin(2 * kPi * 300 * i / rate) +   // band 3
                                400 * std::sin(2 * kPi * 3000 * i / rate)));  // band 16
  RoundTrip plain = EncodeAndDecode(rate, 1, 1, 0, pcm);
  RoundTrip raised = EncodeAndDecode(rate, 1, 1, 10, pcm);
  EXPECT_NEAR(ToneAmplitude(plain.decoded, 300, rate), 4000, 400);
  EXPECT_NEAR(ToneAmplitude(plain.decoded, 3000, rate), 400, 80);
  EXPECT_NEAR(ToneAmplitude(raised.decoded, 300, rate), 4000, 1200);
  // Its coefficients (about 76 dB) now lie 100 dB over the threshold of
  // hearing (about -5 dB there) and are dropped.
  EXPECT_LT(ToneAmplitude(raised.decoded, 3000, rate), 20);
}

TEST(SoundEncoder, ScaleIndexesAbove95AreWrittenAsTheyAre) {
  // At level 99 the threshold floor raises every band's index past 95;
  // the bytes stand as written and the decoder reads them as 95.
  VexaAudioEncoder* e = VexaAudioEncoderOpen(44100, 1, 0);
  ASSERT_NE(e, nullptr);
  uint32_t room = 0;
  int16_t* at = VexaAudioEncoderInput(e, &room);
  for (uint32_t i = 0; i < room / 2; ++i) at[i] = int16_t(3000 * std::sin(i * 0.05));
  const uint8_t* coded = nullptr;
  uint32_t codedBytes = 0;
  VexaAudioEncode(e, room, 99, &coded, &codedBytes, nullptr);
  VexaAudioBitReader br;
  VexaAudioBitReaderStart(&br, coded, coded + codedBytes);
  VexaAudioGetBits(&br, 29);
  VexaAudioGetBits(&br, 29);
  uint32_t above = 0;
  for (uint32_t k = 0; k < e->bandCount; ++k) above += VexaAudioGetBits(&br, 8) > 95;
  EXPECT_EQ(above, e->bandCount);
  VexaAudioEncoderClose(e);
}

TEST(SoundEncoder, ExtremeSignalsStayWithinTheCodedBufferAndDecode) {
  std::mt19937 rng(4);
  for (uint32_t flags : {0u, 1u}) {
    const uint32_t rate = 48000, channels = 2, frames = 20000;
    struct Signal {
      const char* name;
      std::vector<int16_t> pcm;
    } signals[3] = {{"full-scale noise", {}}, {"square", {}}, {"nyquist", {}}};
    for (uint32_t i = 0; i < frames * channels; ++i) {
      signals[0].pcm.push_back(int16_t(rng()));
      signals[1].pcm.push_back((i / channels / 40) % 2 ? 32767 : -32768);
      signals[2].pcm.push_back((i / channels) % 2 ? 32767 : -32768);
    }
    for (const auto& sig : signals) {
      VexaAudioEncoder* e = VexaAudioEncoderOpen(rate, channels, flags);
      ASSERT_NE(e, nullptr);
      size_t largest = 0;
      for (size_t pos = 0; pos < sig.pcm.size() * 2;) {
        uint32_t room = 0;
        int16_t* at = VexaAudioEncoderInput(e, &room);
        uint32_t n = uint32_t(std::min<size_t>(room, sig.pcm.size() * 2 - pos));
        std::memcpy(at, reinterpret_cast<const uint8_t*>(sig.pcm.data()) + pos, n);
        pos += n;
        uint32_t codedBytes = 0;
        VexaAudioEncode(e, n, 0, nullptr, &codedBytes, nullptr);
        largest = std::max<size_t>(largest, codedBytes);
      }
      EXPECT_LT(largest, e->frameBytes + e->frameBytes / 2) << sig.name << " " << flags;
      VexaAudioEncoderClose(e);
      RoundTrip rt = EncodeAndDecode(rate, channels, flags, 0, sig.pcm);
      ASSERT_EQ(rt.decoded.size(), sig.pcm.size());
      // Noise and the Nyquist tone lose what lies above the threshold of
      // hearing; the square wave's audible harmonics carry most of it.
      if (sig.name[0] == 's') {
        EXPECT_GT(Snr(sig.pcm, rt.decoded, flags == 0), 10.0) << flags;
      }
    }
  }
}

}  // namespace
