// The sound decoder over crafted frames (written here with the format's bit
// writer, including forms the encoder never makes), against a double-precision
// reference; cross-fade, hold-back, clipping and byte accounting.
#include "decoder/sound/decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/memory.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Transform {
  float c0 = 0, c1 = 0;
  std::vector<uint8_t> scaleBytes;  // B
  std::vector<int32_t> q;           // coefficients 2 .. N-1
  uint32_t c0Field = 0;             // when not 0, written in place of c0
  uint32_t c1Field = 0;             // when not 0, written in place of c1
};

struct Track {
  uint32_t rate, channels, flags;
  VexaAudioParams p;
  Track(uint32_t r, uint32_t c, uint32_t f) : rate(r), channels(c), flags(f) {
    VexaAudioParamsFor(r, c, f, &p);
  }
  bool dct() const { return flags & 1; }
};

std::vector<uint8_t> CraftFrame(const Track& tr, const std::vector<Transform>& ts) {
  std::vector<uint8_t> buf(3 * tr.p.frameBytes);
  VexaAudioBitWriter bw;
  VexaAudioBitWriterStart(&bw, buf.data(), uint32_t(buf.size()));
  if (tr.dct()) VexaAudioPutBits(&bw, 0, 2);
  for (const auto& t : ts) {
    VexaAudioPutBits(&bw, t.c0Field ? t.c0Field : VexaFloat29Encode(t.c0), 29);
    VexaAudioPutBits(&bw, t.c1Field ? t.c1Field : VexaFloat29Encode(t.c1), 29);
    for (uint8_t b : t.scaleBytes) VexaAudioPutBits(&bw, b, 8);
    VexaAudioWriteRuns(&bw, t.q.data(), uint32_t(t.q.size()));
  }
  buf.resize(VexaAudioBitWriterFinish(&bw));
  return buf;
}

Transform RandomTransform(const Track& tr, std::mt19937& rng, int maxQ) {
  Transform t;
  const uint32_t n = tr.p.transformLength;
  t.c0 = float(int(rng() % 200000) - 100000);
  t.c1 = float(int(rng() % 20000) - 10000) / 3;
  for (uint32_t i = 0; i < tr.p.bandCount; ++i)
    t.scaleBytes.push_back(uint8_t(rng() % 50));  // within 16 bits
  t.q.resize(n - 2);
  for (auto& v : t.q) v = (rng() % 4 == 0) ? int(rng() % (2 * maxQ + 1)) - maxQ : 0;
  return t;
}

// Reference: coefficients as the decoder reads them, inverse transform in
// double precision, scaled by 2 / sqrt(N), rounded and clipped.
std::vector<int16_t> Reference(const Track& tr, const std::vector<Transform>& ts) {
  const uint32_t n = tr.p.transformLength;
  std::vector<uint32_t> s(tr.p.bandCount + 1);
  VexaAudioBandStarts(tr.p, true, s.data());
  std::vector<std::vector<double>> outs;
  for (const auto& t : ts) {
    std::vector<double> c(n);
    c[0] = t.c0;
    c[1] = t.c1;
    for (uint32_t j = 2; j < n; ++j) {
      uint32_t band = 0;
      while (band + 1 < tr.p.bandCount && 2 * s[band + 1] <= j) band++;
      c[j] = t.q[j - 2] * double(VexaBandScale(t.scaleBytes[band]));
    }
    std::vector<double> y(n);
    for (uint32_t k = 0; k < n; ++k) {
      double v = 0;
      if (tr.dct()) {
        for (uint32_t j = 0; j < n; ++j) v += c[j] * std::cos(kPi * j * (k + 0.5) / n);
      } else {
        v = (c[0] + c[1] * ((k & 1) ? -1 : 1)) / 2;
        for (uint32_t j = 1; j < n / 2; ++j) {
          double a = 2 * kPi * double((uint64_t(j) * k) % n) / n;
          v += c[2 * j] * std::cos(a) + c[2 * j + 1] * std::sin(a);
        }
      }
      y[k] = v * 2 / std::sqrt(double(n));
    }
    outs.push_back(y);
  }
  std::vector<int16_t> pcm;
  for (uint32_t k = 0; k < n; ++k)
    for (const auto& y : outs)
      pcm.push_back(int16_t(std::max(-32768.0, std::min(32767.0, std::nearbyint(y[k])))));
  return pcm;
}

struct Decoder {
  VexaAudioDecoder* d;
  Decoder(const Track& tr) : d(VexaAudioDecoderOpen(tr.rate, tr.channels, tr.flags)) {}
  ~Decoder() { VexaAudioDecoderClose(d); }
};

const Track kTracks[] = {{8000, 1, 1},  {8000, 1, 0},  {22050, 2, 1}, {22050, 2, 0},
                         {44100, 1, 1}, {44100, 2, 0}, {32000, 2, 1}};

TEST(SoundDecoder, OpenRefusesRateZeroAndBadChannelCounts) {
  EXPECT_EQ(VexaAudioDecoderOpen(0, 1, 1), nullptr);
  EXPECT_EQ(VexaAudioDecoderOpen(44100, 0, 1), nullptr);
  EXPECT_EQ(VexaAudioDecoderOpen(44100, 3, 0), nullptr);
  VexaAudioDecoder* d = VexaAudioDecoderOpen(44100, 2, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->transformLength, 4096u);
  EXPECT_EQ(d->frameBytes, 8192u);
  EXPECT_EQ(d->overlapBytes, 512u);
  EXPECT_EQ(d->transformsPerFrame, 1u);
  EXPECT_EQ(d->bandCount, 25u);
  EXPECT_FLOAT_EQ(d->outputScale, 2.0f / 64);
  EXPECT_EQ(d->firstFrame, 1u);
  EXPECT_EQ(d->bandStarts[0], 1u);
  EXPECT_EQ(d->bandStarts[25], 2048u);
  VexaAudioDecoderClose(d);
}

TEST(SoundDecoder, CraftedFramesDecodeToTheReferenceInEveryKind) {
  std::mt19937 rng(11);
  for (const Track& tr : kTracks) {
    std::vector<Transform> ts;
    for (uint32_t t = 0; t < tr.p.transformsPerFrame; ++t)
      ts.push_back(RandomTransform(tr, rng, 40));
    std::vector<uint8_t> frame = CraftFrame(tr, ts);
    std::vector<int16_t> want = Reference(tr, ts);
    Decoder dec(tr);
    const int16_t* out = nullptr;
    uint32_t bytes = 0;
    const uint8_t* next = nullptr;
    VexaAudioDecode(dec.d, frame.data(), frame.data() + frame.size(), &out, &bytes, &next);
    EXPECT_EQ(bytes, tr.p.frameBytes - tr.p.overlapBytes);
    EXPECT_EQ(next, frame.data() + frame.size());
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(out[i] - want[i]));
    EXPECT_LE(worst, 1) << tr.rate << " " << tr.channels << " " << tr.flags;
  }
}

TEST(SoundDecoder, StereoDCTTakesLeftFromTheFirstTransform) {
  Track tr(22050, 2, 1);
  std::vector<Transform> ts(2);
  for (auto& t : ts) {
    t.scaleBytes.assign(tr.p.bandCount, 0);
    t.q.assign(tr.p.transformLength - 2, 0);
  }
  ts[0].c0 = 3200.0f;  // every run of width 0: the output is coefficient 0 alone
  ts[1].c0 = -6400.0f;
  std::vector<uint8_t> frame = CraftFrame(tr, ts);
  Decoder dec(tr);
  const int16_t* out = nullptr;
  VexaAudioDecode(dec.d, frame.data(), frame.data() + frame.size(), &out, nullptr, nullptr);
  const int left = int(std::nearbyint(3200.0 * 2 / 32)),
            right = int(std::nearbyint(-6400.0 * 2 / 32));
  for (uint32_t k = 0; k < tr.p.frameBytes / 2; k += 2) {
    ASSERT_EQ(out[k], left) << k;
    ASSERT_EQ(out[k + 1], right) << k;
  }
}

TEST(SoundDecoder, ScaleBytesAbove95ReadAs95AndLoudFramesClip) {
  Track tr(8000, 1, 0);
  Transform t;
  t.scaleBytes.assign(tr.p.bandCount, 95);
  t.q.assign(tr.p.transformLength - 2, 0);
  t.q[40] = 3;
  std::vector<uint8_t> a = CraftFrame(tr, {t});
  t.scaleBytes.assign(tr.p.bandCount, 200);
  std::vector<uint8_t> b = CraftFrame(tr, {t});
  Decoder da(tr), db(tr);
  const int16_t *oa = nullptr, *ob = nullptr;
  VexaAudioDecode(da.d, a.data(), a.data() + a.size(), &oa, nullptr, nullptr);
  VexaAudioDecode(db.d, b.data(), b.data() + b.size(), &ob, nullptr, nullptr);
  EXPECT_TRUE(std::equal(oa, oa + tr.p.frameBytes / 2, ob));
  int clipped = 0;
  for (uint32_t i = 0; i < tr.p.frameBytes / 2; ++i)
    clipped += (oa[i] == 32767) + (oa[i] == -32768);
  EXPECT_GT(clipped, 100) << "3 x 2032357 swings far beyond 16 bits";
  EXPECT_GT(*std::max_element(oa, oa + tr.p.frameBytes / 2), 32766);
  EXPECT_LT(*std::min_element(oa, oa + tr.p.frameBytes / 2), -32767);
}

TEST(SoundDecoder, LaterFramesBlendWithTheHeldBackTail) {
  std::mt19937 rng(5);
  for (const Track& tr : {Track(8000, 1, 1), Track(44100, 2, 0)}) {
    std::vector<Transform> ta, tb;
    for (uint32_t t = 0; t < tr.p.transformsPerFrame; ++t) {
      ta.push_back(RandomTransform(tr, rng, 20));
      tb.push_back(RandomTransform(tr, rng, 20));
    }
    std::vector<uint8_t> a = CraftFrame(tr, ta), b = CraftFrame(tr, tb);
    const uint32_t samples = tr.p.frameBytes / 2, m = tr.p.overlapBytes / 2;
    Decoder alone(tr), both(tr);
    const int16_t* out = nullptr;
    VexaAudioDecode(alone.d, b.data(), b.data() + b.size(), &out, nullptr, nullptr);
    std::vector<int16_t> plainB(out, out + samples);
    VexaAudioDecode(both.d, a.data(), a.data() + a.size(), &out, nullptr, nullptr);
    std::vector<int16_t> tailA(out + samples - m, out + samples);
    uint32_t bytes = 0;
    VexaAudioDecode(both.d, b.data(), b.data() + b.size(), &out, &bytes, nullptr);
    EXPECT_EQ(bytes, tr.p.frameBytes - tr.p.overlapBytes);
    for (uint32_t i = 0; i < m; ++i) {
      int num = tailA[i] * int(m - i) + plainB[i] * int(i);
      ASSERT_EQ(out[i], int(std::floor(num / double(m)))) << i;
    }
    EXPECT_TRUE(std::equal(out + m, out + samples, plainB.begin() + m));
    // Restarted (a looped movie's next pass), it blends b with nothing:
    // b decodes as it does in a new decoder.
    VexaAudioDecoderRestart(both.d);
    VexaAudioDecode(both.d, b.data(), b.data() + b.size(), &out, nullptr, nullptr);
    EXPECT_TRUE(std::equal(out, out + samples, plainB.begin()));
  }
}

TEST(SoundDecoder, ByteAccountingWalksPacketsAndStopsAtTheEnd) {
  std::mt19937 rng(8);
  Track tr(22050, 1, 1);
  std::vector<uint8_t> packet;
  std::vector<size_t> sizes;
  for (int f = 0; f < 3; ++f) {
    std::vector<uint8_t> fr = CraftFrame(tr, {RandomTransform(tr, rng, 100)});
    sizes.push_back(fr.size());
    packet.insert(packet.end(), fr.begin(), fr.end());
  }
  Decoder dec(tr);
  const uint8_t* p = packet.data();
  for (size_t size : sizes) {
    const uint8_t* next = nullptr;
    VexaAudioDecode(dec.d, p, packet.data() + packet.size(), nullptr, nullptr, &next);
    ASSERT_EQ(size_t(next - p), size);
    p = next;
  }
  EXPECT_EQ(p, packet.data() + packet.size());

  // Cut short at every length: exactly `cut` bytes on the heap, so a read at
  // or past the end would be caught; only whole words are consumed.
  for (size_t cut = 0; cut <= sizes[0]; ++cut) {
    std::vector<uint8_t> part(packet.begin(), packet.begin() + cut);
    Decoder d2(tr);
    const int16_t* out = nullptr;
    uint32_t bytes = 0;
    const uint8_t* next = nullptr;
    const uint8_t* in = part.empty() ? nullptr : part.data();
    VexaAudioDecode(d2.d, in, in + cut, &out, &bytes, &next);
    ASSERT_EQ(size_t(next - in), cut / 4 * 4) << cut;
    ASSERT_EQ(bytes, tr.p.frameBytes - tr.p.overlapBytes);
    ASSERT_NE(out, nullptr);
  }
}

TEST(SoundDecoder, EmptyAndInvalidInputGiveSilenceAndConsumeLittle) {
  for (const Track& tr : {Track(8000, 1, 1), Track(8000, 2, 0)}) {
    Decoder dec(tr);
    const int16_t* out = nullptr;
    uint32_t bytes = 0;
    const uint8_t* next = reinterpret_cast<const uint8_t*>(1);
    uint8_t dummy[4];
    VexaAudioDecode(dec.d, dummy, dummy, &out, &bytes, &next);
    EXPECT_EQ(next, dummy);
    EXPECT_EQ(bytes, tr.p.frameBytes - tr.p.overlapBytes);
    for (uint32_t i = 0; i < tr.p.frameBytes / 2; ++i) ASSERT_EQ(out[i], 0);
  }
}

TEST(SoundDecoder, ARefusedExponentMakesTheRestOfThePacketSilence) {
  // A packet of two frames (and a stray byte) whose first frame carries an
  // exponent of 31: the frame decodes what it read before that value, and
  // its end is unknown, so the call consumes the packet's whole words and the
  // caller's next call decodes nothing more of it.
  struct Case {
    Track track;
    uint32_t refusedIn;  // transform whose coefficient 1 is refused (0: coefficient 0 of the first)
  } cases[] = {{Track(8000, 1, 1), 0}, {Track(8000, 2, 0), 0}, {Track(22050, 2, 1), 1}};
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    const Track& tr = c.track;
    std::vector<Transform> ts;
    for (uint32_t t = 0; t < tr.p.transformsPerFrame; ++t)
      ts.push_back(RandomTransform(tr, rng, 20));
    // What the damaged frame decodes to: everything before the refused value.
    std::vector<Transform> sound = ts;
    Transform& damaged = sound[c.refusedIn];
    damaged.c1 = 0;
    if (c.refusedIn == 0) {
      ts[0].c0Field = 31 | 1u << 20;
      damaged.c0 = 0;
    } else {
      ts[c.refusedIn].c1Field = 24 | 5u << 9;
    }
    damaged.q.assign(tr.p.transformLength - 2, 0);
    std::vector<uint8_t> packet = CraftFrame(tr, ts);
    std::vector<uint8_t> good = CraftFrame(tr, {RandomTransform(tr, rng, 20)});
    packet.insert(packet.end(), good.begin(), good.end());
    packet.push_back(0x55);
    const uint8_t* wordsEnd = packet.data() + packet.size() / 4 * 4;

    Decoder dec(tr);
    const int16_t* out = nullptr;
    const uint8_t* next = nullptr;
    VexaAudioDecode(dec.d, packet.data(), packet.data() + packet.size(), &out, nullptr, &next);
    EXPECT_EQ(next, wordsEnd) << tr.rate << "/" << tr.channels << "/" << tr.flags;
    const std::vector<int16_t> want = Reference(tr, sound);
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(out[i] - want[i]));
    EXPECT_LE(worst, 1);
    const uint32_t samples = tr.p.frameBytes / 2, m = tr.p.overlapBytes / 2;
    std::vector<int16_t> tail(out + samples - m, out + samples);
    // The next call finds no whole word left: the tail fades out into silence.
    VexaAudioDecode(dec.d, next, packet.data() + packet.size(), &out, nullptr, &next);
    EXPECT_EQ(next, wordsEnd);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < samples; ++i) {
      const int faded = i < m ? int(std::floor(tail[i] * double(m - i) / m)) : 0;
      wrong += out[i] != faded;
    }
    EXPECT_EQ(wrong, 0u) << tr.rate << "/" << tr.channels << "/" << tr.flags;
  }
}

TEST(SoundDecoder, ASignBitPastTheEndOfACutFrameLeavesTheCoefficientZero) {
  // One run of width 4 over all coefficients, every value -9: cut the frame
  // where a magnitude ends on a word boundary, so its sign bit lies just past
  // the end. That coefficient and all after it are 0.
  for (const Track& tr : {Track(8000, 1, 0), Track(22050, 1, 1)}) {
    const uint32_t n = tr.p.transformLength;
    Transform t;
    t.c0 = 1000;
    t.c1 = -700;
    t.scaleBytes.assign(tr.p.bandCount, 30);
    std::vector<uint8_t> frame(3 * tr.p.frameBytes);
    VexaAudioBitWriter bw;
    VexaAudioBitWriterStart(&bw, frame.data(), uint32_t(frame.size()));
    uint32_t bits = 0;
    auto put = [&](uint32_t v, uint32_t width) {
      VexaAudioPutBits(&bw, v, width);
      bits += width;
    };
    if (tr.dct()) put(0, 2);
    put(VexaFloat29Encode(t.c0), 29);
    put(VexaFloat29Encode(t.c1), 29);
    for (uint8_t b : t.scaleBytes) put(b, 8);
    put(1, 1);
    put(15, 4);  // 64 groups: to the end of the transform
    put(4, 4);
    uint32_t cutAt = 0;  // coefficient whose magnitude ends a word
    size_t cut = 0;      // bytes up to that word boundary
    for (uint32_t j = 2; j < n; ++j) {
      put(9, 4);
      if (cutAt == 0 && bits % 32 == 0) {
        cutAt = j;
        cut = bits / 8;
      }
      put(1, 1);
    }
    frame.resize(VexaAudioBitWriterFinish(&bw));
    ASSERT_NE(cutAt, 0u);
    t.q.assign(n - 2, 0);
    for (uint32_t j = 2; j < cutAt; ++j) t.q[j - 2] = -9;
    const std::vector<int16_t> want = Reference(tr, {t});

    std::vector<uint8_t> part(frame.begin(), frame.begin() + long(cut));
    Decoder dec(tr);
    const int16_t* out = nullptr;
    const uint8_t* next = nullptr;
    VexaAudioDecode(dec.d, part.data(), part.data() + part.size(), &out, nullptr, &next);
    EXPECT_EQ(next, part.data() + cut);
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(out[i] - want[i]));
    EXPECT_LE(worst, 1) << tr.rate << "/" << tr.flags << ": cut before coefficient " << cutAt
                        << "'s sign";
  }
}

}  // namespace
