// Still-image forms that other software writes and our savers do not: TIFF
// with unassociated alpha in tiles, planes or 16-bit samples, 16-bit PNG with
// and without a stated gamma, CMYK JPEG, and files of every format cut short.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cmyk_jpeg.h"
#include "qelutil.h"
#include "still_images.h"
#include "still_writers.h"
#include "temp_dir.h"

#ifndef VEXA_STILL_FIXTURES
#define VEXA_STILL_FIXTURES "tests/media/fixtures"
#endif

namespace {

using vexatest::PixelAt;

// R, G, B, A of the TIFF pictures: (200, 100, 50, 128) at the origin, colour
// kept under every alpha, 0 and 255 included.
std::vector<uint8_t> TiffPicture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(200 + x * 3), p[1] = uint8_t(100 + y * 5), p[2] = uint8_t(50 + x * y);
      p[3] = uint8_t(128 + x * 17 + y * 31);
    }
  return rgba;
}

TEST(StillForms, TiffAlphaStaysUnassociatedInEveryLayout) {
  struct Case {
    const char* what;
    uint16_t bits;
    bool tiled, planar;
  } cases[] = {
      {"strips", 8, false, false},
      {"tiles", 8, true, false},
      {"planes", 8, false, true},
      {"16-bit strips", 16, false, false},
      {"16-bit tiles and planes", 16, true, true},
  };
  vexatest::TempDir dir;
  const uint32_t w = 21, h = 18;  // tiles of 16 cut at both edges
  const std::vector<uint8_t> rgba = TiffPicture(w, h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vexatest::TiffLayout layout;
    layout.width = w, layout.height = h, layout.bitsPerSample = c.bits;
    layout.tiled = c.tiled, layout.planar = c.planar;
    const std::vector<uint8_t> bytes = vexatest::TiffFile(layout, rgba);
    const std::string name = dir.File("a.tif");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    QELImageInfo info{};
#if defined(_WIN32)
    // Under wine the system's TIFF codec reads no planar-separate files.
    if (c.planar && tiffinfo(name.c_str(), &info) != 0) continue;
#endif
    ASSERT_EQ(tiffinfo(name.c_str(), &info), 0);
    EXPECT_EQ(info.hasAlpha, 1u);
    QELImage image, alpha;
    ASSERT_EQ(allocimage(&image, w, h, 24), 0);
    ASSERT_EQ(allocimage(&alpha, w, h, 8), 0);
    ASSERT_EQ(loadtifwithalpha(name.c_str(), &image, &alpha), 0);
    EXPECT_EQ(PixelAt(image, 0, 0), 50u | 100u << 8 | 200u << 16);
    EXPECT_EQ(alpha.pixels[size_t(h - 1) * alpha.pitch], 128);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        ASSERT_EQ(PixelAt(image, x, y), p[2] | p[1] << 8 | uint32_t(p[0]) << 16) << x << "," << y;
        ASSERT_EQ(alpha.pixels[size_t(h - 1 - y) * alpha.pitch + x], p[3]) << x << "," << y;
      }
    freeimage(&alpha);
    freeimage(&image);
  }
}

// Grey 17 and colour (17, 34, 51) in each form: unchanged unless the file
// states a gamma other than sRGB's, which the native build converts to sRGB
// (the Windows codec keeps the samples as they are).
TEST(StillForms, PngSamplesKeepTheirValuesWithoutAStatedGamma) {
  struct Case {
    const char* what;
    uint8_t depth, type;
    uint32_t gamma;
    bool srgb, changed;
  } cases[] = {
    {"16-bit grey", 16, 0, 0, false, false},
    {"16-bit colour", 16, 2, 0, false, false},
    {"16-bit colour with alpha", 16, 6, 0, false, false},
    {"16-bit colour, sRGB", 16, 2, 0, true, false},
    {"16-bit colour, gamma 1/2.2", 16, 2, 45455, false, false},
    {"8-bit colour", 8, 2, 0, false, false},
#if !defined(_WIN32)
    {"16-bit colour, linear gamma", 16, 2, 100000, false, true},
#endif
  };
  vexatest::TempDir dir;
  const uint32_t w = 3, h = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t channels = c.type == 0 ? 1 : c.type == 6 ? 4 : 3;
    const uint16_t scale = c.depth == 16 ? 257 : 1;
    std::vector<uint16_t> samples;
    for (uint32_t i = 0; i < w * h; ++i) {
      const uint16_t colour[4] = {17, 34, 51, 255};
      for (uint32_t k = 0; k < channels; ++k)
        samples.push_back(uint16_t((channels == 1 ? 17 : colour[k]) * scale));
    }
    vexatest::PngLayout layout;
    layout.width = w, layout.height = h, layout.bitDepth = c.depth, layout.colourType = c.type;
    layout.gamma = c.gamma, layout.srgb = c.srgb;
    const std::vector<uint8_t> bytes = vexatest::PngFile(layout, samples);
    const std::string name = dir.File("s.png");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    QELImage image;
    ASSERT_EQ(allocimage(&image, w, h, 24), 0);
    ASSERT_EQ(loadpng(name.c_str(), &image), 0);
    const uint32_t expected = channels == 1 ? 0x111111u : 0x112233u;
    if (c.changed)
      EXPECT_GT(PixelAt(image, 2, 1) & 0xFF, expected & 0xFF);
    else
      EXPECT_EQ(PixelAt(image, 2, 1), expected);
    freeimage(&image);
  }
}

// Under wine the system's JPEG codec prints CMYK itself, a few levels off.
#if defined(_WIN32)
constexpr int kInkTolerance = 24;
#else
constexpr int kInkTolerance = 6;
#endif

void ExpectInks(const char* name) {
  QELImageInfo info{};
  ASSERT_EQ(jpeginfo(name, &info), 0);
  EXPECT_EQ(info.bits, 24u);
  QELImage image;
  ASSERT_EQ(allocimage(&image, 16, 16, 24), 0);
  ASSERT_EQ(loadjpg(name, &image), 0);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t got = PixelAt(image, (i % 2) * 8 + 4, (i / 2) * 8 + 4);
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(int(got >> shift & 0xFF), int(vexatest::kCmykInks[i].bgr >> shift & 0xFF),
                  kInkTolerance)
          << "ink " << i << " channel " << shift / 8;
  }
  freeimage(&image);
}

TEST(StillForms, CmykJpegPrintsItsColours) {
#if !defined(_WIN32)
  vexatest::TempDir dir;
  const std::string name = dir.File("cmyk.jpg");
  ASSERT_TRUE(vexatest::WriteCmykJpeg(name));
  ExpectInks(name.c_str());
#else
  // Written by the native build's libjpeg (make_still_fixtures).
  ExpectInks(VEXA_STILL_FIXTURES "/native/cmyk.jpg");
#endif
}

std::vector<uint8_t> ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// Rows of b like a's: the mean difference of their colour channels is at
// most tolerance (0: equal).
uint32_t RowsAlike(const QELImage& a, const QELImage& b, int tolerance) {
  uint32_t rows = 0;
  for (uint32_t y = 0; y < a.height; ++y) {
    int sum = 0;
    for (uint32_t x = 0; x < a.width; ++x) {
      const uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
      for (int s = 0; s < 24; s += 8) sum += std::abs(int(p >> s & 0xFF) - int(q >> s & 0xFF));
    }
    rows += sum <= tolerance * int(a.width) * 3;
  }
  return rows;
}

// A file cut after two thirds of its bytes loads as damaged, with the rows it
// still holds.
TEST(StillForms, FilesCutShortKeepTheRowsTheyHold) {
  struct Format {
    const char* extension;
    int32_t(VEXA_WINAPI* load)(const char*, QELImage*);
    int32_t(VEXA_WINAPI* save)(const char*, const QELImage*, int32_t);
    int32_t option;
    uint32_t bits;
    int tolerance;
  } formats[] = {
      {"bmp", loadbmp, savebmp, 0, 24, 0}, {"bmp", loadbmp, savebmp, 0, 8, 0},
      {"pcx", loadpcx, savepcx, 0, 24, 0}, {"tga", loadtga, savetga, 0, 24, 0},
      {"tga", loadtga, savetga, 1, 24, 0}, {"gif", loadgif, savegif, 0, 8, 0},
      {"png", loadpng, savepng, 0, 24, 0}, {"jpg", loadjpg, savejpg, 100, 24, 10},
  };
  vexatest::TempDir dir;
  const uint32_t w = 40, h = 48;
  for (const Format& f : formats) {
    SCOPED_TRACE(std::string(f.extension) + " " + std::to_string(f.bits) + " " +
                 std::to_string(f.option));
    const std::string name = dir.File(std::string("cut.") + f.extension);
    QELImage source, loaded;
    if (f.save == savejpg)
      vexatest::MakeGradientImage(&source, w, h);
    else
      vexatest::MakePatternImage(&source, w, h, f.bits);
    ASSERT_EQ(f.save(name.c_str(), &source, f.option), 0);
    const std::vector<uint8_t> whole = ReadBytes(name);
    ASSERT_EQ(allocimage(&loaded, w, h, 24), 0);
    ASSERT_EQ(f.load(name.c_str(), &loaded), 0);
    ASSERT_EQ(RowsAlike(source, loaded, f.tolerance), h);
    const size_t cut = whole.size() * 2 / 3;
    ASSERT_TRUE(vexatest::WriteFileBytes(name, whole.data(), cut));
    freeimage(&loaded);
    ASSERT_EQ(allocimage(&loaded, w, h, 24), 0);
    const int32_t status = f.load(name.c_str(), &loaded);
#if defined(_WIN32)
    // Under wine the system's GIF, PNG and JPEG codecs decode all or
    // nothing: a cut file fails (and the graphics input reports it).
    if (f.load != loadbmp && f.load != loadpcx && f.load != loadtga && status == QELImageBadData) {
      freeimage(&loaded);
      freeimage(&source);
      continue;
    }
#endif
    EXPECT_EQ(status, QELImageDamaged);
    const uint32_t kept = RowsAlike(source, loaded, f.tolerance);
    EXPECT_GE(kept, h / 4);
    EXPECT_LT(kept, h);
    freeimage(&loaded);
    freeimage(&source);
  }
}

}  // namespace
