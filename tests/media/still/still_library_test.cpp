// The still-image kit's formats that go through a platform library (PNG,
// JPEG, GIF, TIFF): round trips of each depth with alpha, the GIF image
// count, damaged files, and the files the other build's library wrote (the
// fixtures under tests/media/still/fixtures, written by make_still_fixtures).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#if !defined(_WIN32)
#include <gif_lib.h>
#endif

#include "qelutil.h"
#include "still_images.h"
#include "temp_dir.h"

#ifndef VEXA_STILL_FIXTURES
// The fallback is relative to the working directory.
#define VEXA_STILL_FIXTURES "tests/media/still/fixtures"
#endif

namespace {

using vexatest::CompareImages;
using vexatest::MakePatternImage;

struct Format {
  const char* extension;
  // The information, load and save calls of one format, called through the same signatures.
  int32_t(VEXA_WINAPI* info)(const char*, QELImageInfo*);
  int32_t(VEXA_WINAPI* load)(const char*, QELImage*);
  int32_t(VEXA_WINAPI* save)(const char*, const QELImage*, int32_t);
  // Passed unchanged to save.
  int32_t option;
  // Source depths to round-trip; DamagedFilesFailCleanly uses only the last one.
  std::vector<uint32_t> depths;
  // Whether a 32-bit source should come back with hasAlpha and a filled alpha image.
  bool keepsAlpha;
  int tolerance;  // -1: lossy, compared by the mean difference
};

std::string Compare(const Format& f, const QELImage& a, const QELImage& b) {
  // Lossless entries compare colour only; alpha is checked separately in RoundTrips.
  if (f.tolerance >= 0) return CompareImages(a, b, false, f.tolerance);
  const double mean = vexatest::MeanDifference(a, b);
  // Lossy results pass when the mean channel error is under 5.
  return mean < 5 ? "" : "mean difference " + std::to_string(mean);
}

void MakeTestImage(const Format& f, QELImage* image, uint32_t w, uint32_t h, uint32_t bits) {
  // The lossy entry ignores bits and always gets the 24-bit gradient.
  if (f.tolerance < 0)
    vexatest::MakeGradientImage(image, w, h);
  else
    MakePatternImage(image, w, h, bits);
}
// TIFF appears twice with different options, and only the option-1 entry expects alpha and 8- and
// 32-bit depths. The fixture test skips the option-0 entry because both entries would name the
// same fixture files.
const Format kFormats[] = {
    {"png", pnginfo, loadpng, savepng, 0, {8, 24, 32}, true, 0},
    {"tif", tiffinfo, loadtif, savetif, 1, {8, 24, 32}, true, 0},
    {"tif", tiffinfo, loadtif, savetif, 0, {24}, false, 0},
    {"gif", gifinfo, loadgif, savegif, 0, {8}, false, 0},
    {"jpg", jpeginfo, loadjpg, savejpg, 100, {24}, false, -1},
};

int32_t LoadWithAlpha(const Format& f, const char* name, QELImage* image, QELImage* alpha) {
  // The with-alpha loader is chosen by comparing function pointers. Other formats leave the alpha
  // image untouched.
  if (f.load == loadpng) return loadpngwithalpha(name, image, alpha);
  if (f.load == loadtif) return loadtifwithalpha(name, image, alpha);
  return f.load(name, image);
}

TEST(StillLibrary, RoundTrips) {
  vexatest::TempDir dir;
  for (const Format& f : kFormats) {
    for (uint32_t bits : f.depths) {
      SCOPED_TRACE(std::string(f.extension) + " bits " + std::to_string(bits));
      const std::string name = dir.File(std::string("p.") + f.extension);
      QELImage source;
      // The odd width 37 makes row padding matter: 37 * 3 = 111 bytes is padded to a pitch of 112.
      MakeTestImage(f, &source, 37, 13, bits);
      ASSERT_EQ(f.save(name.c_str(), &source, f.option), 0);
      QELImageInfo info{};
      ASSERT_EQ(f.info(name.c_str(), &info), 0);
      EXPECT_EQ(info.width, 37u);
      EXPECT_EQ(info.height, 13u);
      // Indexed files report 8 bits whatever the source depth, and both 24- and 32-bit sources
      // report 24, with alpha carried by hasAlpha.
      EXPECT_EQ(info.bits, bits <= 8 ? 8u : 24u);
      EXPECT_EQ(info.hasAlpha, bits == 32 && f.keepsAlpha);
      EXPECT_EQ(info.imageCount, 1u);
      QELImage loaded, alpha;
      // One column wider than the file; Compare reads only the source's 37 columns. A 32-bit
      // source loads as 24-bit colour with its alpha in the separate image.
      ASSERT_EQ(allocimage(&loaded, 38, 13, bits == 32 ? 24 : bits), 0);
      ASSERT_EQ(allocimage(&alpha, 37, 13, 8), 0);
      ASSERT_EQ(LoadWithAlpha(f, name.c_str(), &loaded, &alpha), 0);
      EXPECT_EQ(Compare(f, source, loaded), "");
      if (bits == 32 && f.keepsAlpha) {
        for (uint32_t y = 0; y < 13; ++y)
          for (uint32_t x = 0; x < 37; ++x)
            ASSERT_EQ(alpha.pixels[(12 - y) * alpha.pitch + x],
                      vexatest::PixelAt(source, x, y) >> 24);
      }
      freeimage(&alpha);
      freeimage(&loaded);
      freeimage(&source);
    }
  }
}

TEST(StillLibrary, GifNeedsPalettisedImages) {
  vexatest::TempDir dir;
  QELImage source;
  MakePatternImage(&source, 4, 4, 24);
  // A 24-bit source has no palette to save.
  EXPECT_EQ(savegif(dir.File("t.gif").c_str(), &source, 0), QELImageUnsupported);
  freeimage(&source);
}

#if !defined(_WIN32)
// A test-side writer of a GIF with three images (our saver writes one): the
// information call counts them and the loader takes the first at its own size.
TEST(StillLibrary, GifCountsItsImages) {
  vexatest::TempDir dir;
  const std::string name = dir.File("three.gif");
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Entries 0 to 3 are black, red, green and blue.
  ColorMapObject* map = GifMakeMapObject(4, colours);
  int error = 0;
  GifFileType* g = EGifOpenFileName(name.c_str(), false, &error);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(EGifPutScreenDesc(g, 6, 4, 2, 0, map), GIF_ERROR);
  for (int image = 0; image < 3; ++image) {
    // Each image is 3 x 2 at offset 2, 1 on a 6 x 4 screen. The information call is expected to
    // report the image size, not the screen size.
    ASSERT_NE(EGifPutImageDesc(g, 2, 1, 3, 2, false, nullptr), GIF_ERROR);
    for (int y = 0; y < 2; ++y) {
      // The first pixel holds index 1 + image, so the three images differ only there, and a red
      // pixel at 0, 0 shows the loader took image 0.
      GifPixelType row[3] = {GifPixelType(1 + image), 2, 3};
      ASSERT_NE(EGifPutLine(g, row, 3), GIF_ERROR);
    }
  }
  ASSERT_NE(EGifCloseFile(g, &error), GIF_ERROR);
  GifFreeMapObject(map);
  QELImageInfo info{};
  ASSERT_EQ(gifinfo(name.c_str(), &info), 0);
  EXPECT_EQ(info.imageCount, 3u);
  EXPECT_EQ(info.width, 3u);
  EXPECT_EQ(info.height, 2u);
  QELImage image;
  ASSERT_EQ(allocimage(&image, 3, 2, 8), 0);
  ASSERT_EQ(loadgif(name.c_str(), &image), 0);
  // GifColorType is red, green, blue, while PixelAt packs blue low, so red reads as 0xFF0000.
  EXPECT_EQ(vexatest::PixelAt(image, 0, 0), 0xFF0000u);  // the first image's index 1: red
  // Index 3 is blue, which PixelAt puts in the low byte.
  EXPECT_EQ(vexatest::PixelAt(image, 2, 1), 0x0000FFu);
  freeimage(&image);
}
#endif

TEST(StillLibrary, DamagedFilesFailCleanly) {
  vexatest::TempDir dir;
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.extension);
    const std::string name = dir.File(std::string("d.") + f.extension);
    QELImage source, target;
    // The last depth of each entry is used, e.g. 32 for PNG and 8 for GIF.
    MakePatternImage(&source, 30, 20, f.depths.back());
    ASSERT_EQ(f.save(name.c_str(), &source, f.option), 0);
    std::ifstream in(name, std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ASSERT_EQ(allocimage(&target, 30, 20, 32), 0);
    // The cuts are empty, inside the first header bytes, and a third and a half of the file; each
    // must fail.
    for (size_t cut : {size_t(0), size_t(5), size_t(20), good.size() / 3, good.size() / 2}) {
      ASSERT_TRUE(vexatest::WriteFileBytes(name, good.data(), cut));
      EXPECT_NE(f.load(name.c_str(), &target), 0) << "cut at " << cut;
    }
    std::vector<uint8_t> noise = good;
    // The first quarter is left intact so headers parse and decoding reaches the corrupted data.
    // Every seventh byte after it is XORed.
    for (size_t i = noise.size() / 4; i < noise.size(); i += 7) noise[i] ^= 0x5A;
    ASSERT_TRUE(vexatest::WriteFileBytes(name, noise.data(), noise.size()));
    f.load(name.c_str(), &target);  // may decode garbage; must not crash
    EXPECT_EQ(f.load(dir.File("missing").c_str(), &target), QELImageNoFile);
    freeimage(&target);
    freeimage(&source);
  }
}

// The files the native libraries and WIC wrote of the same pattern pictures
// load as those pictures in either build.
TEST(StillLibrary, ReadsWhatTheOtherSideWrote) {
  int found = 0;
  for (const char* side : {"native", "wic"}) {
    for (const Format& f : kFormats) {
      // Skips the option-0 TIFF entry, whose files would share the option-1 names.
      if (f.option == 0 && f.save == savetif) continue;
      for (uint32_t bits : f.depths) {
        // For example, tests/media/still/fixtures/wic/p24.tif.
        const std::string name = std::string(VEXA_STILL_FIXTURES) + "/" + side + "/p" +
                                 std::to_string(bits) + "." + f.extension;
        // Absent fixtures are skipped, but found must end above zero.
        if (!std::filesystem::exists(name)) continue;
        SCOPED_TRACE(name);
        ++found;
        QELImage source, loaded, alpha;
        MakeTestImage(f, &source, 37, 13, bits);
        ASSERT_EQ(allocimage(&loaded, 37, 13, bits == 32 ? 24 : bits), 0);
        ASSERT_EQ(allocimage(&alpha, 37, 13, 8), 0);
        ASSERT_EQ(LoadWithAlpha(f, name.c_str(), &loaded, &alpha), 0);
        EXPECT_EQ(Compare(f, source, loaded), "");
        if (bits == 32 && f.keepsAlpha) {
          for (uint32_t x = 0; x < 37; ++x)
            EXPECT_EQ(alpha.pixels[x], vexatest::PixelAt(source, x, 12) >> 24);
        }
        freeimage(&alpha);
        freeimage(&loaded);
        freeimage(&source);
      }
    }
  }
  EXPECT_GT(found, 0);
  // Three images written by giflib: the count and the first image.
  const std::string three = std::string(VEXA_STILL_FIXTURES) + "/native/three.gif";
  QELImageInfo info{};
  ASSERT_EQ(gifinfo(three.c_str(), &info), 0);
  EXPECT_EQ(info.imageCount, 3u);
  QELImage image;
  ASSERT_EQ(allocimage(&image, info.width, info.height, 8), 0);
  ASSERT_EQ(loadgif(three.c_str(), &image), 0);
  // Same pixels as GifCountsItsImages: index 1, red, at 0, 0 and index 3, blue, at 2, 1.
  EXPECT_EQ(vexatest::PixelAt(image, 0, 0), 0xFF0000u);
  EXPECT_EQ(vexatest::PixelAt(image, 2, 1), 0x0000FFu);
  freeimage(&image);
}

}  // namespace
