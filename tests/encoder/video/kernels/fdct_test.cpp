// The forward DCT and quantisers: the scale the quantiser tables undo, the
// 64-bit products, the rounding rule, and a round trip through the decoder's
// inverse DCT.
#include "encoder/video/kernels/fdct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "decoder/video/idct.h"
#include "decoder/video/quant.h"
#include "kernel_check.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// 2048 a[u] a[v] times the orthonormal 2D DCT: what the integer transform
// approximates (a[0] = 1, a[i] = sqrt(2) cos(i pi / 16)).
void ScaledDct(const double in[64], double out[64]) {
  auto a = [](int i) { return i == 0 ? 1.0 : std::sqrt(2.0) * std::cos(i * kPi / 16); };
  auto c = [](int i) { return i == 0 ? std::sqrt(1.0 / 8) : 0.5; };
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          s += in[y * 8 + x] * std::cos((2 * y + 1) * u * kPi / 16) *
               std::cos((2 * x + 1) * v * kPi / 16);
      out[u * 8 + v] = 2048 * a(u) * a(v) * c(u) * c(v) * s;
    }
}

TEST(Fdct, FlatBlockOf255GivesTheDcValue2040) {
  uint8_t flat[64];
  std::fill(flat, flat + 64, 255);
  int32_t f[64];
  VexaFdct(flat, f);
  EXPECT_EQ(f[0], 4177920);
  for (int p = 1; p < 64; ++p) EXPECT_EQ(f[p], 0) << p;
  int16_t coef[64];
  VexaQuantIntra(0, coef, f);
  EXPECT_EQ(coef[0], 2040);
  for (int p = 1; p < 64; ++p) EXPECT_EQ(coef[p], 0) << p;

  int8_t zero[64] = {};
  VexaFdctSigned(zero, f);
  for (int p = 0; p < 64; ++p) EXPECT_EQ(f[p], 0) << p;
}

TEST(Fdct, FollowsTheScaledDctWithoutOverflowOnExtremeBlocks) {
  // Half-white blocks drive the column sums past what 32-bit products hold.
  vexatest::RandomTrials(7, 300, [&](std::mt19937& rng, int trial) {
    uint8_t s[64];
    int8_t r[64];
    for (int i = 0; i < 64; ++i) {
      const int y = i / 8, x = i % 8;
      switch (trial % 5) {
        case 0:
          s[i] = y < 2 ? 255 : 0;
          break;  // rows 0-1 white
        case 1:
          s[i] = (y < 2 || y > 5) ? 255 : 0;
          break;
        case 2:
          s[i] = ((x + y) & 1) ? 255 : 0;
          break;  // checkerboard
        case 3:
          s[i] = (x < 4) != (y < 4) ? 255 : 0;
          break;
        default:
          s[i] = static_cast<uint8_t>(rng());
          break;
      }
      r[i] = static_cast<int8_t>(trial & 1 ? s[i] - 128 : static_cast<int8_t>(rng()));
    }
    double in[64], want[64];
    int32_t f[64];
    for (int i = 0; i < 64; ++i) in[i] = s[i];
    ScaledDct(in, want);
    VexaFdct(s, f);
    for (int p = 0; p < 64; ++p) ASSERT_NEAR(f[p], want[p], 2500) << "at " << p;
    for (int i = 0; i < 64; ++i) in[i] = r[i];
    ScaledDct(in, want);
    VexaFdctSigned(r, f);
    for (int p = 0; p < 64; ++p) ASSERT_NEAR(f[p], want[p], 2500) << "signed at " << p;
  });
}

TEST(Fdct, QuantiserRoundsToNearestWithHalvesTowardMinusInfinity) {
  // Intra q = 0 has 524288 = 2^19 at the DC: the coefficient is F / 2048.
  struct Case {
    int32_t f;
    int16_t dc;
  } cases[] = {{1024, 0},   {1025, 1},       {-1024, -1},       {-1023, 0}, {3072, 1},
               {-3072, -2}, {4177920, 2040}, {-4177920, -2040}, {0, 0}};
  for (const Case& c : cases) {
    int32_t f[64] = {};
    f[0] = c.f;
    int16_t coef[64];
    VexaQuantIntra(0, coef, f);
    EXPECT_EQ(coef[0], c.dc) << c.f;
  }
  // The 64-bit product: a large transform value times the largest table value.
  int32_t f[64] = {};
  f[63] = 4000000;
  int16_t coef[64];
  VexaQuantIntra(0, coef, f);
  const int64_t want =
      (int64_t{4000000} * VexaQuantTables[kVexaQuantIntra][0][63] + (1 << 29) - 1) >> 30;
  EXPECT_EQ(coef[63], static_cast<int16_t>(want));
  VexaQuantInter(15, coef, f);
  EXPECT_EQ(coef[63],
            (int64_t{4000000} * VexaQuantTables[kVexaQuantInter][15][63] + (1 << 29) - 1) >> 30);
}

TEST(Fdct, QuantiserZeroRoundTripsThroughTheDecodersInverseDct) {
  vexatest::RandomTrials(3, 200, [&](std::mt19937& rng, int trial) {
    uint8_t s[64];
    const int base = static_cast<int>(rng() % 200);
    for (int i = 0; i < 64; ++i)
      s[i] = static_cast<uint8_t>(trial & 1 ? rng() : base + (i % 8) * 3 + (i / 8) * 2);
    int32_t f[64];
    int16_t coef[64];
    VexaFdct(s, f);
    VexaQuantIntra(0, coef, f);
    uint8_t back[64];
    VexaIdctPut(coef, VexaDequantTables[kVexaQuantIntra][0], back, 8);
    // Samples wrap modulo 256 (no clamping), so 255 may come back as 0.
    for (int i = 0; i < 64; ++i)
      ASSERT_LE(static_cast<uint8_t>(back[i] - s[i] + 3), 6) << "at " << i;
  });
}

}  // namespace

namespace {

// The SSE2 versions against the plain ones on random and extreme blocks, into
// guarded results at four alignments of the vector stores.
TEST(FdctSse2, GivesThePlainResults) {
  if (!VexaFdctSse2) GTEST_SKIP() << "no SSE2 in this build";
  const VexaFdctFunctions& plain = VexaFdctPlain;
  const VexaFdctFunctions& vec = *VexaFdctSse2;
  vexatest::RandomTrials(21, 5000, [&](std::mt19937& rng, int trial) {
    alignas(16) uint8_t s[64];
    alignas(16) int8_t r[64];
    for (int i = 0; i < 64; ++i) {
      const uint32_t v = rng();
      s[i] = trial % 4 == 0 ? (((i + i / 8) & 1) ? 255 : 0) : trial % 4 == 1 ? (v & 1) * 255 : v;
      r[i] = static_cast<int8_t>(trial % 4 == 0 ? (((i + i / 8) & 1) ? 127 : -128) : v >> 8);
    }
    const size_t misalign = 4 * (trial % 4);  // the results are whole 32-bit words
    auto transform = [&](auto fdct, const auto* in) {
      return vexatest::PlainEqualsVector(
          64 * 4, misalign, [&](uint8_t* d) { (plain.*fdct)(in, reinterpret_cast<int32_t*>(d)); },
          [&](uint8_t* d) { (vec.*fdct)(in, reinterpret_cast<int32_t*>(d)); });
    };
    ASSERT_TRUE(transform(&VexaFdctFunctions::fdct, s)) << "fdct";
    ASSERT_TRUE(transform(&VexaFdctFunctions::fdctSigned, r)) << "signed fdct";
    const uint32_t kind = trial & 1, q = (trial >> 1) & 15;
    auto quantised = [&](const int32_t* t) {
      return vexatest::PlainEqualsVector(
          64 * 2, misalign / 2,
          [&](uint8_t* d) {
            plain.quant(VexaQuantTables[kind][q], reinterpret_cast<int16_t*>(d), t);
          },
          [&](uint8_t* d) {
            vec.quant(VexaQuantTables[kind][q], reinterpret_cast<int16_t*>(d), t);
          });
    };
    int32_t a[64];
    plain.fdct(s, a);
    ASSERT_TRUE(quantised(a)) << "quantised";
    // Quantiser edges: halves of both signs and the largest magnitudes.
    for (int p = 0; p < 64; ++p)
      a[p] = static_cast<int32_t>(rng() % 2 ? rng() % 8388608 : 1024) * (p & 1 ? -1 : 1);
    ASSERT_TRUE(quantised(a)) << "quantiser edges";
  });
}

}  // namespace
