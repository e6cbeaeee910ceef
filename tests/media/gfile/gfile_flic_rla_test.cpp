// The graphics input over the Flic and RLA readers: a Flic written by our
// writer comes out frame for frame with its palette (again after a reset),
// and an RLA still comes out as 32-bit pixels with its matte.
#include <gtest/gtest.h>

#include <cstring>

#include "gfile_test_support.h"
#include "media/gfile/gfile.h"
#include "rla_writer.h"
#include "temp_dir.h"

using namespace gfiletest;

namespace {

constexpr uint32_t kW = 10, kH = 6, kFrames = 3;

uint8_t Pixel(uint32_t frame, uint32_t x, uint32_t y) {
  return uint8_t(frame * 16 + x + y * kW);
}

uint8_t Get(GFile* g) {
  return GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
}

TEST(GFileFlic, FramesAndPaletteComeThroughAndAgainAfterAReset) {
  vexatest::TempDir dir;
  ClearReports();
  const std::string name = dir.File("clip.flc");
  QELOFlic* w = QELOFlicCreate(name.c_str(), kW, kH, 40);
  ASSERT_NE(w, nullptr);
  uint8_t palette[768];
  for (int k = 0; k < 256; ++k)
    palette[3 * k] = uint8_t(k), palette[3 * k + 1] = uint8_t(255 - k),
                palette[3 * k + 2] = uint8_t(k / 2);
  for (uint32_t f = 0; f < kFrames; ++f) {
    uint8_t pixels[kW * kH];
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) pixels[y * kW + x] = Pixel(f, x, y);
    ASSERT_EQ(QELOFlicPutNext(w, pixels, f == 0 ? palette : nullptr), 1u);
  }
  ASSERT_GT(QELOFlicClose(w), 0u);

  // Whole palette, copied indices (as for any 8-bit input).
  GFile* g = GFileOpen(name.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65536, 0, 256, 0, 2, 2,
                       nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->kindText, "Flic");
  EXPECT_EQ(g->sourceWidth, kW);
  EXPECT_EQ(g->frames, kFrames);
  EXPECT_EQ(g->sourceRateN * 40, g->sourceRateD * 1000);  // 25 frames per second
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t f = 0; f < kFrames; ++f) {
      ASSERT_EQ(Get(g), 1) << f;
      for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
          ASSERT_EQ(g->outputBuffer[y * g->outputPitch + x], Pixel(f, x, y)) << pass << " " << f;
      EXPECT_EQ(g->outputPalette[3 * 9 + 1], 255 - 9);
    }
    GFileReset(g);
  }
  GFileClose(g);
}

TEST(GFileRla, StillComesOutAsThirtyTwoBitPixels) {
  vexatest::TempDir dir;
  ClearReports();
  vexatest::RlaImage image;
  image.width = 6;
  image.height = 4;
  image.matte = true;
  image.colour = [](uint32_t x, uint32_t y, int c) {
    return uint8_t(c == 3 ? 200 : 40 * c + 10 * x + y);
  };
  const std::vector<uint8_t> bytes = vexatest::BuildRla(image);
  const std::string name = dir.File("still.rla");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  GFile* g = Open(dir.File("still"));  // the extension is found by the probe
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->kindText, "RLA still image");
  EXPECT_EQ(g->frames, 1u);
  EXPECT_EQ(g->hasAlpha, 1u);
  EXPECT_EQ(g->sourceBits, 32u);
  ASSERT_EQ(Get(g), 1);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      const uint32_t want = uint32_t(image.colour(x, y, 0)) << 16 |
                            uint32_t(image.colour(x, y, 1)) << 8 | image.colour(x, y, 2);
      ASSERT_EQ(Out32(g, x, y) & 0xFFFFFF, want) << x << "," << y;
    }
  GFileClose(g);
}

}  // namespace
