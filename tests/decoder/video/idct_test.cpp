// The inverse DCT: golden cases, a double-precision reference for well-formed
// blocks, and the SSE2 forms against the plain ones.
#include "decoder/video/idct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/features.h"
#include "decoder/video/quant.h"
#include "kernel_check.h"

namespace {

// Looks up the intra dequantisation table for quantiser q; the DC-only cases use q = 0 only.
const uint32_t* Intra(uint32_t q) {
  return VexaDequantTables[kVexaQuantIntra][q];
}

// Every one of the 64 samples must equal the case's value, so a DC-only block is flat. The cases
// show wrapping rather than clamping: a DC of 2040 gives 255, 2047 gives 0 and -100 gives 243.
TEST(Idct, DcOnlyBlocksAreFlatAndWrap) {
  struct Case {
    int16_t dc;
    uint8_t sample;
  } cases[] = {{2040, 255}, {2047, 0}, {0, 0}, {8, 1}, {-100, 243}};
  for (const Case& c : cases) {
    int16_t coef[64] = {};
    coef[0] = c.dc;
    uint8_t out[64];
    VexaIdctPut(coef, Intra(0), out, 8);
    for (uint8_t v : out) EXPECT_EQ(v, c.sample) << c.dc;
  }
}

// Checks the unrounded integer results against a direct double-precision sum over all 64 basis
// functions.
TEST(Idct, AgreesWithADoublePrecisionTransform) {
  std::mt19937 rng(3);
  const double pi = std::acos(-1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const uint32_t q = trial % 16;
    const VexaQuantKind kind = trial & 1 ? kVexaQuantInter : kVexaQuantIntra;
    int16_t coef[64] = {};
    // Coefficients as a quantiser would give them for a real block: the DC near
    // mid-grey, AC terms of a few tens of sample units.
    coef[0] = static_cast<int16_t>(std::lround((900 + rng() % 200) / VexaQuantFactor(kind, q, 0)));
    for (int p = 1; p < 64; ++p)
      if (rng() % 4 == 0)
        coef[p] =
            static_cast<int16_t>(std::lround((static_cast<int>(rng() % 161) - 80) /
                                             VexaQuantFactor(kind, q, static_cast<uint32_t>(p))));
    int32_t got[64];
    VexaIdctResults(coef, VexaDequantTables[kind][q], got);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        double s = 0;
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u) {
            const double ku = u ? std::sqrt(2.0) : 1.0, kv = v ? std::sqrt(2.0) : 1.0;
            // The reference rebuilds each dequantised value by dividing the quantiser factor by
            // sqrt(2)·cos(kπ/16) for each nonzero frequency k. The test passes only if the tables
            // carry that per-axis scale.
            const double f = VexaQuantFactor(kind, q, v * 8 + u) /
                             (u ? std::sqrt(2.0) * std::cos(u * pi / 16) : 1) /
                             (v ? std::sqrt(2.0) * std::cos(v * pi / 16) : 1);
            // The sqrt(2) weights on nonzero frequencies, with the final division by 8, give the
            // orthonormal 2-D inverse DCT. For u = v = 0 the weight is 1/8.
            s += ku * kv * coef[v * 8 + u] * f * std::cos((2 * x + 1) * u * pi / 16) *
                 std::cos((2 * y + 1) * v * pi / 16);
          }
        // Allows up to 1.5 sample units of integer rounding error.
        EXPECT_NEAR(got[y * 8 + x], s / 8, 1.5) << trial << " " << x << "," << y;
      }
  }
}

// Three forms are tied together. The doubled form must repeat each sample of the plain form 2x2.
// The add form, given only the quantiser index, must equal its source plus the inter-table put
// result, modulo 256.
TEST(Idct, FormsAgree) {
  std::mt19937 rng(9);
  for (int trial = 0; trial < 200; ++trial) {
    int16_t coef[64] = {};
    for (int p = 0; p < 64; ++p)
      if (rng() % 3 == 0) coef[p] = static_cast<int16_t>(static_cast<int>(rng() % 41) - 20);
    uint8_t put[64], doubled[16 * 16], src[64], add[64];
    VexaIdctPut(coef, VexaDequantTables[kVexaQuantInter][trial % 16], put, 8);
    VexaIdctPutDoubled(coef, VexaDequantTables[kVexaQuantInter][trial % 16], doubled, 16);
    for (int i = 0; i < 64; ++i) src[i] = static_cast<uint8_t>(rng());
    VexaIdctAdd(coef, trial % 16, add, 8, src, 8);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(doubled[y * 16 + x], put[(y / 2) * 8 + x / 2]);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(add[i], static_cast<uint8_t>(src[i] + put[i]));
  }
  // With no coefficients the inter form copies its source.
  int16_t zero[64] = {};
  uint8_t src[64], dst[64];
  for (int i = 0; i < 64; ++i) src[i] = static_cast<uint8_t>(i * 7);
  // With every coefficient zero, quantiser 15 still leaves the destination an exact copy of the
  // source.
  VexaIdctAdd(zero, 15, dst, 8, src, 8);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(dst[i], src[i]);
}

TEST(Idct, Sse2FormsEqualThePlainOnes) {
  // Skipped when no SSE2 function table exists or the feature word has SSE2 turned off.
  if (!VexaIdctSse2 || !(VexaEnabledFeatures() & kVexaFeatureSSE2)) GTEST_SKIP() << "no SSE2 forms";
  const VexaIdctFunctions& plain = VexaIdctPlain;
  const VexaIdctFunctions& vec = *VexaIdctSse2;
  // The selector must return the SSE2 table while the SSE2 bit is set, and the plain table once it
  // is cleared.
  EXPECT_EQ(&VexaIdctSelect(VexaEnabledFeatures()), VexaIdctSse2);
  EXPECT_EQ(&VexaIdctSelect(VexaEnabledFeatures() & ~kVexaFeatureSSE2), &VexaIdctPlain);
  constexpr uint32_t kPitch = 24;  // the bytes between the block's rows must stay as they are
  vexatest::RandomTrials(21, 5000, [&](std::mt19937& rng, int trial) {
    int16_t coef[64] = {};
    // trial % 4 cycles through four coefficient mixes, so each one gets 1250 of the 5000 trials.
    const int mode = trial % 4;  // sparse small, dense small, full range, DC only
    for (int p = 0; p < 64; ++p) {
      if (mode == 0 && rng() % 6) continue;
      if (mode == 3 && p) continue;
      const int range = mode == 2 ? 32768 : 64;
      coef[p] = static_cast<int16_t>(static_cast<int>(rng() % (2 * range)) - range);
    }
    const uint32_t q = rng() % 16;
    const uint32_t* table = VexaDequantTables[trial & 1][q];
    uint8_t src[8 * 8];
    vexatest::FillRandom(rng, src, sizeof src);
    // The 8x8 block, and the 16x16 block of the doubled form.
    const size_t bytes = 7 * kPitch + 8, doubled = 15 * kPitch + 16, misalign = trial % 16;
    ASSERT_TRUE(vexatest::PlainEqualsVector(
        bytes, misalign, [&](uint8_t* d) { plain.put(coef, table, d, kPitch); },
        [&](uint8_t* d) { vec.put(coef, table, d, kPitch); }))
        << "put";
    ASSERT_TRUE(vexatest::PlainEqualsVector(
        doubled, misalign, [&](uint8_t* d) { plain.putDoubled(coef, table, d, kPitch); },
        [&](uint8_t* d) { vec.putDoubled(coef, table, d, kPitch); }))
        << "put doubled";
    // The add form reads its source with pitch 8 and writes with pitch 24.
    ASSERT_TRUE(vexatest::PlainEqualsVector(
        bytes, misalign, [&](uint8_t* d) { plain.add(coef, q, d, kPitch, src, 8); },
        [&](uint8_t* d) { vec.add(coef, q, d, kPitch, src, 8); }))
        << "add";
  });
}

}  // namespace
