// The other side of the hostile-still table: for every still kind and coding
// the readers take, a valid file from a real writer at its coding's best
// ratio, of a picture far above the small-picture exemption, reads exactly
// (its pixels' CRC-32 equal to the reference library's reading, kept in
// best_ratio/reference.txt by make_best_ratio.py), and each names the row of
// the hostile table that its bound still refuses. Files cut short by a
// little keep their rows with the damaged answer.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "media/still/tiff_blocks.h"
#include "qelutil.h"
#include "still_hostile.h"
#include "still_images.h"
#include "temp_dir.h"

#ifndef VEXA_BEST_RATIO_FIXTURES
#define VEXA_BEST_RATIO_FIXTURES "tests/media/still/best_ratio"
#endif

namespace {

using Info = int32_t(VEXA_WINAPI*)(const char*, QELImageInfo*);
using Load = int32_t(VEXA_WINAPI*)(const char*, QELImage*);

struct Kind {
  const char* extension;
  Info info;
  Load load;
};

const Kind kKinds[] = {{".bmp", bmpinfo, loadbmp}, {".pcx", pcxinfo, loadpcx},
                       {".tga", tgainfo, loadtga}, {".jpg", jpeginfo, loadjpg},
                       {".png", pnginfo, loadpng}, {".gif", gifinfo, loadgif},
                       {".tif", tiffinfo, loadtif}};

const Kind& KindOf(const std::string& name) {
  for (const Kind& k : kKinds)
    if (name.size() > 4 && name.compare(name.size() - 4, 4, k.extension) == 0) return k;
  return kKinds[0];
}

uint32_t Crc32(uint32_t crc, const uint8_t* p, size_t n) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The CRC-32 of a 24-bit image's pixels as top-down R, G, B bytes.
uint32_t PixelCrc(const QELImage& image) {
  uint32_t crc = 0;
  std::vector<uint8_t> row(size_t(image.width) * 3);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* r = image.pixels + size_t(image.height - 1 - y) * image.pitch;
    for (uint32_t x = 0; x < image.width; ++x)
      row[x * 3] = r[x * 3 + 2], row[x * 3 + 1] = r[x * 3 + 1], row[x * 3 + 2] = r[x * 3];
    crc = Crc32(crc, row.data(), row.size());
  }
  return crc;
}

struct Reference {
  uint32_t width = 0, height = 0, crc = 0;
};

bool ReadReference(const std::string& file, Reference* out) {
  std::ifstream in(std::string(VEXA_BEST_RATIO_FIXTURES) + "/reference.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    Reference r;
    words >> name >> r.width >> r.height >> std::hex >> r.crc;
    if (name == file) return *out = r, true;
  }
  return false;
}

// Under wine the system's codecs decode PNG, JPEG, GIF and TIFF; where the
// codec cannot read a valid form (the README lists these), the row checks
// what our own header code decides: a TIFF's directory and its bounds.
enum Wine { kWineReads, kWineHeaderOnly };

struct Row {
  const char* file;
  const char* hostile;  // the hostile table's row that the same bound refuses
  Wine wine = kWineReads;
};

const Row kRows[] = {
    {"rle8_one_run_8192.bmp", "RLE8 8192 x 8192 cut after 64 bytes of runs"},
    {"rle8_line_ends_8192x1024.bmp", "RLE8 8192 x 8192 cut after 64 bytes of runs"},
    {"rle4_deltas_2048.bmp", "RLE8 8192 x 8192 cut after 64 bytes of runs"},
    {"grey_1600x1024.pcx", "24-bit 8192 x 8192 in 608 bytes"},
    {"rle_2048x1024.tga", "RLE 32-bit 8192 x 8192 in 320 bytes"},
    {"arith_grey_4096.jpg", "65500 x 65500"},
    {"arith_rgb_2048.jpg", "65500 x 65500"},
    {"progressive_704_scans_2048x1024.jpg", "progressive 2048 x 1024 with 600 empty AC scans"},
    {"grey_4096_level9.png", "8192 x 8192 with 100 bytes of image data"},
    {"solid_4096.gif", "8192 x 8192 with 20 bytes of codes"},
    {"ycbcr_2x2_deflate_4096.tif", "YCbCr 2 x 2 8192 x 8192 in one uncompressed strip of 1 MB",
     kWineHeaderOnly},
    {"ycbcr_2x1_deflate_4096x2048.tif", "YCbCr 2 x 2 8192 x 8192 in one uncompressed strip of 1 MB",
     kWineHeaderOnly},
    {"g4_4096.tif", "G4 8192 x 8192 in 10 bytes"},
    {"jpeg_2048.tif", "8192 x 8192 RGB in 100 bytes under scheme 7", kWineHeaderOnly},
    {"zstd_2048.tif", "8192 x 8192 RGB in 100 bytes under scheme 50000", kWineHeaderOnly},
    {"lzma_2048.tif", "8192 x 8192 RGB in 100 bytes under scheme 34925", kWineHeaderOnly},
};

bool HostileRowRefused(const std::string& what) {
  for (const vexatest::HostileStill& h : vexatest::HostileStills())
    if (h.what == what) return h.answer != 0;
  return false;
}

// Reads a file through its kind's information call and loader: the answer
// of the load, the image in *image (freed by the caller).
int32_t LoadWhole(const std::string& name, QELImageInfo* info, QELImage* image) {
  const Kind& kind = KindOf(name);
  const int32_t answer = kind.info(name.c_str(), info);
  if (answer != 0) return answer;
  if (allocimage(image, info->width, info->height, 24) != 0) return QELImageNoMemory;
  return kind.load(name.c_str(), image);
}

TEST(StillBestRatio, EveryCodingReadsItsBestRatioAboveTheExemption) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.file);
    EXPECT_TRUE(HostileRowRefused(row.hostile)) << "beside: " << row.hostile;
    Reference ref;
    ASSERT_TRUE(ReadReference(row.file, &ref));
    // Above the exemption: more than 4 MiB at 4 bytes a pixel.
    EXPECT_GT(uint64_t(ref.width) * ref.height * 4, uint64_t(4) << 20);
    const std::string name = std::string(VEXA_BEST_RATIO_FIXTURES) + "/" + row.file;
    QELImageInfo info{};
    QELImage image{};
#if defined(_WIN32)
    if (row.wine == kWineHeaderOnly) {
      vexa::still::TiffBlocks b;
      ASSERT_TRUE(vexa::still::ReadTiffBlocks(name.c_str(), &b));
      EXPECT_EQ(b.width, ref.width);
      EXPECT_EQ(b.height, ref.height);
      EXPECT_TRUE(vexa::still::TiffBlockFits(b));
      EXPECT_TRUE(vexa::still::TiffPictureFits(b));
      continue;
    }
#endif
    ASSERT_EQ(KindOf(name).info(name.c_str(), &info), 0);
    ASSERT_EQ(LoadWhole(name, &info, &image), 0);
    EXPECT_EQ(info.width, ref.width);
    EXPECT_EQ(info.height, ref.height);
    EXPECT_EQ(PixelCrc(image), ref.crc);
    freeimage(&image);
  }
}

// Little-endian words of a test-side TIFF writer.
void Put(std::vector<uint8_t>& o, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) o.push_back(uint8_t(v >> (8 * k)));
}

// An uncompressed TIFF of 8-bit samples in one strip after its directory:
// RGB (photometric 2), or YCbCr (6) with 2 x 2 subsampled chroma stored as
// libtiff stores it, per block four luma samples, then Cb and Cr.
std::vector<uint8_t> StripTiff(uint32_t w, uint32_t h, uint32_t photometric,
                               const std::vector<uint8_t>& data) {
  const struct {
    uint16_t tag, type;
    uint32_t count, value;
  } entries[] = {{256, 4, 1, w}, {257, 4, 1, h},           {258, 3, 3, 0},
                 {259, 3, 1, 1}, {262, 3, 1, photometric}, {273, 4, 1, 0},
                 {277, 3, 1, 3}, {278, 4, 1, h},           {279, 4, 1, uint32_t(data.size())},
                 {284, 3, 1, 1}, {530, 3, 2, 2 | 2 << 16}};
  const uint32_t count = photometric == 6 ? 11 : 10;
  const uint32_t bitsAt = 8 + 2 + 12 * count + 4, dataAt = bitsAt + 6;
  std::vector<uint8_t> o = {'I', 'I', 42, 0};
  Put(o, 8, 4);
  Put(o, count, 2);
  for (uint32_t i = 0; i < count; ++i) {
    const auto& e = entries[i];
    Put(o, e.tag, 2), Put(o, e.type, 2), Put(o, e.count, 4);
    Put(o, e.tag == 258 ? bitsAt : e.tag == 273 ? dataAt : e.value, 4);
  }
  Put(o, 0, 4);
  Put(o, 8, 2), Put(o, 8, 2), Put(o, 8, 2);
  o.insert(o.end(), data.begin(), data.end());
  return o;
}

TEST(StillBestRatio, UncompressedSubsampledYcbcrTiffReadsAsItsDeflateTwin) {
  // The same picture as the committed Deflate file, stored uncompressed.
  vexatest::TempDir dir;
  const std::string name = dir.File("ycbcr.tif");
  std::vector<uint8_t> blocks;
  blocks.reserve(size_t(2048) * 2048 * 6);
  for (uint32_t i = 0; i < 2048 * 2048; ++i)
    blocks.insert(blocks.end(), {140, 140, 140, 140, 100, 160});
  const std::vector<uint8_t> file = StripTiff(4096, 4096, 6, blocks);
  ASSERT_TRUE(vexatest::WriteFileBytes(name, file.data(), file.size()));
  Reference ref;
  ASSERT_TRUE(ReadReference("ycbcr_2x2_deflate_4096.tif", &ref));
#if defined(_WIN32)
  // Wine's TIFF codec reads no 2 x 2 subsampled YCbCr: our bounds take it.
  vexa::still::TiffBlocks b;
  ASSERT_TRUE(vexa::still::ReadTiffBlocks(name.c_str(), &b));
  EXPECT_EQ(b.blockBytes, file.size() - 8 - 2 - 12 * 11 - 4 - 6);
  EXPECT_TRUE(vexa::still::TiffBlockFits(b));
  EXPECT_TRUE(vexa::still::TiffPictureFits(b));
#else
  QELImageInfo info{};
  QELImage image{};
  ASSERT_EQ(tiffinfo(name.c_str(), &info), 0);
  ASSERT_EQ(LoadWhole(name, &info, &image), 0);
  EXPECT_EQ(PixelCrc(image), ref.crc);
  freeimage(&image);
#endif
}

// Uncompressed files of 1200 x 1200 (5.5 MiB of picture) cut by a few bytes:
// every row the bytes hold reads as saved, with the damaged answer.
TEST(StillBestRatio, CutUncompressedFilesKeepTheirRows) {
  vexatest::TempDir dir;
  QELImage saved;
  vexatest::MakePatternImage(&saved, 1200, 1200, 24);
  const struct {
    const char* extension;
    int32_t(VEXA_WINAPI* save)(const char*, const QELImage*, int32_t);
    size_t cut;
    uint32_t rowsKept;  // from the top, at least
  } cases[] = {{".bmp", savebmp, 1, 1199},
               {".tga", savetga, 100, 1199},
               // libtiff reads a strip's rows in chunks, and the one that ends short
               // is lost with the row the cut reaches.
               {".tif", nullptr, 1, 1198}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::string name = dir.File(std::string("cut") + c.extension);
    std::vector<uint8_t> bytes;
    if (c.save) {
      ASSERT_EQ(c.save(name.c_str(), &saved, 0), 0);
      std::ifstream in(name, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    } else {
      // The savers' TIFF ends with its directory: this one ends with its strip.
      std::vector<uint8_t> rgb;
      for (uint32_t y = 0; y < 1200; ++y)
        for (uint32_t x = 0; x < 1200; ++x) {
          const uint32_t bgr = vexatest::PixelAt(saved, x, y);
          rgb.insert(rgb.end(), {uint8_t(bgr >> 16), uint8_t(bgr >> 8), uint8_t(bgr)});
        }
      bytes = StripTiff(1200, 1200, 2, rgb);
    }
    ASSERT_GT(bytes.size(), c.cut);
    bytes.erase(bytes.end() - long(c.cut), bytes.end());
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    QELImageInfo info{};
    QELImage image{};
    EXPECT_EQ(LoadWhole(name, &info, &image), QELImageDamaged);
    ASSERT_NE(image.pixels, nullptr);
    // BMP and TGA store the bottom row first, so the cut takes the top one.
    const bool bottomUp = c.save != nullptr;
    uint32_t differ = 0;
    for (uint32_t k = 0; k < c.rowsKept; ++k) {
      const uint32_t y = bottomUp ? 1199 - k : k;
      for (uint32_t x = 0; x < 1200; ++x)
        differ += vexatest::PixelAt(image, x, y) != vexatest::PixelAt(saved, x, y);
    }
    EXPECT_EQ(differ, 0u);
    freeimage(&image);
  }
  freeimage(&saved);
}

}  // namespace
