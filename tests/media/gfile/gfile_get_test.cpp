// GFileGet: rate stepping, scaling passes, filters, the 24-bit pass, the
// palettised path and the crash handling.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "gfile_test_support.h"
#include "media/gfile/fetch.h"
#include "media/gfile/filters.h"
#include "media/gfile/pipeline.h"
#include "media/gfile/readers.h"
#include "media/resample/resample.h"
#include "temp_dir.h"

using namespace vexa::media;
using namespace gfiletest;

namespace {

class GFileGetTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearReports(); }
  void TearDown() override { GFileSetReaders(nullptr); }
  std::string Raw(uint32_t frames, uint32_t w, uint32_t h) {
    std::string name = dir_.File("clip" + std::to_string(counter_++) + ".raw");
    auto raw = RawFile(frames, w, h, 4000);
    EXPECT_TRUE(vexatest::WriteFileBytes(name, raw.data(), raw.size()));
    return name;
  }
  vexatest::TempDir dir_;
  int counter_ = 0;
};

uint8_t Get(GFile* g) {
  return GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
}

}  // namespace

TEST_F(GFileGetTest, OutputRateStepsTheInput) {
  std::string name = Raw(6, 4, 2);
  // Twice the input rate: each input frame twice.
  GFile* g = GFileOpen(name.c_str(), 1, 0, 0, 50, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2,
                       nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->outputFrames, 12u);
  std::vector<uint32_t> read;
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(Get(g), 1);
    read.push_back(g->framesRead);
    EXPECT_EQ(g->outputBuffer[0], (i / 2) * 16) << i;
  }
  EXPECT_EQ(read, (std::vector<uint32_t>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
  EXPECT_EQ(g->inputEnded, 1u);
  ASSERT_EQ(Get(g), 1);  // after the end: the same frame, nothing fetched
  EXPECT_EQ(g->framesRead, 6u);
  EXPECT_EQ(g->outputBuffer[0], 5 * 16);
  GFileClose(g);
  // Half the input rate: two input frames per output frame.
  g = GFileOpen(name.c_str(), 1, 0, 0, 25, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2, nullptr,
                nullptr, Record);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->outputFrames, 3u);
  std::vector<uint32_t> firstPixel;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Get(g), 1);
    firstPixel.push_back(g->outputBuffer[0]);
  }
  EXPECT_EQ(firstPixel, (std::vector<uint32_t>{0, 32, 64}));
  GFileClose(g);
}

TEST_F(GFileGetTest, ProgressReportsAndCancel) {
  std::string name = Raw(3, 4, 2);
  GFile* g = GFileOpen(name.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 256, 0, 2, 2,
                       nullptr, "Encoding", Record);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(Get(g), 1);
  EXPECT_TRUE(Reported("Encoding frame 2 of 3...", 0));  // frames 2 and 3 of the file
  ClearReports(0x100);                                   // only the low byte cancels
  ASSERT_EQ(Get(g), 1);
  ClearReports(1);
  EXPECT_EQ(Get(g), 0);
  EXPECT_EQ(g->framesRead, 2u);
  GFileClose(g);
}

TEST_F(GFileGetTest, SetupScalingPasses) {
  GFile g{};
  g.sourceWidth = 640;
  g.sourceHeight = 480;
  g.scaledWidth = 320;
  g.scaledHeight = 240;
  ASSERT_TRUE(GFileSetupScaling(&g, 0, 0));
  ASSERT_NE(g.firstPass, nullptr);
  EXPECT_EQ(g.firstPass->newWidth, 320u);
  EXPECT_EQ(g.secondPass, nullptr);
  ASSERT_TRUE(GFileSetupScaling(&g, 12800u | 12800u << 16, 0));
  EXPECT_EQ(g.firstPass->newWidth, 320u);
  EXPECT_EQ(g.secondPass, nullptr);
  ASSERT_TRUE(GFileSetupScaling(&g, 20000u | 20000u << 16, 0));
  EXPECT_EQ(g.firstPass->newWidth, 70u);
  EXPECT_EQ(g.firstPass->newHeight, 52u);
  ASSERT_NE(g.secondPass, nullptr);
  EXPECT_EQ(g.secondPass->sourceWidth, 70u);
  EXPECT_EQ(g.secondPass->newWidth, 320u);
  EXPECT_EQ(g.secondPass->newHeight, 240u);
  // Deinterlace 8 alone on an unscaled input: half height and back.
  g.scaledWidth = 640;
  g.scaledHeight = 480;
  ASSERT_TRUE(GFileSetupScaling(&g, 0, 8));
  EXPECT_EQ(g.firstPass->newWidth, 640u);
  EXPECT_EQ(g.firstPass->newHeight, 240u);
  EXPECT_EQ(g.secondPass->newHeight, 480u);
  ASSERT_TRUE(GFileSetupScaling(&g, 0, 0));
  EXPECT_EQ(g.firstPass, nullptr);
  EXPECT_EQ(g.secondPass, nullptr);
  ResampleFree(g.firstPass);
  ResampleFree(g.secondPass);
}

namespace {

struct Frame {
  std::vector<uint32_t> px;
  uint32_t w, h;
  Frame(uint32_t w_, uint32_t h_, uint32_t fill = 0) : px(w_ * h_, fill), w(w_), h(h_) {}
  GFileFrame32 View() { return {px.data(), w, h, w}; }
};

}  // namespace

TEST(GFileFilters, PerChannelFiltersTable) {
  Frame src(256, 1), dst(256, 1);
  for (uint32_t i = 0; i < 256; ++i) src.px[i] = 0x80000000u | i << 16 | i << 8 | i;
  GFileLevels(src.View(), dst.View(), 128);
  for (uint32_t i = 0; i < 256; ++i) {
    EXPECT_TRUE((dst.px[i] & 0xFF) == 0 || (dst.px[i] & 0xFF) == 255) << i;
    EXPECT_EQ(dst.px[i] >> 24, 0x80u);
  }
  EXPECT_EQ(dst.px[127] & 0xFF, 255u);
  EXPECT_EQ(dst.px[126] & 0xFF, 0u);
  GFileLevels(src.View(), dst.View(), 10);
  EXPECT_EQ(dst.px[10] & 0xFF, 0u);
  EXPECT_EQ(dst.px[11] & 0xFF, 1u * 255 / 235);
  EXPECT_EQ(dst.px[245] & 0xFF, 255u);
  GFileBrightness(src.View(), dst.View(), 150);
  EXPECT_EQ(dst.px[100] & 0xFF, 150u);
  EXPECT_EQ(dst.px[200] & 0xFF, 255u);
  EXPECT_EQ(dst.px[200] >> 24, 0x80u);
  GFileGamma(src.View(), dst.View(), 2.0f);
  EXPECT_EQ(dst.px[128] & 0xFF, 64u);  // (128/255)^2 x 255 = 64.25
  EXPECT_EQ(dst.px[255] & 0xFF, 255u);
  EXPECT_EQ(dst.px[254] & 0xFF, 253u);
  GFileDarks(src.View(), dst.View(), 20);
  EXPECT_EQ(dst.px[20], 0x80000000u);
  EXPECT_EQ(dst.px[21], src.px[21]);
  // Premultiply then un-premultiply, clamped where a channel exceeds alpha.
  Frame a(3, 1), b(3, 1);
  a.px = {0x80FF8040u, 0x00FFFFFFu, 0x40FF2010u};
  GFilePremultiply(a.View(), b.View());
  EXPECT_EQ(b.px[0], 0x80804020u);
  EXPECT_EQ(b.px[1], 0x00000000u);
  GFileUnpremultiply(a.View(), b.View());
  EXPECT_EQ(b.px[0], 0x80FFFF7Fu);  // 0xFF x 255 / 0x80 clamps to 255
  EXPECT_EQ(b.px[1], 0x00FFFFFFu);  // alpha 0 stays
  EXPECT_EQ(b.px[2], 0x40FF7F3Fu);
}

TEST(GFileFilters, MedianAndDeinterlace) {
  Frame src(4, 4), dst(4, 4);
  for (uint32_t i = 0; i < 16; ++i) src.px[i] = i * 0x01010101u;
  src.px[5] = 0xFFFFFFFFu;  // an outlier inside
  GFileMedian3x3(src.View(), dst.View());
  EXPECT_EQ(dst.px[0], src.px[0]);
  EXPECT_EQ(dst.px[4], src.px[4]);    // first pixel of a row
  EXPECT_EQ(dst.px[12], src.px[12]);  // last row
  EXPECT_EQ(dst.px[5], 6 * 0x01010101u);
  // Rows 0..5 hold 10 x row; field 1 keeps even rows and averages between.
  Frame f(1, 6), o(1, 6);
  for (uint32_t y = 0; y < 6; ++y) f.px[y] = 10 * y;
  GFileDeinterlace(f.View(), o.View(), 1);
  EXPECT_EQ(o.px, (std::vector<uint32_t>{0, 10, 20, 30, 40, 40}));
  GFileDeinterlace(f.View(), o.View(), 2);  // odd rows move up by one
  EXPECT_EQ(o.px, (std::vector<uint32_t>{10, 20, 30, 40, 50, 50}));
  GFileDeinterlace(f.View(), o.View(), 9);  // blended 3 : 1 with the next row
  EXPECT_EQ(o.px[0], (3 * 0 + 10) / 4);
  EXPECT_EQ(o.px[2], (3 * 20 + 30) / 4);
}

TEST(GFileFilters, DitherTo24) {
  // A flat grey patch with a small spread dithers; a dark one does not.
  const uint32_t w = 4, h = 3;
  std::vector<uint32_t> win(w * h);
  for (uint32_t i = 0; i < w * h; ++i) win[i] = (i % 2 ? 0x6A6A6Au : 0x676767u);
  std::vector<uint8_t> out(w * 3 * h);
  GFileDitherTo24(win.data(), w, w, h, out.data(), w * 3);
  // Row 1: phase 56 -> 63 at the row start; pixel 1 at 55, pixel 2 at 47.
  const uint32_t t1 = kGFileDitherMatrix[55], t2 = kGFileDitherMatrix[47];
  auto expect = [](uint32_t c, uint32_t t) { return 16 * (c / 16 + (c % 16 > t ? 1 : 0)); };
  EXPECT_EQ(out[3 * (w + 1)], expect(0x6A, t1));
  EXPECT_EQ(out[3 * (w + 2)], expect(0x67, t2));
  EXPECT_EQ(out[3 * (w + 1)], 0x60);  // 10 is not above 13
  EXPECT_EQ(out[3 * (w + 2)], 0x60);  // 7 is not above 7
  EXPECT_EQ(out[0], 0x67);            // first row unchanged
  EXPECT_EQ(out[3 * w], 0x67);        // first pixel of a row unchanged
  EXPECT_EQ(out[3 * (w + 3)], 0x6A);  // last pixel of a row unchanged
  for (auto& p : win) p &= 0x1F1F1F;  // dark: unchanged
  GFileDitherTo24(win.data(), w, w, h, out.data(), w * 3);
  EXPECT_EQ(out[3 * (w + 1)], 0x0A);
}

TEST_F(GFileGetTest, TrueColourScalingAndFiltersEndToEnd) {
  std::string bmp = dir_.File("wide.bmp");
  ASSERT_TRUE(WriteBmp24(bmp, 64, 32, [](uint32_t, uint32_t) { return 0x406080u; }));
  // Half size, a window of 40 x 20 starting 4 columns in front of the picture.
  GFile* g = GFileOpen(bmp.c_str(), 0, 0, 0, 0, 0, -1500, -1500, -4, 0, 40, 20, 0, 0, 0, 0, 256, 0,
                       2, 2, nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->scaledWidth, 32u);
  EXPECT_EQ(g->sourceBits, 32u);
  EXPECT_EQ(g->unscaledBits, 24u);
  EXPECT_EQ(g->visibleWidth, 32u);
  EXPECT_EQ(g->rightBlank, 4u);
  ASSERT_EQ(GFileGet(g, 1, 0, 0, 50, 1.0f, 0), 1);
  EXPECT_EQ(g->outputPitch, 40u * 4);
  EXPECT_EQ(Out32(g, 0, 0), 0u);         // blank columns in front
  EXPECT_EQ(Out32(g, 4, 0), 0x203040u);  // half brightness, alpha cleared
  EXPECT_EQ(Out32(g, 35, 15), 0x203040u);
  EXPECT_EQ(Out32(g, 36, 15), 0u);  // blank after the picture
  GFileClose(g);
}

TEST_F(GFileGetTest, PalettisedEightBitInput) {
  std::string bmp = dir_.File("indexed.bmp");
  ASSERT_TRUE(WriteBmp8(bmp, 8, 4));
  // Whole range, no system colours, no building: indices copied unchanged.
  GFile* g = GFileOpen(bmp.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65536, 0, 256, 0, 2, 2,
                       nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(Get(g), 1);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(g->outputBuffer[y * g->outputPitch + x], x + y);
  EXPECT_EQ(g->outputPalette[3 * 9 + 1], 255 - 9);
  EXPECT_EQ(g->paletteUpdated, 1u);
  GFileClose(g);
  // With system colours 1 the palette holds them at 0-9 and 246-255, and the
  // picture is remapped onto the rest.
  g = GFileOpen(bmp.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65536, 10, 236, 0, 1, 2,
                nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(Get(g), 1);
  EXPECT_EQ(g->outputPalette[3 * 7], 192);
  EXPECT_EQ(g->outputPalette[3 * 255], 255);
  EXPECT_EQ(g->outputPalette[3 * 249], 255);  // (255, 0, 0)
  EXPECT_EQ(g->outputPalette[3 * 249 + 1], 0);
  for (uint32_t x = 0; x < 8; ++x) {
    const uint8_t i = g->outputBuffer[x];
    EXPECT_GE(i, 10);
    EXPECT_LT(i, 246);
  }
  GFileClose(g);
}

TEST_F(GFileGetTest, PalettisedTrueColourInputBuildsAPalette) {
  std::string bmp = dir_.File("four.bmp");
  ASSERT_TRUE(WriteBmp24(bmp, 16, 8, [](uint32_t x, uint32_t y) {
    static const uint32_t c[4] = {0xFF0000, 0x00FF00, 0x0000FC, 0xFCFCFC};
    return c[(x / 8) + 2 * (y / 4)];
  }));
  GFile* g = GFileOpen(bmp.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2,
                       nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(Get(g), 1);
  auto colourAt = [&](uint32_t x, uint32_t y) {
    const uint8_t* e = g->outputPalette + 3 * g->outputBuffer[y * g->outputPitch + x];
    return uint32_t{e[0]} << 16 | e[1] << 8 | e[2];
  };
  // Six-bit precision per component, widened by repeating the top bits.
  EXPECT_EQ(colourAt(0, 0), 0xFF0000u);
  EXPECT_EQ(colourAt(8, 0), 0x00FF00u);
  EXPECT_EQ(colourAt(0, 4), 0x0000FFu);
  EXPECT_EQ(colourAt(15, 7), 0xFFFFFFu);
  GFileClose(g);
}

namespace {

uint32_t g_fetches = 0;
uint32_t g_aviPixels[4 * 2];
bool AviOpen(GFile* g, const char*) {
  g->kind = kGFileAvi;
  std::strcpy(g->kindText, "AVI");
  g->sourceWidth = 4;
  g->sourceHeight = 2;
  g->frames = 5;
  g->sourceRateN = 10;
  g->sourceRateD = 1;
  g->sourceBits = 32;
  g->aviStream = g;  // marks the reader open
  return true;
}
int AviFetch(GFile* g) {
  ++g_fetches;
  if (g_fetches == 3) return kGFileFetchCrashed;  // the platform reader crashed
  for (auto& p : g_aviPixels) p = 0x111111u * g_fetches;
  g->currentBase = reinterpret_cast<uint8_t*>(g_aviPixels);
  g->framePitch = 16;
  g->currentBits = 32;
  return kGFileFetchOk;
}
bool No(GFile*, const char*) {
  return false;
}
void Close(GFile* g) {
  g->aviStream = nullptr;
}
const GFileReaders kFakeAvi = {No, No, No, No, AviOpen, No, AviFetch, Close};

}  // namespace

TEST_F(GFileGetTest, CrashInAnAviFrameKeepsThePreviousOutputAndWarnsOnce) {
  GFileSetReaders(&kFakeAvi);
  GFileResetCrashNotices();
  const char junk[] = "x";
  std::string name = dir_.File("clip.avi");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, junk, 1));
  const std::string warning =
      "Windows crashed while reading this AVI file (possibly corrupted)!!\n\nThe QEL Video Tools "
      "will attempt to work around the crash.";
  for (int round = 0; round < 2; ++round) {
    g_fetches = 0;
    ClearReports();
    GFile* g = Open(name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, kGFileAvi);
    std::vector<uint32_t> shown;
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(Get(g), 1);
      shown.push_back(Out32(g, 1, 1));
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{0x111111, 0x222222, 0x222222, 0x444444, 0x555555}));
    EXPECT_EQ(Reported(warning, 4), round == 0);  // once per process
    EXPECT_TRUE(Reported("Crash while reading input file...", 0));
    GFileClose(g);
  }
}

// A still image cut short shows the rows it holds with one warning; one that
// no longer loads reports the reader's error and gives no frame.
TEST_F(GFileGetTest, DamagedAndUnreadableStillImages) {
  const std::string name = dir_.File("cut.bmp");
  auto colour = [](uint32_t x, uint32_t y) { return 0x102030u + x + y * 0x100; };
  ASSERT_TRUE(WriteBmp24(name, 8, 6, colour));
  std::vector<uint8_t> bytes(54 + 6 * 24);
  FILE* f = std::fopen(name.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  // The header and the bottom two rows (the first stored).
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), 54 + 2 * 24));
  GFile* g = Open(name);
  ASSERT_NE(g, nullptr);
  auto warnings = [] {
    int n = 0;
    for (const Report& r : Reports()) n += r.kind == 4;
    return n;
  };
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(Get(g), 1);
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(Out32(g, x, 5), colour(x, 5));
      EXPECT_EQ(Out32(g, x, 4), colour(x, 4));
      EXPECT_EQ(Out32(g, x, 3), 0u);
    }
    GFileReset(g);
  }
  EXPECT_EQ(warnings(), 1);
  EXPECT_TRUE(
      Reported(name + " is damaged or ends early: only the part that could be read is shown.", 4));
  ASSERT_EQ(std::remove(name.c_str()), 0);
  EXPECT_EQ(Get(g), 0);
  EXPECT_TRUE(Reported("Error reading " + name + ": The file could not be opened.", 2));
  GFileClose(g);
}
