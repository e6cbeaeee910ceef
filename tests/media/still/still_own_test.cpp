// The still-image kit's own formats (BMP, PCX, TGA): the descriptor, round
// trips of every depth, forms our savers never write, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "qelutil.h"
#include "still_images.h"
#include "temp_dir.h"

namespace {

using vexatest::CompareImages;
using vexatest::MakePatternImage;
using vexatest::PixelAt;

std::vector<uint8_t> ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

struct Format {
  const char* name;
  int32_t(VEXA_WINAPI* info)(const char*, QELImageInfo*);
  int32_t(VEXA_WINAPI* load)(const char*, QELImage*);
  int32_t(VEXA_WINAPI* save)(const char*, const QELImage*, int32_t);
  int32_t option;
  bool keepsAlpha;
};
const Format kFormats[] = {
    {"bmp", bmpinfo, loadbmp, savebmp, 0, false},
    {"pcx", pcxinfo, loadpcx, savepcx, 0, true},
    {"tga", tgainfo, loadtga, savetga, 0, true},
    {"tga", tgainfo, loadtga, savetga, 1, true},
};

TEST(StillImage, AllocImageRefusesBadSizesBeforeAllocating) {
  QELImage image;
  EXPECT_EQ(allocimage(&image, 0, 10, 8), QELImageTooLarge);
  EXPECT_EQ(allocimage(&image, 10, 16385, 24), QELImageTooLarge);
  EXPECT_EQ(allocimage(&image, 10, 10, 16), QELImageUnsupported);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(allocimage(nullptr, 10, 10, 8), QELImageBadDescriptor);

  ASSERT_EQ(allocimage(&image, 5, 3, 24), 0);
  EXPECT_EQ(image.pitch, 16u);  // rows padded to 4 bytes
  EXPECT_EQ(image.pixels[image.pitch * 3 - 1], 0);
  freeimage(&image);
  EXPECT_EQ(image.pixels, nullptr);
  freeimage(&image);  // a second free does nothing
#if defined(_WIN32) && defined(__i386__)
  static_assert(sizeof(QELImage) == 44);
#endif
}

TEST(StillImage, RoundTripsEveryDepth) {
  vexatest::TempDir dir;
  for (const Format& f : kFormats) {
    for (uint32_t bits : {1u, 4u, 8u, 24u, 32u}) {
      SCOPED_TRACE(std::string(f.name) + " option " + std::to_string(f.option) + " bits " +
                   std::to_string(bits));
      const std::string name = dir.File(std::string("p.") + f.name);
      QELImage source;
      MakePatternImage(&source, 37, 13, bits);
      ASSERT_EQ(f.save(name.c_str(), &source, f.option), 0);
      QELImageInfo info{};
      ASSERT_EQ(f.info(name.c_str(), &info), 0);
      EXPECT_EQ(info.width, 37u);
      EXPECT_EQ(info.height, 13u);
      EXPECT_EQ(info.bits, bits <= 8 ? (std::string(f.name) == "bmp" ? bits : 8) : 24);
      EXPECT_EQ(info.hasAlpha, bits == 32 && f.keepsAlpha);
      // The graphics input loads into an image one pixel wider than the file.
      QELImage loaded;
      ASSERT_EQ(allocimage(&loaded, 38, 13, bits), 0);
      ASSERT_EQ(f.load(name.c_str(), &loaded), 0);
      EXPECT_EQ(CompareImages(source, loaded, bits == 32 && f.keepsAlpha), "");
      EXPECT_EQ(PixelAt(loaded, 37, 0) & 0xFFFFFF, PixelAt(loaded, 37, 12) & 0xFFFFFF);
      if (bits == 32 && !f.keepsAlpha) {
        EXPECT_EQ(PixelAt(loaded, 3, 4) >> 24, 255u);
      }
      // Palettised pictures also load as true colour.
      QELImage wide;
      ASSERT_EQ(allocimage(&wide, 37, 13, 24), 0);
      ASSERT_EQ(f.load(name.c_str(), &wide), 0);
      EXPECT_EQ(CompareImages(source, wide, false), "");
      freeimage(&wide);
      freeimage(&loaded);
      freeimage(&source);
    }
  }
}

TEST(StillImage, TgaAlphaLoaderSplitsColourAndAlpha) {
  vexatest::TempDir dir;
  const std::string name = dir.File("a.tga");
  QELImage source, colour, alpha;
  MakePatternImage(&source, 20, 9, 32);
  ASSERT_EQ(savetga(name.c_str(), &source, 1), 0);
  EXPECT_EQ(ReadBytes(name)[2], 10);  // run-length true colour
  EXPECT_EQ(ReadBytes(name)[17] & 15, 8);
  ASSERT_EQ(allocimage(&colour, 21, 9, 24), 0);
  ASSERT_EQ(allocimage(&alpha, 20, 9, 8), 0);
  ASSERT_EQ(loadtgawithalpha(name.c_str(), &colour, &alpha), 0);
  EXPECT_EQ(CompareImages(source, colour, false), "");
  for (uint32_t y = 0; y < 9; ++y)
    for (uint32_t x = 0; x < 20; ++x)
      ASSERT_EQ(alpha.pixels[(8 - y) * alpha.pitch + x], PixelAt(source, x, y) >> 24)
          << x << "," << y;
  freeimage(&source);
  freeimage(&colour);
  freeimage(&alpha);
}

TEST(StillImage, IndexedLoadIntoTooFewBitsIsRefused) {
  vexatest::TempDir dir;
  const std::string name = dir.File("i.bmp");
  QELImage source, small;
  MakePatternImage(&source, 8, 8, 8);
  ASSERT_EQ(savebmp(name.c_str(), &source, 0), 0);
  ASSERT_EQ(allocimage(&small, 8, 8, 4), 0);
  EXPECT_EQ(loadbmp(name.c_str(), &small), QELImageUnsupported);
  freeimage(&small);
  ASSERT_EQ(allocimage(&small, 8, 8, 24), 0);
  EXPECT_EQ(loadbmp(nullptr, &small), QELImageNoFile);
  EXPECT_EQ(loadbmp(dir.File("missing.bmp").c_str(), &small), QELImageNoFile);
  QELImage empty{};
  EXPECT_EQ(loadbmp(name.c_str(), &empty), QELImageBadDescriptor);
  freeimage(&small);
  freeimage(&source);
}

// BMP forms our saver never writes: RLE8 with a delta and an absolute run,
// RLE4, and a top-down 16-bit 5:6:5 bit-field picture.
TEST(StillImage, BmpCodedAndBitFieldForms) {
  vexatest::TempDir dir;
  auto header = [](uint32_t w, int32_t h, uint32_t bits, uint32_t comp, uint32_t paletteEntries,
                   std::vector<uint8_t> data, std::vector<uint8_t> extra = {}) {
    std::vector<uint8_t> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t off = 54 + uint32_t(extra.size()) + paletteEntries * 4;
    auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
    };
    put32(off);
    put32(40);
    put32(w);
    put32(uint32_t(h));
    f.push_back(1), f.push_back(0), f.push_back(uint8_t(bits)), f.push_back(0);
    put32(comp);
    for (int i = 0; i < 5; ++i) put32(0);
    f.insert(f.end(), extra.begin(), extra.end());
    for (uint32_t i = 0; i < paletteEntries; ++i)
      f.push_back(uint8_t(i)), f.push_back(uint8_t(i)), f.push_back(uint8_t(i)), f.push_back(0);
    f.insert(f.end(), data.begin(), data.end());
    return f;
  };
  // 6 x 3 RLE8: bottom row a run of 3 x 5 then absolute 7 8 9 (padded), end of
  // line; a delta skips the middle row and lands on x 2 of the top row.
  const std::vector<uint8_t> rle8 = {3, 5, 0, 3, 7, 8, 9, 0, 0, 0, 0, 2, 2, 1, 1, 6, 0, 1};
  const std::string a = dir.File("rle8.bmp");
  ASSERT_TRUE(vexatest::WriteFileBytes(a, header(6, 3, 8, 1, 256, rle8).data(),
                                       header(6, 3, 8, 1, 256, rle8).size()));
  QELImage image;
  ASSERT_EQ(allocimage(&image, 6, 3, 8), 0);
  ASSERT_EQ(loadbmp(a.c_str(), &image), 0);
  const uint8_t expectBottom[6] = {5, 5, 5, 7, 8, 9}, expectTop[6] = {0, 0, 6, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(image.pixels, expectBottom, 6));
  EXPECT_EQ(0, std::memcmp(image.pixels + 2 * image.pitch, expectTop, 6));
  freeimage(&image);
  // The same without its end mark is damaged: what decoded is kept.
  const std::vector<uint8_t> cut(rle8.begin(), rle8.end() - 2);
  ASSERT_TRUE(vexatest::WriteFileBytes(a, header(6, 3, 8, 1, 256, cut).data(),
                                       header(6, 3, 8, 1, 256, cut).size()));
  ASSERT_EQ(allocimage(&image, 6, 3, 8), 0);
  EXPECT_EQ(loadbmp(a.c_str(), &image), QELImageDamaged);
  EXPECT_EQ(0, std::memcmp(image.pixels, expectBottom, 6));
  EXPECT_EQ(0, std::memcmp(image.pixels + 2 * image.pitch, expectTop, 6));
  freeimage(&image);

  // RLE4: a run of 5 alternating 1 and 2, then an absolute run 3 4 5.
  const std::vector<uint8_t> rle4 = {5, 0x12, 0, 3, 0x34, 0x50, 0, 1};
  const auto f4 = header(8, 1, 4, 2, 16, rle4);
  ASSERT_TRUE(vexatest::WriteFileBytes(a, f4.data(), f4.size()));
  ASSERT_EQ(allocimage(&image, 8, 1, 8), 0);
  ASSERT_EQ(loadbmp(a.c_str(), &image), 0);
  const uint8_t expect4[8] = {1, 2, 1, 2, 1, 3, 4, 5};
  EXPECT_EQ(0, std::memcmp(image.pixels, expect4, 8));
  freeimage(&image);

  // 2 x 2 top-down 5:6:5: white, pure red / pure green, black.
  const std::vector<uint8_t> masks = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  const std::vector<uint8_t> px = {0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07, 0, 0};
  const auto f16 = header(2, -2, 16, 3, 0, px, masks);
  ASSERT_TRUE(vexatest::WriteFileBytes(a, f16.data(), f16.size()));
  ASSERT_EQ(allocimage(&image, 2, 2, 24), 0);
  ASSERT_EQ(loadbmp(a.c_str(), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(image, 1, 0), 0xFF0000u);
  EXPECT_EQ(PixelAt(image, 0, 1), 0x00FF00u);
  EXPECT_EQ(PixelAt(image, 1, 1), 0u);
  freeimage(&image);
}

// TGA forms our saver never writes: top-down, right-to-left 16-bit with a
// run that continues into the next row.
TEST(StillImage, TgaTopDownMirroredRunsAcrossRows) {
  vexatest::TempDir dir;
  std::vector<uint8_t> f(18, 0);
  f[2] = 10, f[12] = 3, f[14] = 2, f[16] = 16, f[17] = 0x30;
  // 4 pixels of pure blue (0x001F) then 2 of pure red (0x7C00).
  for (uint8_t b : {0x83, 0x1F, 0x00, 0x81, 0x00, 0x7C}) f.push_back(b);
  const std::string a = dir.File("t.tga");
  ASSERT_TRUE(vexatest::WriteFileBytes(a, f.data(), f.size()));
  QELImage image;
  ASSERT_EQ(allocimage(&image, 3, 2, 24), 0);
  ASSERT_EQ(loadtga(a.c_str(), &image), 0);
  EXPECT_EQ(PixelAt(image, 0, 0), 0x0000FFu);
  EXPECT_EQ(PixelAt(image, 2, 1), 0x0000FFu);  // mirrored: the first pixel of row 1 is on the right
  EXPECT_EQ(PixelAt(image, 0, 1), 0xFF0000u);
  freeimage(&image);
}

// Every prefix of a valid file, and files whose sizes pass the limits, fail
// cleanly (the sanitizers catch any read or write outside the buffers).
TEST(StillImage, DamagedFilesFailCleanly) {
  vexatest::TempDir dir;
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string name = dir.File(std::string("d.") + f.name);
    QELImage source;
    MakePatternImage(&source, 9, 7, f.option ? 32 : 8);
    ASSERT_EQ(f.save(name.c_str(), &source, f.option), 0);
    const std::vector<uint8_t> good = ReadBytes(name);
    QELImage target;
    ASSERT_EQ(allocimage(&target, 9, 7, 32), 0);
    for (size_t cut = 0; cut < good.size(); cut += (cut < 140 ? 1 : 37)) {
      ASSERT_TRUE(vexatest::WriteFileBytes(name, good.data(), cut));
      // A PCX keeps its pixels before its palette: some cuts still load.
      const int32_t status = f.load(name.c_str(), &target);
      if (std::string(f.name) != "pcx") {
        EXPECT_NE(status, 0) << "cut at " << cut;
      }
    }
    freeimage(&target);
    freeimage(&source);
  }
  // Sizes above 8192 are refused by the information call and the loader.
  std::vector<uint8_t> tga(18 + 4, 0);
  tga[2] = 2, tga[12] = 0x01, tga[13] = 0x20, tga[14] = 1, tga[16] = 32;  // 8193 x 1
  const std::string big = dir.File("big.tga");
  ASSERT_TRUE(vexatest::WriteFileBytes(big, tga.data(), tga.size()));
  QELImageInfo info;
  EXPECT_EQ(tgainfo(big.c_str(), &info), QELImageTooLarge);
  std::vector<uint8_t> bmp(54, 0);
  bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[18] = 1, bmp[22] = 0x01,
  bmp[23] = 0x20, bmp[26] = 1, bmp[28] = 24;  // 1 x 8193
  ASSERT_TRUE(vexatest::WriteFileBytes(big, bmp.data(), bmp.size()));
  EXPECT_EQ(bmpinfo(big.c_str(), &info), QELImageTooLarge);
  bmp[22] = 0, bmp[23] = 0, bmp[24] = 0, bmp[25] = 0x80;  // height -2^31
  ASSERT_TRUE(vexatest::WriteFileBytes(big, bmp.data(), bmp.size()));
  EXPECT_EQ(bmpinfo(big.c_str(), &info), QELImageTooLarge);
}

}  // namespace
