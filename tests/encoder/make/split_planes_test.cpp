// The picture split and the complexity estimates.
#include <gtest/gtest.h>

#include <vector>

#include "encoder/make/compressor.h"
#include "make_fixture.h"

namespace {

struct Colour {
  const char* name;
  uint8_t b, g, r;
  uint8_t y, cr, cb;
};

TEST(SplitPlanes, ColoursGiveTheirYCrCb) {
  const Colour cases[] = {
      {"white", 255, 255, 255, 235, 128, 128}, {"black", 0, 0, 0, 16, 128, 128},
      {"red", 0, 0, 255, 82, 240, 91},         {"green", 0, 255, 0, 145, 35, 55},
      {"blue", 255, 0, 0, 41, 111, 240},       {"grey 128", 128, 128, 128, 126, 128, 128},
  };
  for (const Colour& c : cases) {
    // A 1x1 picture: 8x8 planes, every sample a copy of the pixel's values.
    const uint8_t pixel[4] = {c.b, c.g, c.r, 77};
    std::vector<uint8_t> y(64), cr(64), cb(64), a(64);
    VexaMakeSplitPlanes(pixel, 4, 1, 1, 8, 8, 8, 8, y.data(), cr.data(), cb.data(), a.data());
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(y[i], c.y) << c.name;
      ASSERT_EQ(cr[i], c.cr) << c.name;
      ASSERT_EQ(cb[i], c.cb) << c.name;
      ASSERT_EQ(a[i], 77) << c.name;
    }
  }
}

TEST(SplitPlanes, OddSizesPairTheLastRowAndColumnWithThemselves) {
  // 3x3 with a negative pitch (rows bottom-up in memory).
  const uint32_t w = 3, h = 3;
  std::vector<uint8_t> top = maketest::Picture(w, h, 5);
  std::vector<uint8_t> flipped(top.size());
  for (uint32_t r = 0; r < h; ++r)
    std::copy_n(&top[r * w * 4], w * 4, &flipped[(h - 1 - r) * w * 4]);
  std::vector<uint8_t> y(64), cr(64), cb(64), a(64);
  VexaMakeSplitPlanes(&flipped[(h - 1) * w * 4], -static_cast<int32_t>(w * 4), w, h, 8, 8, 8, 8,
                      y.data(), cr.data(), cb.data(), a.data());
  maketest::Planes ref = maketest::Split(top, w, h);
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t x = 0; x < 8; ++x) {
      const uint32_t sr = r < h ? r : h - 1, sx = x < w ? x : w - 1;
      ASSERT_EQ(y[r * 8 + x], ref.y[sr * w + sx]) << r << "," << x;
      ASSERT_EQ(a[r * 8 + x], ref.alpha[sr * w + sx]);
      const uint32_t cr2 = r < 2 ? r : 1, cx2 = x < 2 ? x : 1;
      ASSERT_EQ(cr[r * 8 + x], ref.cr[cr2 * 2 + cx2]);
    }
  // The lone last column's chroma is that pixel's own (its pair is itself).
  const uint8_t* p = &top[2 * 4];        // row 0, column 2
  const uint8_t* q = &top[(w + 2) * 4];  // row 1, column 2
  const int32_t rs = 2 * (p[2] + q[2]), gs = 2 * (p[1] + q[1]), bs = 2 * (p[0] + q[0]);
  EXPECT_EQ(cr[1], static_cast<uint8_t>((115081 * rs - 96468 * gs - 18612 * bs + 524287) / 1048576 + 128));
}

TEST(Complexity, Log2IsExactOnPowersAndClose) {
  for (uint32_t k = 0; k < 40; ++k) EXPECT_EQ(VexaLog2Fixed(uint64_t{1} << k), uint64_t{k} << 16);
  EXPECT_NEAR(VexaLog2Fixed(3) / 65536.0, 1.5849625, 1e-4);
  EXPECT_NEAR(VexaLog2Fixed(1000000) / 65536.0, 19.931569, 1e-4);
}

TEST(Complexity, BusierPicturesScoreHigher) {
  std::vector<uint8_t> flat(4096, 100), two(4096), noise(4096);
  uint32_t s = 1;
  for (size_t i = 0; i < 4096; ++i) {
    two[i] = i & 1 ? 10 : 200;
    s = s * 1103515245u + 12345u;
    noise[i] = static_cast<uint8_t>(s >> 24);
  }
  EXPECT_EQ(VexaPlaneEntropy(flat.data(), 4096), 0u);
  EXPECT_EQ(VexaPlaneEntropy(two.data(), 4096), 65536u);  // one bit per sample
  EXPECT_GT(VexaPlaneEntropy(noise.data(), 4096), 7u * 65536);

  // Changed samples: none, a few, all of them with varied differences.
  std::vector<uint8_t> few = flat;
  for (size_t i = 0; i < 64; ++i) few[i * 64] = static_cast<uint8_t>(100 + i % 5);
  EXPECT_EQ(VexaChangedPixelEntropy(flat.data(), flat.data(), 4096), 0u);
  const uint32_t some = VexaChangedPixelEntropy(few.data(), flat.data(), 4096);
  const uint32_t all = VexaChangedPixelEntropy(noise.data(), flat.data(), 4096);
  EXPECT_GT(some, 0u);
  EXPECT_GT(all, some);
}

}  // namespace
