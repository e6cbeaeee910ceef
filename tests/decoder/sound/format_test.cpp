// The sound frame format: 29-bit floats, track parameters at the threshold
// rates, band tables, bit packing and run coding.
#include "decoder/sound/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Expected fields of one encoded value: the tests read the exponent from the low 5 bits, the
// 23-bit mantissa from bits 5 to 27 and the sign from bit 28, so an encoded value fits in 29 bits.
struct Float29Case {
  float value;
  uint32_t exponent, mantissa, sign;
};

TEST(SoundFormat, Float29FieldsOfKnownValues) {
  const Float29Case cases[] = {
      {0.0f, 0, 0, 0},
      {-1.5f, 1, 3u << 21, 1},  // m = 1.5 x 2^22
      {0.25f, 0, 1u << 21, 0},  // below 1: fixed point, e = 0
      {16.0f, 5, 1u << 22, 0},  // 16 to 31 have e = 5
      {31.0f, 5, 31u << 18, 0},
      {0.99999994f, 0, 8388607, 0},   // rounds up to 2^23, limited to 2^23 - 1
      {-4194303.5f, 22, 8388607, 1},  // the largest the encoder sends
  };
  for (const auto& c : cases) {
    uint32_t f = VexaFloat29Encode(c.value);
    // The exponent is the 5 bits at the bottom of the word.
    EXPECT_EQ(f & 31, c.exponent) << c.value;
    EXPECT_EQ((f >> 5) & 0x7FFFFF, c.mantissa) << c.value;
    // Shifting by 28 leaves only the sign bit, which also shows that the encoder sets nothing
    // above bit 28.
    EXPECT_EQ(f >> 28, c.sign) << c.value;
  }
  // Ties to even: 2^-23 x 0.5 past a mantissa step.
  EXPECT_EQ((VexaFloat29Encode(2.0f + 3 * std::ldexp(1.0f, -22)) >> 5) & 0x7FFFFF, (1u << 22) + 2)
      << "1.5 ulp rounds to the even 2";
}

TEST(SoundFormat, Float29RoundTripsAndRefusesExponentsAbove23) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-4.0e6f, 4.0e6f);
  for (int i = 0; i < 2000; ++i) {
    // Dividing by 2^(i % 24) spreads the values over every exponent from 0 to 23, not just the
    // large ones that a uniform draw up to 4e6 would give.
    float x = u(rng) / (1 << (i % 24));
    float y = 1;
    ASSERT_TRUE(VexaFloat29Decode(VexaFloat29Encode(x), &y));
    // The tolerance is one mantissa step of 2^-23 relative to |x| when |x| is at least 1, and an
    // absolute 2^-23 below 1, where the format is fixed point with exponent 0.
    EXPECT_NEAR(y, x, std::max(std::fabs(x), 1.0f) * std::ldexp(1.0f, -23)) << x;
  }
  for (uint32_t e = 24; e < 32; ++e) {
    float y = 1;
    EXPECT_FALSE(VexaFloat29Decode(e | 12345u << 5, &y)) << e;
    EXPECT_EQ(y, 0.0f);
  }
  float y = 1;
  // A word built by hand with exponent 1, mantissa 3 << 21 and the sign bit decodes to -1.5, the
  // same fields the first table gives for -1.5.
  EXPECT_TRUE(VexaFloat29Decode(1 | (3u << 21) << 5 | 1u << 28, &y));
  EXPECT_EQ(y, -1.5f);
}

// One expected parameter set: L frameLength, N transformLength, T transformsPerFrame, H halfRate,
// F frameBytes, V overlapBytes, B bandCount.
struct ParamsCase {
  uint32_t rate, channels, flags;
  uint32_t L, N, T, H, F, V, B;
};

// Rows sit on both sides of each rate threshold. For example, 44100 keeps L = 2048 and 44099 drops
// to 1024. In every row F = L × channels × 2 and V = F / 16. Flag 1 halves H and N stays L, so T
// becomes 2 for stereo. Flag 0 gives N = L × channels and H = rate.
TEST(SoundFormat, TrackParametersAtTheThresholdRates) {
  const ParamsCase cases[] = {
      {44100, 2, 1, 2048, 2048, 2, 22050, 8192, 512, 25},
      {44100, 2, 0, 2048, 4096, 1, 44100, 8192, 512, 25},
      {44099, 1, 1, 1024, 1024, 1, 22050, 2048, 128, 25},
      {22050, 1, 1, 1024, 1024, 1, 11025, 2048, 128, 23},
      {22050, 1, 0, 1024, 1024, 1, 11025, 2048, 128, 23},
      {22049, 1, 1, 512, 512, 1, 11025, 1024, 64, 23},
      {8000, 1, 1, 512, 512, 1, 4000, 1024, 64, 18},
      {8000, 2, 0, 512, 1024, 1, 8000, 2048, 128, 22},
      {48000, 1, 1, 2048, 2048, 1, 24000, 4096, 256, 25},
      {1, 1, 1, 512, 512, 1, 1, 1024, 64, 1},
  };
  for (const auto& c : cases) {
    VexaAudioParams p;
    ASSERT_TRUE(VexaAudioParamsFor(c.rate, c.channels, c.flags, &p)) << c.rate;
    EXPECT_EQ(p.frameLength, c.L) << c.rate;
    EXPECT_EQ(p.transformLength, c.N) << c.rate;
    EXPECT_EQ(p.transformsPerFrame, c.T) << c.rate;
    EXPECT_EQ(p.halfRate, c.H) << c.rate;
    EXPECT_EQ(p.frameBytes, c.F) << c.rate;
    EXPECT_EQ(p.overlapBytes, c.V) << c.rate;
    EXPECT_EQ(p.bandCount, c.B) << c.rate << " " << c.channels << " " << c.flags;
  }
  VexaAudioParams p;
  // A rate of 0 and channel counts of 0 or 3 are rejected.
  EXPECT_FALSE(VexaAudioParamsFor(0, 1, 1, &p));
  EXPECT_FALSE(VexaAudioParamsFor(8000, 0, 1, &p));
  EXPECT_FALSE(VexaAudioParamsFor(8000, 3, 0, &p));
}

// An exhaustive sweep of every rate from 1 to 65535 for both channel counts and both flag values,
// about 262,000 parameter sets.
TEST(SoundFormat, BandStartsRiseStrictlyForEvery16BitRate) {
  // Holds bandCount + 1 starts: each band's first bin plus the end of the last band.
  uint32_t s[kVexaMaxBands + 1];
  for (uint32_t flags : {0u, 1u})
    for (uint32_t channels : {1u, 2u})
      for (uint32_t rate = 1; rate <= 65535; ++rate) {
        VexaAudioParams p;
        ASSERT_TRUE(VexaAudioParamsFor(rate, channels, flags, &p));
        VexaAudioBandStarts(p, true, s);
        // With the true argument the first start is 1. When bandCount is 0 the comparison is with
        // s[0] itself, so it always passes.
        ASSERT_EQ(s[0], p.bandCount ? 1u : s[0]);
        for (uint32_t i = 0; i < p.bandCount; ++i) ASSERT_LT(s[i], s[i + 1]) << rate;
        // The last entry closes the last band at half the transform length.
        ASSERT_EQ(s[p.bandCount], p.transformLength / 2);
      }
  VexaAudioParams p;
  VexaAudioParamsFor(22050, 1, 1, &p);
  // With false the first start stays 0, and each start is edge × (N/2) / halfRate in integer
  // division. For 22050 Hz mono with flag 1, N/2 = 512 and H = 11025, so 100 × 512 / 11025 = 4 and
  // 9500 × 512 / 11025 = 441.
  VexaAudioBandStarts(p, false, s);
  EXPECT_EQ(s[0], 0u) << "the encoder keeps 0";
  EXPECT_EQ(s[1], 100u * 512 / 11025);
  EXPECT_EQ(s[22], 9500u * 512 / 11025);
}

TEST(SoundFormat, Tables) {
  EXPECT_EQ(VexaBandScales[0], 1.0f);
  EXPECT_EQ(VexaBandScales[1], 1.1651987f);
  EXPECT_EQ(VexaBandScales[95], 2032357.0f);
  for (int i = 0; i < kVexaBandScaleCount; ++i)
    EXPECT_NEAR(VexaBandScales[i], std::pow(10.0, 0.0664 * i), std::pow(10.0, 0.0664 * i) * 1e-7);
  // An index past the table, here 200, returns the last entry, 95.
  EXPECT_EQ(VexaBandScale(200), VexaBandScales[95]);
  EXPECT_EQ(VexaBandEdges[24], 15500u);
  EXPECT_EQ(VexaRunLengths[15], 64);
}

// Reads what VexaAudioWriteRuns wrote, as the decoder does.
std::vector<int32_t> ReadRuns(VexaAudioBitReader* br, uint32_t count, std::vector<int>* runs) {
  // Slots start at 99999 so that any slot the reader never writes shows up as a mismatch.
  std::vector<int32_t> q(count, 99999);
  for (uint32_t j = 0; j < count;) {
    uint32_t groups = 1;
    int index = -1;
    // One flag bit per run. A 0 means one group of 8 values. A 1 is followed by a 4-bit index into
    // VexaRunLengths that gives the group count.
    if (VexaAudioGetBits(br, 1)) groups = VexaRunLengths[index = int(VexaAudioGetBits(br, 4))];
    // A -1 records a single-group run, so tests can compare the writer's run choices.
    runs->push_back(index);
    // The run is clipped at count, so an entry longer than what is left still ends at the last
    // value.
    uint32_t end = std::min(j + 8 * groups, count);
    // One 4-bit width applies to every value in the run.
    uint32_t w = VexaAudioGetBits(br, 4);
    for (; j < end; ++j) {
      // Width 0 reads no bits and gives zeros. Otherwise the magnitude is read, and then a sign
      // bit only when the magnitude is nonzero.
      int32_t v = w ? int32_t(VexaAudioGetBits(br, w)) : 0;
      if (v && VexaAudioGetBits(br, 1)) v = -v;
      q[j] = v;
    }
  }
  return q;
}

TEST(SoundFormat, RunCodingRoundTripsWithTheLongestEqualWidthRuns) {
  struct Case {
    const char* name;
    std::vector<int32_t> q;
    std::vector<int> runs;  // run index per run, -1 for a single group
    // Expected bits per run: 1 flag bit, 4 more index bits when a table entry is used, 4 width
    // bits, width bits per value and one sign bit per nonzero value. Silence therefore costs 1 + 4
    // + 4.
    uint32_t bits;
  };
  // 510 values make 63 full groups and one of 6.
  std::vector<int32_t> silent(510, 0);
  std::vector<int32_t> mixed(30, 0);
  mixed[0] = 5;   // group 0 width 3
  mixed[9] = -4;  // group 1 width 3
  // Group 3 covers values 24 to 29, all zero.
  mixed[17] = 1;  // group 2 width 1; group 3 (6 values) width 0
  const Case cases[] = {
      // 64 groups of width 0 (only 510 coefficients: the last group has 6):
      // index 15 covers them all, the reader cuts the run at the end.
      {"silence", silent, {15}, 1 + 4 + 4},
      // widths 3,3,1,0: a run of 2 (index 0), a single group (its neighbour
      // differs), then the last group alone takes the longest entry, cut at
      // the end.
      {"mixed", mixed, {0, -1, 15}, (5 + 4 + 16 * 3 + 2) + (1 + 4 + 8 * 1 + 1) + (5 + 4)},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buf(4096);
    VexaAudioBitWriter bw;
    VexaAudioBitWriterStart(&bw, buf.data(), uint32_t(buf.size()));
    VexaAudioWriteRuns(&bw, c.q.data(), uint32_t(c.q.size()));
    // Counted before Finish: 32 bits per completed word plus the bits pending in the current one.
    uint32_t bits = 32 * bw.words + bw.count;
    uint32_t bytes = VexaAudioBitWriterFinish(&bw);
    EXPECT_EQ(bits, c.bits) << c.name;
    VexaAudioBitReader br;
    VexaAudioBitReaderStart(&br, buf.data(), buf.data() + bytes);
    std::vector<int> runs;
    EXPECT_EQ(ReadRuns(&br, uint32_t(c.q.size()), &runs), c.q) << c.name;
    EXPECT_EQ(runs, c.runs) << c.name;
    // Every bit the reader took lay inside the whole words the writer flushed.
    EXPECT_FALSE(br.exhausted) << c.name;
  }
}

TEST(SoundFormat, RunCodingRoundTripsRandomCoefficients) {
  std::mt19937 rng(9);
  for (int round = 0; round < 50; ++round) {
    uint32_t count = 4094;
    std::vector<int32_t> q(count);
    int spread = 1 << (round % 16);
    // About a third of the values are nonzero, with magnitudes below a spread that doubles each
    // round up to 2^15.
    for (auto& v : q) v = (rng() % 3 == 0) ? int32_t(rng() % spread) * (rng() & 1 ? 1 : -1) : 0;
    for (auto& v : q) v = std::max(-32767, std::min(32767, v));
    std::vector<uint8_t> buf(16384);
    VexaAudioBitWriter bw;
    VexaAudioBitWriterStart(&bw, buf.data(), uint32_t(buf.size()));
    VexaAudioWriteRuns(&bw, q.data(), count);
    uint32_t bytes = VexaAudioBitWriterFinish(&bw);
    // 16384 bytes hold the worst case of 4094 values at 15 bits plus sign and run headers, so the
    // writer must not overflow.
    ASSERT_FALSE(bw.overflow);
    VexaAudioBitReader br;
    VexaAudioBitReaderStart(&br, buf.data(), buf.data() + bytes);
    std::vector<int> runs;
    ASSERT_EQ(ReadRuns(&br, count, &runs), q) << round;
  }
}

TEST(SoundFormat, BitPackingIsLeastSignificantBitFirstInLittleEndianWords) {
  uint8_t buf[8] = {};
  VexaAudioBitWriter bw;
  VexaAudioBitWriterStart(&bw, buf, 8);
  // Bits 0 and 1 are 0 and the 29 ones fill bits 2 to 30. The value 2 then puts 0 in bit 31 and 1
  // in bit 32. So byte 0 is 0xFC, byte 3 is 0x7F and byte 4 is 0x01. Finish rounds up to the two
  // whole words, 8 bytes.
  VexaAudioPutBits(&bw, 0, 2);
  VexaAudioPutBits(&bw, 0x1FFFFFFF, 29);  // crosses into the next word
  VexaAudioPutBits(&bw, 2, 2);            // bit 31 = 0, bit 32 = 1
  EXPECT_EQ(VexaAudioBitWriterFinish(&bw), 8u);
  EXPECT_EQ(buf[0], 0xFC);
  EXPECT_EQ(buf[3], 0x7F);
  EXPECT_EQ(buf[4], 0x01);
  // A capacity of 4 bytes fits the 32 ones; the 33rd bit sets overflow.
  VexaAudioBitWriterStart(&bw, buf, 4);
  VexaAudioPutBits(&bw, 0xFFFFFFFF, 32);
  VexaAudioPutBits(&bw, 1, 1);
  VexaAudioBitWriterFinish(&bw);
  EXPECT_TRUE(bw.overflow) << "bits past the capacity are dropped, not written";

  // The reader takes whole words only: 7 bytes hold one.
  uint8_t in[7] = {0x0F, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  VexaAudioBitReader br;
  // Of 7 bytes only the first word is readable. The 33rd bit reads as 0, sets exhausted, and next
  // stays at the end of that word.
  VexaAudioBitReaderStart(&br, in, in + 7);
  EXPECT_EQ(VexaAudioGetBits(&br, 4), 0xFu);
  EXPECT_EQ(VexaAudioGetBits(&br, 28), 0u);
  EXPECT_FALSE(br.exhausted);
  EXPECT_EQ(VexaAudioGetBits(&br, 1), 0u);
  EXPECT_TRUE(br.exhausted);
  EXPECT_EQ(br.next, in + 4);
}

// Halves go to the even neighbour, and results are clipped to the int16 range.
TEST(SoundFormat, SamplesRoundToEvenAndClip) {
  const std::pair<float, int> cases[] = {{0.5f, 0},           {1.5f, 2},         {-2.5f, -2},
                                         {2.4f, 2},           {32767.4f, 32767}, {40000.0f, 32767},
                                         {-32768.6f, -32768}, {-1e9f, -32768}};
  for (auto [v, want] : cases) EXPECT_EQ(VexaAudioToSample(v), want) << v;
}

// Each output is floor((held[i] × (m − i) + out[i] × i) / m). For i = 1: −1007 × 31 + 4 × 1 =
// −31213, and −31213 / 32 = −975.4, floored to −976. At i = 0 the output is held exactly.
TEST(SoundFormat, CrossFadeFloorsTheWeightedSum) {
  const uint32_t m = 32;
  std::vector<int16_t> held(m), out(m);
  for (uint32_t i = 0; i < m; ++i) {
    held[i] = int16_t(-1000 - int(i) * 7);
    out[i] = int16_t(3 + int(i));
  }
  std::vector<int16_t> got = out;
  VexaAudioCrossFade(held.data(), got.data(), m);
  for (uint32_t i = 0; i < m; ++i) {
    int num = held[i] * int(m - i) + out[i] * int(i);
    EXPECT_EQ(got[i], int16_t(std::floor(num / double(m)))) << i;
  }
  EXPECT_EQ(got[0], held[0]);
}

}  // namespace
