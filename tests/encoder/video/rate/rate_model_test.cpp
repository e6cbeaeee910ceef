// The rate models: starting values and the first estimate, the plane
// statistic, the observations and the end-of-frame correction, and the two
// complexity entropies.
#include "encoder/video/rate/rate_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "encoder/video/rate/plane_entropy.h"

namespace {

TEST(RateModel, FirstEstimateFromTheStartingValues) {
  VexaRateModel m[4];
  VexaRateModelStart(m);
  for (auto& model : m) VexaRateModelEstimate(&model);
  const uint32_t y[8] = {435, 332, 0, 13056, 2048, 2406, 1536, 896};
  for (uint32_t e = 0; e < 8; ++e) EXPECT_EQ(m[kVexaPlaneY].words[e], y[e]) << "r" << e;
  // Cr: r0 = 256 x 48 / 40 = 307; alpha r7 = 256 x 124 / 40 = 793.
  EXPECT_EQ(m[kVexaPlaneCr].words[0], 307u);
  EXPECT_EQ(m[kVexaPlaneCb].words[0], 307u);
  EXPECT_EQ(m[kVexaPlaneAlpha].words[7], 793u);
  // Clamps: a history far above max gives max.
  VexaRateModel big = m[0];
  for (uint32_t i = 0; i < 4; ++i) big.words[VexaRateGroup(0) + kVexaRateA + i] = 100000;
  VexaRateModelEstimate(&big);
  EXPECT_EQ(big.words[0], 1024u);
}

TEST(RateModel, ObservationsNeedMoreThanTenValues) {
  VexaRateModel m[4];
  VexaRateModelStart(m);
  VexaRateModelEstimate(&m[0]);
  VexaBundleSpend spend{};
  spend.values[0] = 10;  // BlockTypes: too few
  spend.bits[0] = 999;
  spend.values[4] = 20;  // XOffsets
  spend.bits[4] = 70;
  spend.values[5] = 20;  // YOffsets
  spend.bits[5] = 50;
  spend.values[3] = 8 * 12;  // Patterns: 12 blocks
  spend.bits[3] = 4000;
  VexaRateModel before = m[0];
  VexaRateModelObserve(&m[0], spend);
  EXPECT_EQ(m[0].words[VexaRateGroup(0) + kVexaRateA], before.words[VexaRateGroup(0) + kVexaRateA]);
  EXPECT_EQ(m[0].words[VexaRateGroup(4) + kVexaRateA], 120u);
  EXPECT_EQ(m[0].words[VexaRateGroup(4) + kVexaRateB], 21u);
  EXPECT_EQ(m[0].words[VexaRateGroup(3) + kVexaRateA], 4000u);
  EXPECT_EQ(m[0].words[VexaRateGroup(3) + kVexaRateB], 13u);
  // An estimate without a new observation counts the newest one twice:
  // (4000 + 4000 + 510 + 510) x 256 / (13 + 13 + 10 + 10) = 50198, above the
  // largest, 16384.
  VexaRateModelEstimate(&m[0]);
  EXPECT_EQ(m[0].words[3], 16384u);
}

TEST(RateModel, PlaneStatisticAndFeedback) {
  VexaRateModel m[4];
  VexaRateModelStart(m);
  uint32_t* w = m[0].words;
  // A flat key plane: only the first pixel counts, the entropy is 0 and r2 is
  // the correction (0) clamped to the minimum.
  std::vector<uint8_t> flat(64 * 32, 90);
  VexaPlaneStatistic(flat.data(), &m[0], nullptr, 64, 32);
  EXPECT_EQ(w[kVexaRateColor], 640u);
  EXPECT_EQ(w[kVexaRateOffset], 640u);
  EXPECT_EQ(w[kVexaRateCorrection], 640u >> 8);
  EXPECT_EQ(w[kVexaRateDivisor], 1u);
  // Without an observation the correction becomes r2 with its low bits
  // cleared, minus the entropy estimate.
  VexaRateModelFeedback(&m[0]);
  EXPECT_EQ(w[kVexaRateCorrection], 512u - 0u);
  // A noisy plane against a reference equal to it: nothing counts.
  std::vector<uint8_t> noise(64 * 32);
  std::mt19937 rng(1);
  for (auto& v : noise) v = static_cast<uint8_t>(rng());
  VexaPlaneStatistic(noise.data(), &m[0], noise.data(), 64, 32);
  EXPECT_EQ(w[kVexaRateOffset], w[kVexaRateColor] - 640u);
  // Without a reference every pixel counts: about 8 bits a pixel.
  VexaPlaneStatistic(noise.data(), &m[0], nullptr, 64, 32);
  const uint32_t a = w[kVexaRateColor] - w[kVexaRateOffset];
  EXPECT_GT(a, 1700u);
  EXPECT_LE(a, 2048u);
  // With an observation: the observed cost per colour value minus a, here
  // 800 bits x 256 over 99 values and one = 2048.
  VexaBundleSpend spend{};
  spend.values[2] = 99;
  spend.bits[2] = 800;
  VexaRateModelObserve(&m[0], spend);
  VexaRateModelFeedback(&m[0]);
  EXPECT_EQ(static_cast<int32_t>(w[kVexaRateCorrection]), 2048 - static_cast<int32_t>(a));
  // A huge observation does not wrap the shift: 2^26 bits x 256 over
  // 2^20 + 1 values = 16383 (a 32-bit shift would give 0).
  spend.values[2] = 1u << 20;
  spend.bits[2] = 1u << 26;
  VexaPlaneStatistic(noise.data(), &m[0], nullptr, 64, 32);
  VexaRateModelObserve(&m[0], spend);
  VexaRateModelFeedback(&m[0]);
  EXPECT_EQ(static_cast<int32_t>(w[kVexaRateCorrection]), 16383 - static_cast<int32_t>(a));
}

// Bands of rows counted apart add up to the whole plane's counts: runs of
// equal pixels and pixels near the reference across the band edges, with and
// without a reference, bands of one row and of many.
TEST(RateModel, PlaneStatisticInBandsEqualsTheWholePlane) {
  std::mt19937 rng(3);
  const uint32_t w = 24, h = 20;
  std::vector<uint8_t> plane(w * h), ref(w * h);
  for (size_t i = 0; i < plane.size(); ++i) {
    plane[i] = static_cast<uint8_t>(rng() % 3 ? plane[i ? i - 1 : 0] : rng());
    ref[i] = static_cast<uint8_t>(plane[i] + rng() % 5 - 2);
  }
  const uint8_t* const references[] = {nullptr, ref.data()};
  for (const uint8_t* reference : references)
    for (uint32_t band : {1u, 3u, 7u, 20u}) {
      uint32_t whole[257] = {}, bands[257] = {};
      VexaPlaneStatisticCounts(plane.data(), reference, w, 0, h, whole);
      for (uint32_t first = 0; first < h; first += band)
        VexaPlaneStatisticCounts(plane.data(), reference, w, first, std::min(h, first + band),
                                 bands);
      for (uint32_t v = 0; v < 257; ++v)
        ASSERT_EQ(bands[v], whole[v]) << "band " << band << " value " << v;
      VexaRateModel a[4], b[4];
      VexaRateModelStart(a);
      VexaRateModelStart(b);
      VexaPlaneStatistic(plane.data(), &a[0], reference, w, h);
      VexaPlaneStatisticFinish(&b[0], bands, h);
      for (uint32_t k = 0; k < 83; ++k) ASSERT_EQ(a[0].words[k], b[0].words[k]) << "word " << k;
    }
}

TEST(PlaneEntropy, BusierPicturesScoreHigher) {
  std::vector<uint8_t> flat(4096, 7), two(4096), ramp(4096), noise(4096);
  std::mt19937 rng(2);
  for (size_t i = 0; i < 4096; ++i) {
    two[i] = (i & 1) ? 10 : 20;
    ramp[i] = static_cast<uint8_t>(i / 256);
    noise[i] = static_cast<uint8_t>(rng());
  }
  EXPECT_EQ(VexaPlaneEntropy(flat.data(), 4096), 0u);
  EXPECT_EQ(VexaPlaneEntropy(two.data(), 4096), 256u);    // one bit
  EXPECT_EQ(VexaPlaneEntropy(ramp.data(), 4096), 1024u);  // four bits
  EXPECT_GT(VexaPlaneEntropy(noise.data(), 4096), VexaPlaneEntropy(ramp.data(), 4096));
  EXPECT_EQ(VexaPlaneEntropy(noise.data(), 0), 0u);
  // Changed pixels: nothing changed, one step everywhere, random changes.
  std::vector<uint8_t> shifted(4096), noisy(4096);
  for (size_t i = 0; i < 4096; ++i) {
    shifted[i] = static_cast<uint8_t>(ramp[i] + 1);
    noisy[i] = static_cast<uint8_t>(ramp[i] + rng() % 64);
  }
  EXPECT_EQ(VexaChangedPixelEntropy(ramp.data(), ramp.data(), 4096), 0u);
  EXPECT_EQ(VexaChangedPixelEntropy(shifted.data(), ramp.data(), 4096), 0u);
  EXPECT_GT(VexaChangedPixelEntropy(noisy.data(), ramp.data(), 4096), 5u * 256);
  EXPECT_GT(VexaChangedPixelEntropy(noisy.data(), ramp.data(), 4096),
            VexaChangedPixelEntropy(two.data(), flat.data(), 4096));
}

}  // namespace
