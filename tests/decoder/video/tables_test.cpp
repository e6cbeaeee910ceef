/*
 * Checks the video decoder's constant tables against the rules they must keep. For each of the 16
 * code tables, the 16 codes must form a complete prefix code with non-decreasing lengths, and the
 * tables from index 2 on must also be canonical. Each lookup table must map every index to a
 * length and symbol that match the code table. Each scan must be a permutation of the 64 block
 * positions. The bundle capacities must fit the movie's buffers, and the quantisation tables must
 * equal the rule that produces them, including its single-precision rounding.
 */
#include "decoder/video/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "decoder/video/quant.h"

namespace {

TEST(VideoTables, CodeTablesAreCompleteNonDecreasingPrefixCodes) {
  for (uint32_t t = 0; t < 16; ++t) {
    double kraft = 0;
    uint32_t longest = 0;
    for (uint32_t s = 0; s < 16; ++s) {
      const VexaCode& c = VexaCodeTables[t][s];
      // Each code of length L adds 2^-L, so the sum is exact in double precision and reaches
      // exactly 1 only when no bit pattern is left unused.
      kraft += std::ldexp(1.0, -static_cast<int>(c.length));
      if (s > 0) {
        EXPECT_GE(c.length, VexaCodeTables[t][s - 1].length) << t;
      }
      longest = std::max<uint32_t>(longest, c.length);
      for (uint32_t o = 0; o < s; ++o) {  // no code is a prefix of another
        const VexaCode& d = VexaCodeTables[t][o];
        // Lengths never fall, so c is at least as long as d and the shift is never negative; with
        // equal lengths this requires the two codes to be distinct.
        EXPECT_NE(c.bits >> (c.length - d.length), d.bits)
            << "table " << t << " symbols " << o << "," << s;
      }
      if (t >= 2 && s > 0) {  // canonical: previous + 1, shifted by the growth
        const VexaCode& p = VexaCodeTables[t][s - 1];
        EXPECT_EQ(c.bits, (p.bits + 1u) << (c.length - p.length)) << t << " " << s;
      }
    }
    EXPECT_EQ(kraft, 1.0) << t;
    EXPECT_EQ(longest, VexaCodeLongest[t]);
  }
}

TEST(VideoTables, LookupGivesLengthAndSymbolForEveryIndex) {
  for (uint32_t t = 0; t < 16; ++t) {
    // A table has 2^longest entries, so every pattern of the longest code's width decodes to some
    // symbol.
    const uint32_t size = 1u << VexaCodeLongest[t];
    for (uint32_t i = 0; i < size; ++i) {
      const uint8_t e = VexaCodeLookup[t][i];
      const VexaCode& c = VexaCodeTables[t][e & 15];
      // Each entry packs the code length in its high nibble and the symbol in its low nibble.
      ASSERT_EQ(e >> 4, c.length);
      EXPECT_EQ(i & ((1u << c.length) - 1), VexaCodeStreamBits(c)) << t << " " << i;
    }
  }
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(VexaCodeLookup[0][i], 0x40 + i);  // the plain 4-bit field
}

TEST(VideoTables, ScansArePermutations) {
  auto isPermutation = [](const uint8_t* v) {
    // A set of 64 distinct values whose minimum is 0 and maximum is 63 holds each position exactly
    // once.
    std::set<int> s(v, v + 64);
    return s.size() == 64 && *s.begin() == 0 && *s.rbegin() == 63;
  };
  for (const auto& scan : VexaRunScans) EXPECT_TRUE(isPermutation(scan));
  EXPECT_TRUE(isPermutation(VexaCoefScan));
}

TEST(VideoTables, BundleLimitsOfAnEightSampleWidePlane) {
  const VexaBundleLimit types = VexaBundleLimits(kVexaBundleBlockTypes, 8);
  EXPECT_EQ(types.countWidth, 10u);
  EXPECT_EQ(types.capacity, 516u);
  EXPECT_EQ(VexaBundleLimits(kVexaBundleColors, 8).capacity, 576u);
  EXPECT_EQ(VexaBundleLimits(kVexaBundleIntraDC, 8).capacity, 514u);
  // Plane widths up to 32767 rounded: the Colors count field reaches 19 bits.
  EXPECT_EQ(VexaBundleLimits(kVexaBundleColors, 32768).countWidth, 19u);
  // Never above the movie's buffers.
  for (uint32_t w : {8u, 16u, 24u, 640u, 1288u, 32768u}) {
    uint32_t sizes[kVexaBundleCount];
    // The buffer sizes take the width rounded up to a multiple of 16; for example, 8 becomes 16
    // and 1288 becomes 1296.
    VexaBundleBufferSizes((w + 15) & ~15u, sizes);
    for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
      const uint32_t bytes = VexaBundleLimits(static_cast<VexaBundleKind>(k), w).capacity *
                             (k == kVexaBundleIntraDC || k == kVexaBundleInterDC ? 2 : 1);
      EXPECT_LE(bytes, sizes[k]) << w << " " << k;
    }
  }
}

TEST(VideoTables, QuantTablesFollowTheirRule) {
  // Row q = 0 of the intra tables, positions 0 to 7. Dequantisation is about 65536 times the
  // factor f, and quantisation is about 524288 / f. For example, 90901 / 65536 ≈ 1.387, and 524288
  // / 1.387 ≈ 377991.
  const uint32_t dequant[8] = {65536, 90901, 85627, 91511, 65536, 61146, 48768, 24862};
  const uint32_t quant[8] = {524288, 377991, 401273, 375470, 524288, 561930, 704551, 1382027};
  for (int p = 0; p < 8; ++p) {
    EXPECT_EQ(VexaDequantTables[kVexaQuantIntra][0][p], dequant[p]);
    EXPECT_EQ(VexaQuantTables[kVexaQuantIntra][0][p], quant[p]);
  }
  // 2883584 = 44 × 65536, so the intra factor at q = 15, position 0 is 44.
  EXPECT_EQ(VexaDequantTables[kVexaQuantIntra][15][0], 2883584u);
  // The single-precision step matters: rounding the double straight to an
  // integer changes 84 dequantisation and 9 quantisation values.
  int dequantDiffer = 0, quantDiffer = 0;
  for (uint32_t kind = 0; kind < 2; ++kind)
    for (uint32_t q = 0; q < 16; ++q)
      for (uint32_t p = 0; p < 64; ++p) {
        const double f = VexaQuantFactor(static_cast<VexaQuantKind>(kind), q, p);
        dequantDiffer +=
            VexaDequantTables[kind][q][p] != static_cast<uint32_t>(std::floor(65536 * f + 0.5));
        quantDiffer +=
            VexaQuantTables[kind][q][p] != static_cast<uint32_t>(std::floor(524288 / f + 0.5));
        // The exact formula is asserted only for dequantisation; the quantisation table is checked
        // only through the difference count.
        EXPECT_EQ(VexaDequantTables[kind][q][p],
                  static_cast<uint32_t>(
                      std::floor(static_cast<double>(static_cast<float>(65536 * f)) + 0.5)));
      }
  EXPECT_EQ(dequantDiffer, 84);
  EXPECT_EQ(quantDiffer, 9);
}

}  // namespace
