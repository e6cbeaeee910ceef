// The vector kernels of the video encoder against their plain references,
// value for value, on random and extreme inputs in guard-padded buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "decoder/video/idct.h"
#include "decoder/video/quant.h"
#include "decoder/video/tables.h"
#include "encoder/video/kernels/block_distance.h"
#include "encoder/video/kernels/block_helpers.h"
#include "encoder/video/kernels/doubled_distance.h"
#include "encoder/video/kernels/fdct.h"
#include "encoder/video/kernels/fill_colour.h"
#include "encoder/video/kernels/pattern_split.h"
#include "encoder/video/kernels/run_grouper.h"
#include "encoder/video/writing/coef_bits.h"
#include "encoder/video/writing/coef_writer.h"
#include "kernel_check.h"

using vexatest::Guarded;

namespace {

// Coefficient blocks as the quantisers leave them (sparse, low frequencies
// first) and as they never do: full blocks, the ends of the 16-bit range,
// single values in every scan position.
void RandomCoefficients(std::mt19937& rng, int trial, int16_t* coef) {
  for (int p = 0; p < 64; ++p) coef[p] = 0;
  coef[0] = static_cast<int16_t>(rng());
  const int shape = trial % 6;
  if (shape == 5) {  // one value, somewhere
    coef[VexaCoefScan[1 + trial / 6 % 63]] = static_cast<int16_t>(rng() % 3 ? 1 : -32768);
    return;
  }
  const int count = shape == 0   ? 1 + static_cast<int>(rng() % 4)
                    : shape == 1 ? static_cast<int>(rng() % 16)
                                 : 1 + static_cast<int>(rng() % 63);
  const int last = shape == 2 ? 63 : 1 + static_cast<int>(rng() % 63);
  for (int i = 0; i < count; ++i) {
    const int k = 1 + static_cast<int>(rng() % static_cast<uint32_t>(last));
    int32_t v = shape == 3 ? static_cast<int32_t>(rng() % 65536) - 32768
                : shape == 4
                    ? static_cast<int32_t>(rng() % 3) - 1
                    : static_cast<int32_t>(rng() % (2u << (rng() % 10))) - (1 << (rng() % 10));
    coef[VexaCoefScan[k]] = static_cast<int16_t>(v);
  }
}

TEST(CoefBitsKernels, VectorCountEqualsThePlainCountAndThePassWalk) {
  if (!VexaCoefBitsSse2) GTEST_SKIP() << "no SSE2 in this build";
  Guarded<int16_t> coef(64);
  vexatest::RandomTrials(33, 60000, [&](std::mt19937& rng, int trial) {
    RandomCoefficients(rng, trial, coef.data());
    const uint32_t plain = VexaCoefBitsPlain.bits(coef.data());
    ASSERT_EQ(VexaCoefBitsSse2->bits(coef.data()), plain);
    if (trial % 16 == 0) {
      ASSERT_EQ(VexaCoefBitsByPasses(coef.data()), plain);
    }
  });
  // Only the DC: the plane count alone.
  for (int p = 1; p < 64; ++p) coef[p] = 0;
  coef[0] = -32768;
  EXPECT_EQ(VexaCoefBitsSse2->bits(coef.data()), 4u);
  EXPECT_TRUE(coef.GuardsIntact());
}

// Transform values of every size up to the whole 32-bit range; values next
// to the halves of the rounding, of both signs; blocks whose AC values all
// round to 0 but one, and blocks with nothing but a DC.
TEST(QuantKernels, VectorQuantiserEqualsThePlainOneAndFindsTheAcValues) {
  if (!VexaFdctSse2) GTEST_SKIP() << "no SSE2 in this build";
  Guarded<int32_t> transform(64);
  Guarded<int16_t> plain(64), vector(64);
  vexatest::RandomTrials(34, 20000, [&](std::mt19937& rng, int trial) {
    const uint32_t kind = trial & 1, q = (trial >> 1) & 15;
    const uint32_t* table = VexaQuantTables[kind][q];
    const int shape = trial / 32 % 5;
    for (int p = 0; p < 64; ++p) {
      int32_t v = 0;
      if (shape < 2) {
        const uint32_t bits = shape == 0 ? 32 : 14 + rng() % 13;
        const uint32_t half = static_cast<uint32_t>((uint64_t{1} << bits) >> 1);
        v = static_cast<int32_t>((static_cast<uint32_t>(rng()) >> (32 - bits)) - half);
      } else if (shape == 2) {  // k + 1/2 for small k, give or take one
        const int64_t k = static_cast<int64_t>(rng() % 9) - 4;
        const int64_t at = ((2 * k + 1) << 29) / table[p] + static_cast<int64_t>(rng() % 3) - 1;
        v = static_cast<int32_t>(at);
      }
      transform[p] = v;
    }
    if (shape == 3)  // one AC value just large enough for a 1 (or -1)
      transform[1 + trial % 63] =
          static_cast<int32_t>((trial & 2 ? -1 : 1) * (((1 << 29) / table[1 + trial % 63]) + 1));
    if (shape == 4) transform[0] = static_cast<int32_t>(rng());
    const bool a = VexaFdctPlain.quant(table, plain.data(), transform.data());
    const bool b = VexaFdctSse2->quant(table, vector.data(), transform.data());
    for (int p = 0; p < 64; ++p) ASSERT_EQ(vector[p], plain[p]) << "at " << p;
    bool ac = false;
    for (int p = 1; p < 64; ++p) ac |= plain[p] != 0;
    ASSERT_EQ(a, ac);
    ASSERT_EQ(b, ac);
    ASSERT_TRUE(shape != 3 || ac);
    ASSERT_TRUE(shape != 4 || !ac);
  });
  EXPECT_TRUE(transform.GuardsIntact());
  EXPECT_TRUE(plain.GuardsIntact());
  EXPECT_TRUE(vector.GuardsIntact());
}

// Both run groupers against VexaGroupRuns at every tolerance of the ladder,
// rising as the trials take them and also falling and jumping (runs that
// shrink again), on noisy, smooth, stepped and flat blocks.
TEST(RunGrouperKernels, VectorGrouperEqualsThePlainGrouping) {
  if (!VexaRunGrouperSse2) GTEST_SKIP() << "no SSE2 in this build";
  Guarded<VexaRunGrouper> plain(1), vector(1);
  Guarded<uint8_t> a(64), b(64), c(64);
  vexatest::RandomTrials(35, 400, [&](std::mt19937& rng, int round) {
    uint8_t v[64];
    for (int i = 0; i < 64; ++i)
      v[i] = static_cast<uint8_t>(round % 4 == 0   ? rng()
                                  : round % 4 == 1 ? 100 + i / 2 + rng() % (1 + round % 9)
                                  : round % 4 == 2 ? (i / (1 + round % 17)) * 37 + rng() % 3
                                                   : 255 * (round & 8));
    VexaRunGrouperPlain.init(plain.data(), v);
    VexaRunGrouperSse2->init(vector.data(), v);
    ASSERT_EQ(0, std::memcmp(plain[0].spread, vector[0].spread, sizeof plain[0].spread));
    const int order = round % 3;  // 0: the ladder, 1: falling, 2: random jumps
    uint32_t t = order == 1 ? 255 : 0;
    for (int step = 0; step < 300; ++step) {
      const uint32_t na = VexaGroupRuns(v, t, a.data());
      const uint32_t nb = VexaRunGrouperPlain.group(plain.data(), t, b.data());
      const uint32_t nc = VexaRunGrouperSse2->group(vector.data(), t, c.data());
      ASSERT_EQ(nb, na) << "t " << t;
      ASSERT_EQ(nc, na) << "t " << t;
      ASSERT_EQ(0, std::memcmp(a.data(), b.data(), 64)) << "t " << t;
      ASSERT_EQ(0, std::memcmp(a.data(), c.data(), 64)) << "t " << t;
      if (order == 0) {
        if (na >= 256) break;
        t = na;
      } else if (order == 1) {
        if (t == 0) break;
        t = t > 7 ? t - 7 : 0;
      } else {
        t = rng() % 256;
      }
    }
  });
  EXPECT_TRUE(plain.GuardsIntact() && vector.GuardsIntact());
  EXPECT_TRUE(a.GuardsIntact() && b.GuardsIntact() && c.GuardsIntact());
}

// The run cost of grouped values: runs of every length (longer than the 16 a
// run takes), alternating values, runs reaching or ending just before 63.
TEST(RunGrouperKernels, VectorRunCostEqualsThePlainCost) {
  if (!VexaRunGrouperSse2) GTEST_SKIP() << "no SSE2 in this build";
  Guarded<uint8_t> v(64);
  vexatest::RandomTrials(40, 40000, [&](std::mt19937& rng, int trial) {
    const uint32_t longest = 1 + rng() % (trial % 4 == 0 ? 40 : 5);
    uint8_t value = static_cast<uint8_t>(rng());
    for (int i = 0; i < 64;) {
      const uint32_t len = 1 + rng() % longest;
      for (uint32_t k = 0; k < len && i < 64; ++k) v[i++] = value;
      value = static_cast<uint8_t>(value + 1 + rng() % 3);
    }
    if (trial % 9 == 0) v[63] = static_cast<uint8_t>(v[62] + 1);
    if (trial % 11 == 0) v[63] = v[62];
    const uint32_t r2 = 640 + rng() % 1400, r7 = 384 + rng() % 640;
    ASSERT_EQ(VexaRunGrouperSse2->cost(v.data(), r2, r7),
              VexaRunGrouperPlain.cost(v.data(), r2, r7));
  });
  EXPECT_TRUE(v.GuardsIntact());
}

// The scan choice on noisy, flat, striped and stepped blocks (many scans tie).
TEST(RunGrouperKernels, VectorScanChoiceEqualsThePlainChoice) {
  if (!VexaRunGrouperSse2) GTEST_SKIP() << "no SSE2 in this build";
  Guarded<uint8_t> h(64);
  vexatest::RandomTrials(39, 20000, [&](std::mt19937& rng, int trial) {
    const int kind = trial % 5;
    for (int i = 0; i < 64; ++i)
      h[i] = static_cast<uint8_t>(kind == 0   ? rng()
                                  : kind == 1 ? 77
                                  : kind == 2 ? ((trial & 8 ? i % 8 : i / 8) & 1) * 255
                                  : kind == 3 ? (i % 8 + i / 8 > 7 ? 200 : 10) + rng() % 2
                                              : (rng() & 1) * 255);
    ASSERT_EQ(VexaRunGrouperSse2->chooseScan(h.data()), VexaRunGrouperPlain.chooseScan(h.data()));
  });
  EXPECT_TRUE(h.GuardsIntact());
}

// Sorted blocks of two, a few and many distinct values, spread over the whole
// range or a narrow one, with ties in the costs of splits; equal values give
// no split in either version.
TEST(PatternKernels, VectorSplitEqualsThePlainSplit) {
  if (!VexaPatternSse2) GTEST_SKIP() << "no SSE2 in this build";
  Guarded<uint8_t> d(64);
  vexatest::RandomTrials(36, 20000, [&](std::mt19937& rng, int trial) {
    const uint32_t distinct = 1 + rng() % (trial % 3 == 0 ? 3 : 64);
    const uint32_t span = 1 + rng() % 256, base = rng() % (257 - span);
    uint8_t levels[64];
    for (uint32_t k = 0; k < distinct; ++k) levels[k] = static_cast<uint8_t>(base + rng() % span);
    for (int i = 0; i < 64; ++i) d[i] = levels[rng() % distinct];
    if (trial % 7 == 0) std::fill_n(d.data() + 32, 32, trial % 2 ? 255 : 0);
    std::sort(d.data(), d.data() + 64);
    uint32_t la = 999, ua = 999, lb = 999, ub = 999;
    const bool a = VexaPatternPlain.split(d.data(), &la, &ua);
    const bool b = VexaPatternSse2->split(d.data(), &lb, &ub);
    ASSERT_EQ(a, b);
    ASSERT_EQ(la, lb);
    ASSERT_EQ(ua, ub);
  });
  EXPECT_TRUE(d.GuardsIntact());
}

// The mapping to two colours: samples at equal distance from both (to the
// upper), at 0 and 255, colours in either order and equal colours.
TEST(PatternKernels, VectorMappingEqualsThePlainMapping) {
  if (!VexaPatternSse2) GTEST_SKIP() << "no SSE2 in this build";
  Guarded<uint8_t> in(64), a(64), b(64);
  vexatest::RandomTrials(41, 20000, [&](std::mt19937& rng, int trial) {
    const uint32_t lower = rng() % 256, upper = trial % 5 == 0 ? lower : rng() % 256;
    for (int i = 0; i < 64; ++i)
      in[i] = static_cast<uint8_t>(trial % 3 == 0   ? (lower + upper) / 2 + rng() % 3 - 1
                                   : trial % 3 == 1 ? (rng() & 1) * 255
                                                    : rng());
    VexaPatternPlain.map(in.data(), lower, upper, a.data());
    VexaPatternSse2->map(in.data(), lower, upper, b.data());
    ASSERT_EQ(0, std::memcmp(a.data(), b.data(), 64));
  });
  EXPECT_TRUE(in.GuardsIntact() && a.GuardsIntact() && b.GuardsIntact());
}

// The inverse DCT's forms on blocks as the trials' quantisers leave them:
// values only in the left columns, only in the upper rows, in the upper left
// quarter, or anywhere, including single values next to the zero parts.
TEST(IdctKernels, VectorFormsEqualThePlainOnesOnBlocksWithZeroHalves) {
  if (!VexaIdctSse2) GTEST_SKIP() << "no SSE2 in this build";
  Guarded<int16_t> coef(64);
  Guarded<uint8_t> a(16 * 16), b(16 * 16), src(64);
  vexatest::RandomTrials(37, 20000, [&](std::mt19937& rng, int trial) {
    const int shape = trial % 4;  // 0 left, 1 upper, 2 upper left, 3 anywhere
    const int columns = shape == 1 || shape == 3 ? 8 : 4, rows = shape == 0 || shape == 3 ? 8 : 4;
    for (int p = 0; p < 64; ++p) coef[p] = 0;
    const int count = 1 + static_cast<int>(rng() % (trial % 5 == 0 ? 2 : 16));
    for (int i = 0; i < count; ++i) {
      const int range = trial % 3 == 0 ? 32768 : 40;
      coef[static_cast<size_t>((rng() % rows) * 8 + rng() % columns)] =
          static_cast<int16_t>(static_cast<int>(rng() % (2 * range)) - range);
    }
    if (trial % 7 == 0) coef[static_cast<size_t>((rows - 1) * 8 + columns - 1)] = 1;
    const uint32_t q = rng() % 16;
    const uint32_t* table = VexaDequantTables[trial & 1][q];
    for (int i = 0; i < 64; ++i) src[i] = static_cast<uint8_t>(rng());
    for (int form = 0; form < 3; ++form) {
      for (int i = 0; i < 256; ++i) a[i] = b[i] = 0x5A;
      if (form == 0) {
        VexaIdctPlain.put(coef.data(), table, a.data(), 8);
        VexaIdctSse2->put(coef.data(), table, b.data(), 8);
      } else if (form == 1) {
        VexaIdctPlain.putDoubled(coef.data(), table, a.data(), 16);
        VexaIdctSse2->putDoubled(coef.data(), table, b.data(), 16);
      } else {
        VexaIdctPlain.add(coef.data(), q, a.data(), 8, src.data(), 8);
        VexaIdctSse2->add(coef.data(), q, b.data(), 8, src.data(), 8);
      }
      ASSERT_EQ(0, std::memcmp(a.data(), b.data(), 256)) << "form " << form;
    }
  });
  EXPECT_TRUE(coef.GuardsIntact() && a.GuardsIntact() && b.GuardsIntact() && src.GuardsIntact());
}

// Half-size blocks in every run scan, doubled against areas of noise, of
// extremes (0 against 255 and back) and of smooth ramps.
TEST(DoubledDistanceKernels, VectorDistanceEqualsThePaintedComparison) {
  if (!VexaDoubledDistanceSse2) GTEST_SKIP() << "no SSE2 in this build";
  Guarded<uint8_t> area(256), values(64);
  Guarded<VexaDoubledArea> plain(1), vector(1);
  vexatest::RandomTrials(38, 4000, [&](std::mt19937& rng, int trial) {
    const int kind = trial % 3;
    for (int i = 0; i < 256; ++i)
      area[i] = static_cast<uint8_t>(kind == 0   ? rng()
                                     : kind == 1 ? (rng() & 1) * 255
                                                 : i / 2 + rng() % 4);
    const uint8_t* scan = VexaRunScans[trial % 16];
    VexaDoubledDistancePlain.prepare(plain.data(), area.data(), scan);
    VexaDoubledDistanceSse2->prepare(vector.data(), area.data(), scan);
    for (int candidate = 0; candidate < 4; ++candidate) {
      for (int i = 0; i < 64; ++i)
        values[i] = static_cast<uint8_t>(candidate == 0   ? rng()
                                         : candidate == 1 ? 255 - area[0]
                                                          : rng() % 3 * 127);
      const uint32_t want = VexaDoubledDistancePlain.distance(plain.data(), values.data());
      // The plain version against the painting done here.
      uint8_t raster[64], doubled[256];
      for (int k = 0; k < 64; ++k) raster[scan[k]] = values[k];
      VexaDoubleBlock(raster, doubled, 16);
      ASSERT_EQ(want, VexaBlockDistancePlain.sse(doubled, area.data(), 256));
      ASSERT_EQ(VexaDoubledDistanceSse2->distance(vector.data(), values.data()), want)
          << "candidate " << candidate;
    }
  });
  EXPECT_TRUE(area.GuardsIntact() && values.GuardsIntact());
  EXPECT_TRUE(plain.GuardsIntact() && vector.GuardsIntact());
}

// The fill colour of 64 and 256 samples: the two middle values equal or
// apart, runs of equal values across the middle, the ends of the range.
TEST(FillColourKernels, VectorColourEqualsTheSortedMiddle) {
  if (!VexaFillColourSse2) GTEST_SKIP() << "no SSE2 in this build";
  Guarded<uint8_t> v(256);
  vexatest::RandomTrials(42, 20000, [&](std::mt19937& rng, int trial) {
    const uint32_t n = trial & 1 ? 256 : 64;
    const uint32_t distinct = 1 + rng() % (trial % 3 == 0 ? 3 : 256);
    const uint32_t base = rng() % 256;
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(base + rng() % distinct);
    if (trial % 7 == 0)
      for (uint32_t i = 0; i < n; ++i) v[i] = i < n / 2 ? 0 : 255;
    ASSERT_EQ(VexaFillColourSse2->colour(v.data(), n), VexaFillColourPlain.colour(v.data(), n));
  });
  EXPECT_TRUE(v.GuardsIntact());
}

}  // namespace
