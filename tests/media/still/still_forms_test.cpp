// Still-image forms that other software writes and our savers do not: TIFF
// with unassociated alpha in tiles, planes or 16-bit samples, 16-bit PNG with
// and without a stated gamma, CMYK JPEG, and files of every format cut short.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cmyk_jpeg.h"
#include "qelutil.h"
#include "scans_jpeg.h"
#include "still_images.h"
#include "still_writers.h"
#include "temp_dir.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#include <tiffio.h>

#include "media/still/tiff_blocks.h"
#endif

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

// A zlib stream of the bytes, at zlib's best compression.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 9) != Z_OK) return {};
  out.resize(size);
  return out;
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

// A TIFF loaded through the kit: its status and its top-down B, G, R words
// and alpha bytes.
struct LoadedTiff {
  int32_t status = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> alpha;
};

LoadedTiff LoadTiff(const std::string& name, uint32_t w, uint32_t h, bool withAlpha) {
  LoadedTiff out;
  QELImage image, alpha;
  if (allocimage(&image, w, h, 24) != 0) return out;
  if (withAlpha && allocimage(&alpha, w, h, 8) != 0) return out;
  out.status =
      withAlpha ? loadtifwithalpha(name.c_str(), &image, &alpha) : loadtif(name.c_str(), &image);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      out.pixels.push_back(PixelAt(image, x, y));
      if (withAlpha) out.alpha.push_back(alpha.pixels[size_t(h - 1 - y) * alpha.pitch + x]);
    }
  if (withAlpha) freeimage(&alpha);
  freeimage(&image);
  return out;
}

// The file of the pieces cut inside piece `inside`.
std::vector<uint8_t> CutInside(const vexatest::TiffLayout& layout,
                               const std::vector<std::vector<uint8_t>>& pieces, size_t inside) {
  std::vector<uint8_t> bytes = vexatest::TiffFileOfPieces(layout, pieces);
  size_t after = 0;
  for (size_t i = inside; i < pieces.size(); ++i) after += pieces[i].size();
  bytes.resize(bytes.size() - after + pieces[inside].size() / 2);
  return bytes;
}

#if !defined(_WIN32)
// What libtiff's codec makes of the picture, strip by strip (each JPEG strip
// a whole stream with its own tables).
std::vector<std::vector<uint8_t>> CodecPieces(const std::string& name,
                                              const vexatest::TiffLayout& l,
                                              const std::vector<uint8_t>& rgba) {
  std::vector<std::vector<uint8_t>> pieces;
  TIFF* t = TIFFOpen(name.c_str(), "w");
  if (!t) return pieces;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, l.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, l.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bitsPerSample);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
  TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
  if (l.compression == COMPRESSION_JPEG) {
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, l.subsampling[0], l.subsampling[1]);
    TIFFSetField(t, TIFFTAG_JPEGTABLESMODE, 0);
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
  }
  std::vector<uint8_t> line(size_t(l.width) * 3);
  for (uint32_t y = 0; y < l.height; ++y) {
    std::fill(line.begin(), line.end(), 0);
    for (uint32_t x = 0; x < l.width; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * l.width + x) * 4];
      if (l.bitsPerSample == 1)
        line[x / 8] |= uint8_t((p[0] >> 7) << (7 - x % 8));
      else
        for (uint32_t k = 0; k < 3; ++k) line[x * 3 + k] = p[k];
    }
    if (TIFFWriteScanline(t, line.data(), y, 0) < 0) break;
  }
  TIFFClose(t);
  t = TIFFOpen(name.c_str(), "r");
  if (!t) return pieces;
  for (uint32_t i = 0; i < TIFFNumberOfStrips(t); ++i) {
    std::vector<uint8_t> piece(size_t(TIFFRawStripSize(t, i)));
    if (TIFFReadRawStrip(t, i, piece.data(), tmsize_t(piece.size())) < 0) piece.clear();
    pieces.push_back(std::move(piece));
  }
  TIFFClose(t);
  return pieces;
}
#endif

// TIFF forms in strips, as read directly and through the TIFF library's
// RGBA reader: a file cut inside its second or third strip keeps the strips
// before the cut as the whole file gives them, black below, and loads as
// damaged; cut inside its first strip nothing of it decodes.
TEST(StillForms, TiffCutInsideAStripKeepsTheStripsBeforeIt) {
  struct Case {
    const char* what;
    uint16_t photometric, bits, samples, compression;
    uint32_t rowsPerStrip;
    uint16_t extraSample = 2;
  } cases[] = {
    {"CMYK", 5, 8, 4, 1, 8},
    {"2-bit grey", 1, 2, 1, 1, 8},
    {"RGB", 2, 8, 3, 1, 16},
    {"16-bit RGB", 2, 16, 3, 1, 16},
    {"associated RGBA", 2, 8, 4, 1, 16, 1},
    {"4-bit grey", 1, 4, 1, 1, 16},
    {"grey with alpha", 1, 8, 2, 1, 16},
    {"1-bit", 1, 1, 1, 1, 16},
    {"CMYK in 16-row strips", 5, 8, 4, 1, 16},
#if !defined(_WIN32)
    {"1-bit Group 4", 0, 1, 1, 4, 8},
    {"YCbCr JPEG", 6, 8, 3, 7, 16},
#endif
  };
  vexatest::TempDir dir;
  const uint32_t w = 24, h = 40;
  std::vector<uint8_t> source(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &source[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 10 + y * 3), p[1] = uint8_t(200 - y * 4), p[2] = uint8_t(x * y);
      p[3] = uint8_t(60 + x);
      if (x % 5 == 0) p[0] = 255;  // a bright column for the 1-bit picture
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vexatest::TiffLayout layout;
    layout.width = w, layout.height = h, layout.bitsPerSample = c.bits;
    layout.samples = c.samples, layout.photometric = c.photometric;
    layout.compression = c.compression, layout.rowsPerStrip = c.rowsPerStrip;
    layout.extraSample = c.extraSample;
    const bool alpha = c.samples == (c.photometric == 2 ? 4 : 2);
    const std::string name = dir.File("strips.tif");
    std::vector<std::vector<uint8_t>> pieces;
#if !defined(_WIN32)
    if (c.compression != 1) pieces = CodecPieces(name, layout, source);
#endif
    if (c.compression == 1) pieces = vexatest::TiffPieces(layout, source);
    ASSERT_EQ(pieces.size(), (h + c.rowsPerStrip - 1) / c.rowsPerStrip);
    const std::vector<uint8_t> whole = vexatest::TiffFileOfPieces(layout, pieces);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, whole.data(), whole.size()));
    const LoadedTiff all = LoadTiff(name, w, h, alpha);
#if defined(_WIN32)
    // Under wine the system's TIFF codec reads no 2-bit grey.
    if (all.status != 0) continue;
#endif
    ASSERT_EQ(all.status, 0);
    for (size_t inside : {1, 2}) {
      SCOPED_TRACE("cut inside strip " + std::to_string(inside + 1));
      const std::vector<uint8_t> cut = CutInside(layout, pieces, inside);
      ASSERT_TRUE(vexatest::WriteFileBytes(name, cut.data(), cut.size()));
      const LoadedTiff part = LoadTiff(name, w, h, alpha);
      EXPECT_EQ(part.status, QELImageDamaged);
      const size_t kept = inside * c.rowsPerStrip * w;
      size_t same = 0;
      while (same < kept && part.pixels[same] == all.pixels[same]) ++same;
      EXPECT_EQ(same, kept) << "pixels as the whole file gives them";
      EXPECT_TRUE(std::all_of(part.pixels.begin() + long(kept), part.pixels.end(),
                              [](uint32_t v) { return v == 0; }));
      if (alpha) {
        EXPECT_TRUE(
            std::equal(all.alpha.begin(), all.alpha.begin() + long(kept), part.alpha.begin()));
      }
    }
    const std::vector<uint8_t> first = CutInside(layout, pieces, 0);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, first.data(), first.size()));
    EXPECT_EQ(LoadTiff(name, w, h, alpha).status, QELImageBadData);
  }
}

// CMYK is printed with one rule on every build, libtiff's: each colour is
// (255 - k) x (255 - ink) / 255, truncated.
TEST(StillForms, CmykTiffPrintsWithOneRuleOnEveryBuild) {
  vexatest::TempDir dir;
  const uint32_t w = 37, h = 61;
  std::vector<uint8_t> cmyk(size_t(w) * h * 4);
  for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = uint8_t(i * 97 + i / 4 * 31 + (i >> 7));
  vexatest::TiffLayout layout;
  layout.width = w, layout.height = h, layout.photometric = 5, layout.samples = 4;
  layout.rowsPerStrip = 16;
  const std::vector<uint8_t> bytes = vexatest::TiffFile(layout, cmyk);
  const std::string name = dir.File("cmyk.tif");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  const LoadedTiff got = LoadTiff(name, w, h, false);
  ASSERT_EQ(got.status, 0);
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < w * h; ++i) {
    const uint8_t* s = &cmyk[size_t(i) * 4];
    auto print = [&](uint32_t ink) { return (255 - s[3]) * (255 - uint32_t(s[ink])) / 255; };
    const uint32_t want = print(2) | print(1) << 8 | print(0) << 16;
    wrong += got.pixels[i] != want;
    if (wrong == 1 && got.pixels[i] != want)
      ADD_FAILURE() << "first at " << i % w << "," << i / w << ": " << std::hex << got.pixels[i]
                    << " for " << want;
  }
  EXPECT_EQ(wrong, 0u) << "of " << w * h;
}

// One plane per sample, in strips of 8 rows, cut inside a later plane: only
// the rows that every plane reached are decoded, with the colour and alpha
// they hold; none is bad data.
TEST(StillForms, TiffPlanesCutShortKeepOnlyTheRowsEveryPlaneReached) {
  struct Case {
    const char* what;
    uint16_t samples;
    size_t cutPiece;  // strips are counted over the planes, 5 a plane
    uint32_t keptRows;
  } cases[] = {
      {"RGBA cut in the third strip of alpha", 4, 3 * 5 + 2, 16},
      {"RGBA cut in the first strip of blue", 4, 2 * 5 + 0, 0},
      {"RGB cut in the fourth strip of blue", 3, 2 * 5 + 3, 24},
  };
  vexatest::TempDir dir;
  const uint32_t w = 21, h = 40;
  const std::vector<uint8_t> rgba = TiffPicture(w, h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vexatest::TiffLayout layout;
    layout.width = w, layout.height = h, layout.samples = c.samples;
    layout.planar = true, layout.rowsPerStrip = 8;
    const auto pieces = vexatest::TiffPieces(layout, rgba);
    ASSERT_EQ(pieces.size(), size_t(c.samples) * 5);
    const std::string name = dir.File("planes.tif");
    const std::vector<uint8_t> whole = vexatest::TiffFileOfPieces(layout, pieces);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, whole.data(), whole.size()));
    QELImageInfo info{};
#if defined(_WIN32)
    // Under wine the system's TIFF codec reads no planar-separate files.
    if (tiffinfo(name.c_str(), &info) != 0) continue;
#endif
    ASSERT_EQ(tiffinfo(name.c_str(), &info), 0);
    const bool alpha = c.samples == 4;
    ASSERT_EQ(LoadTiff(name, w, h, alpha).status, 0);
    const std::vector<uint8_t> cut = CutInside(layout, pieces, c.cutPiece);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, cut.data(), cut.size()));
    const LoadedTiff got = LoadTiff(name, w, h, alpha);
    EXPECT_EQ(got.status, c.keptRows ? QELImageDamaged : QELImageBadData);
    if (!c.keptRows) continue;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        const bool kept = y < c.keptRows;
        const size_t i = size_t(y) * w + x;
        ASSERT_EQ(got.pixels[i], kept ? p[2] | p[1] << 8 | uint32_t(p[0]) << 16 : 0u)
            << x << "," << y;
        if (alpha) {
          ASSERT_EQ(got.alpha[i], kept ? p[3] : 0) << x << "," << y;
        }
      }
  }
}

// A tile may be larger than its picture (writers use 256 x 256 tiles for
// small pictures) and a strip may claim more rows than the picture has; a
// tile whose buffer would be far larger than its few bytes can fill is bad
// data, refused before anything is allocated for it (the test runs under an
// allocation limit in the sanitizer build).
TEST(StillForms, TiffTilesFarLargerThanThePictureAreRefused) {
  struct Case {
    const char* what;
    uint16_t photometric, bits, samples;
    bool tiled;
    uint32_t tileWidth, tileLength, rowsPerStrip;
    bool reads;
  } cases[] = {
      {"256 x 256 tiles", 2, 8, 3, true, 256, 256, 0, true},
      {"256 x 256 tiles of 16-bit RGBA", 2, 16, 4, true, 256, 256, 0, true},
      {"a strip of 2^32 - 1 rows", 2, 8, 3, false, 0, 0, 0xFFFFFFFF, true},
      {"tiles 134,217,744 wide", 2, 8, 3, true, 134217744, 16, 0, false},
      {"16-bit RGBA tiles 134,217,744 wide", 2, 16, 4, true, 134217744, 16, 0, false},
      {"CMYK tiles 134,217,744 wide", 5, 8, 4, true, 134217744, 16, 0, false},
      {"4-bit grey tiles 16 x 134,217,744", 1, 4, 1, true, 16, 134217744, 0, false},
      {"4096 x 4096 tiles", 2, 8, 3, true, 4096, 4096, 0, false},
  };
  vexatest::TempDir dir;
  const uint32_t w = 12, h = 10;
  const std::vector<uint8_t> rgba = TiffPicture(w, h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vexatest::TiffLayout layout;
    layout.width = w, layout.height = h, layout.photometric = c.photometric;
    layout.bitsPerSample = c.bits, layout.samples = c.samples;
    layout.tiled = c.tiled, layout.tileWidth = c.tileWidth, layout.tileLength = c.tileLength;
    layout.rowsPerStrip = c.rowsPerStrip;
    // A refused file holds a few bytes of pixel data, as a hostile one would.
    const std::vector<uint8_t> bytes =
        c.reads ? vexatest::TiffFile(layout, rgba)
                : vexatest::TiffFileOfPieces(layout, {std::vector<uint8_t>(2000, 0x55)});
    const std::string name = dir.File("blocks.tif");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    const LoadedTiff got = LoadTiff(name, w, h, false);
    if (!c.reads) {
      EXPECT_EQ(got.status, QELImageBadData);
      continue;
    }
    ASSERT_EQ(got.status, 0);
    for (uint32_t i = 0; i < w * h; ++i) {
      const uint8_t* p = &rgba[size_t(i) * 4];
      ASSERT_EQ(got.pixels[i], p[2] | p[1] << 8 | uint32_t(p[0]) << 16) << i % w << "," << i / w;
    }
  }
}

// Writers use large fixed tiles whatever the picture's size (tiffcp -t -w 1024
// -l 1024); deflate makes the tiles' padding a few bytes. Each such file
// reads with the pixels of the same picture in strips.
TEST(StillForms, TiffDeflateTilesLargerThanThePictureRead) {
  struct Case {
    const char* what;
    uint32_t width, height;
    uint16_t bits, samples;
    uint32_t tile;
  } cases[] = {
      {"16-bit RGB in 1024 x 1024 tiles", 17, 33, 16, 3, 1024},
      {"16-bit RGBA in 1024 x 1024 tiles", 17, 33, 16, 4, 1024},
      {"16-bit RGB in 1024 x 1024 tiles, 640 x 480", 640, 480, 16, 3, 1024},
      {"16-bit RGBA in 1024 x 1024 tiles, 640 x 480", 640, 480, 16, 4, 1024},
      {"RGB in 2048 x 2048 tiles", 17, 33, 8, 3, 2048},
      {"RGBA in 1040 x 1040 tiles", 17, 33, 8, 4, 1040},
  };
  vexatest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> rgba = TiffPicture(c.width, c.height);
    const bool alpha = c.samples == 4;
    vexatest::TiffLayout layout;
    layout.width = c.width, layout.height = c.height;
    layout.bitsPerSample = c.bits, layout.samples = c.samples;
    const std::string striped = dir.File("strips.tif");
    const std::vector<uint8_t> strips = vexatest::TiffFile(layout, rgba);
    ASSERT_TRUE(vexatest::WriteFileBytes(striped, strips.data(), strips.size()));
    const LoadedTiff want = LoadTiff(striped, c.width, c.height, alpha);
    ASSERT_EQ(want.status, 0);
    layout.tiled = true, layout.tileWidth = layout.tileLength = c.tile;
    layout.compression = 8;
    std::vector<std::vector<uint8_t>> pieces = vexatest::TiffPieces(layout, rgba);
    for (std::vector<uint8_t>& piece : pieces) piece = Deflated(piece);
    const std::string tiled = dir.File("tiles.tif");
    const std::vector<uint8_t> tiles = vexatest::TiffFileOfPieces(layout, pieces);
    ASSERT_TRUE(vexatest::WriteFileBytes(tiled, tiles.data(), tiles.size()));
    const LoadedTiff got = LoadTiff(tiled, c.width, c.height, alpha);
    ASSERT_EQ(got.status, 0);
    EXPECT_EQ(got.pixels, want.pixels);
    EXPECT_EQ(got.alpha, want.alpha);
#if !defined(_WIN32)
    // The same through libtiff's own writer, as tiffcp writes it.
    TIFF* t = TIFFOpen(tiled.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, c.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, c.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, c.tile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, c.tile);
    if (alpha) {
      const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    ASSERT_EQ(TIFFNumberOfTiles(t), pieces.size());
    std::vector<std::vector<uint8_t>> raw = vexatest::TiffPieces(layout, rgba);
    for (uint32_t i = 0; i < raw.size(); ++i)
      ASSERT_GT(TIFFWriteEncodedTile(t, i, raw[i].data(), tmsize_t(raw[i].size())), 0);
    TIFFClose(t);
    const LoadedTiff ours = LoadTiff(tiled, c.width, c.height, alpha);
    ASSERT_EQ(ours.status, 0);
    EXPECT_EQ(ours.pixels, want.pixels);
    EXPECT_EQ(ours.alpha, want.alpha);
#endif
  }
}

// Small files that claim a large picture in one block its bytes cannot fill
// are refused before a buffer is made for the block or the picture, by the
// information call and the loaders (the test runs under an allocation limit
// in the sanitizer build).
TEST(StillForms, TiffBlocksBeyondTheirBytesAreRefused) {
  struct Case {
    const char* what;
    uint16_t samples, compression;
    bool tiled;
    size_t bytes;  // of pixel data
  } cases[] = {
      {"16-bit RGBA in one LZW strip", 4, 5, false, 16384},
      {"16-bit RGBA in one uncompressed strip", 4, 1, false, 16384},
      {"16-bit RGBA in one uncompressed tile", 4, 1, true, 16384},
      {"16-bit RGBA in one deflate tile", 4, 8, true, 16384},
      {"16-bit RGBA in one PackBits strip", 4, 32773, false, 16384},
      {"16-bit RGB and five extra samples in one uncompressed tile", 8, 1, true, 1024},
      {"16-bit RGB and five extra samples in one deflate strip", 8, 8, false, 1024},
  };
  vexatest::TempDir dir;
  const uint32_t side = 8192;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vexatest::TiffLayout layout;
    layout.width = layout.height = side, layout.bitsPerSample = 16;
    layout.samples = c.samples, layout.compression = c.compression;
    layout.tiled = c.tiled, layout.tileWidth = layout.tileLength = side;
    const std::vector<uint8_t> bytes =
        vexatest::TiffFileOfPieces(layout, {std::vector<uint8_t>(c.bytes, 0)});
    const std::string name = dir.File("large.tif");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    QELImageInfo info;
    EXPECT_EQ(tiffinfo(name.c_str(), &info), QELImageBadData);
    EXPECT_EQ(LoadTiff(name, 12, 10, false).status, QELImageBadData);
    EXPECT_EQ(LoadTiff(name, 12, 10, true).status, QELImageBadData);
  }
}

#if !defined(_WIN32)
// A BigTIFF count is 64 bits: one whose size in bytes wraps to a few bytes
// is no inline list of values. The directory is refused, never read past.
TEST(StillForms, TiffDirectoryRefusesACountWhoseBytesWrap) {
  std::vector<uint8_t> file = {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
  auto put = [&file](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(uint8_t(v >> (8 * i)));
  };
  put(3, 8);  // entries
  const struct {
    uint16_t tag, type;
    uint64_t count, value;
  } entries[] = {{256, 4, 1, 40}, {257, 4, 1, 30}, {279, 16, uint64_t{1} << 61, 1000}};
  for (const auto& e : entries) put(e.tag, 2), put(e.type, 2), put(e.count, 8), put(e.value, 8);
  put(0, 8);  // no next directory
  vexatest::TempDir dir;
  const std::string name = dir.File("wrap.tif");
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  vexa::still::TiffBlocks b;
  EXPECT_FALSE(vexa::still::ReadTiffBlocks(name.c_str(), &b));
}

// The Windows build bounds the system codec's blocks by its own reading of
// the first directory: it finds the block sizes that libtiff finds, in both
// byte orders, classic and BigTIFF.
TEST(StillForms, TiffDirectoryGivesTheBlockSizesLibtiffGives) {
  struct Layout {
    const char* what;
    uint16_t bits, samples;
    bool tiled, planar;
    uint32_t rows;  // per strip
  } layouts[] = {
      {"RGB strips of 7 rows", 8, 3, false, false, 7},
      {"a strip of more rows than the picture", 8, 1, false, false, 1000},
      {"16-bit RGBA tiles of 32 x 48", 16, 4, true, false, 0},
      {"16-bit RGBA planes in tiles", 16, 4, true, true, 0},
  };
  vexatest::TempDir dir;
  const std::string name = dir.File("directory.tif");
  for (const char* mode : {"wl", "wb", "w8l", "w8b"})
    for (const Layout& l : layouts) {
      SCOPED_TRACE(std::string(mode) + ": " + l.what);
      TIFF* t = TIFFOpen(name.c_str(), mode);
      ASSERT_NE(t, nullptr);
      TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 40);
      TIFFSetField(t, TIFFTAG_IMAGELENGTH, 30);
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.samples >= 3 ? PHOTOMETRIC_RGB : 1);
      TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : 1);
      if (l.samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
      }
      if (l.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 32);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 48);
      } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rows);
      }
      const tmsize_t size = l.tiled ? TIFFTileSize(t) : TIFFStripSize(t);
      const uint32_t blocks = l.tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
      std::vector<uint8_t> zero(size_t(size), 0);
      for (uint32_t i = 0; i < blocks; ++i)
        ASSERT_GT(l.tiled ? TIFFWriteEncodedTile(t, i, zero.data(), size)
                          : TIFFWriteEncodedStrip(t, i, zero.data(), size),
                  0);
      TIFFClose(t);
      vexa::still::TiffBlocks b;
      ASSERT_TRUE(vexa::still::ReadTiffBlocks(name.c_str(), &b));
      EXPECT_EQ(b.width, 40u);
      EXPECT_EQ(b.height, 30u);
      EXPECT_EQ(b.tiled, l.tiled);
      EXPECT_EQ(b.bitsPerPixel, uint64_t(l.bits) * (l.planar ? 1 : l.samples));
      EXPECT_EQ(b.blockBytes, uint64_t(size));
      EXPECT_EQ(b.blockHeight, l.tiled ? 48u : std::min(l.rows, 30u));
      EXPECT_EQ(b.compression, 1u);
      EXPECT_EQ(b.largestByteCount, uint64_t(size));
    }
}
#endif

// Associated (premultiplied) alpha is delivered unassociated on every build:
// colour x 255 / alpha, rounded and at most 255; alpha 0 keeps its colour.
TEST(StillForms, TiffAssociatedAlphaIsDeliveredUnassociated) {
  struct Case {
    const char* what;
    uint16_t bits;
    bool tiled, planar;
  } cases[] = {
      {"strips", 8, false, false},
      {"tiles", 8, true, false},
      {"planes", 8, false, true},
      {"16-bit strips", 16, false, false},
  };
  vexatest::TempDir dir;
  const uint32_t w = 21, h = 18;
  std::vector<uint8_t> stored(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &stored[(size_t(y) * w + x) * 4];
      const uint32_t a = (x * 13 + y * 29) % 256;
      p[3] = uint8_t(a);
      // Colours up to the alpha as premultiplying makes them, and a few
      // above it, which come out at 255.
      for (uint32_t k = 0; k < 3; ++k) p[k] = uint8_t((x * 7 + y * 3 + k * 50) % (a + 1));
      if (x == 20) p[0] = uint8_t(a + 9 > 255 ? 255 : a + 9);
    }
  stored[0] = 90, stored[1] = 80, stored[2] = 70, stored[3] = 0;  // colour under alpha 0
  auto unassociated = [](uint32_t c, uint32_t a) {
    return a == 0 ? c : std::min<uint32_t>(255, (c * 255 + a / 2) / a);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vexatest::TiffLayout layout;
    layout.width = w, layout.height = h, layout.bitsPerSample = c.bits;
    layout.tiled = c.tiled, layout.planar = c.planar, layout.extraSample = 1;
    const std::vector<uint8_t> bytes = vexatest::TiffFile(layout, stored);
    const std::string name = dir.File("associated.tif");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    QELImageInfo info{};
#if defined(_WIN32)
    if (c.planar && tiffinfo(name.c_str(), &info) != 0) continue;
#endif
    ASSERT_EQ(tiffinfo(name.c_str(), &info), 0);
    EXPECT_EQ(info.hasAlpha, 1u);
    const LoadedTiff got = LoadTiff(name, w, h, true);
    ASSERT_EQ(got.status, 0);
    for (uint32_t i = 0; i < w * h; ++i) {
      const uint8_t* p = &stored[size_t(i) * 4];
      const uint32_t want =
          unassociated(p[2], p[3]) | unassociated(p[1], p[3]) << 8 | unassociated(p[0], p[3]) << 16;
      ASSERT_EQ(got.pixels[i], want) << i % w << "," << i / w << " alpha " << int(p[3]);
      ASSERT_EQ(got.alpha[i], p[3]);
    }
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

namespace {

// One rule for the Orientation tag on every path and build, libtiff's RGBA
// reader's: 2 and 6 mirrored across, 4 and 8 flipped down, 3 and 7 both, 1
// and 5 as stored. Each path's picture in each orientation is the picture in
// orientation 1 turned so.
TEST(StillForms, TiffOrientationIsFollowedOnEveryPath) {
  struct Path {
    const char* what;
    uint16_t photometric, bits, samples;
    bool tiled, planar;
  } paths[] = {
      {"8-bit grey strips (indices)", 1, 8, 1, false, false},
      {"8-bit grey tiles", 1, 8, 1, true, false},
      {"RGB strips", 2, 8, 3, false, false},
      {"RGB tiles", 2, 8, 3, true, false},
      {"RGB planes", 2, 8, 3, false, true},
      {"16-bit RGBA strips", 2, 16, 4, false, false},
      {"CMYK strips", 5, 8, 4, false, false},
      {"2-bit grey strips", 1, 2, 1, false, false},
      {"4-bit grey tiles", 1, 4, 1, true, false},
  };
  vexatest::TempDir dir;
  const uint32_t w = 5, h = 3;
  const std::vector<uint8_t> rgba = TiffPicture(w, h);
  const std::string name = dir.File("turned.tif");
  for (const Path& path : paths) {
    SCOPED_TRACE(path.what);
    vexatest::TiffLayout layout;
    layout.width = w, layout.height = h, layout.photometric = path.photometric;
    layout.bitsPerSample = path.bits, layout.samples = path.samples;
    layout.tiled = path.tiled, layout.planar = path.planar;
    std::vector<uint8_t> bytes = vexatest::TiffFile(layout, rgba);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    const LoadedTiff upright = LoadTiff(name, w, h, false);
#if defined(_WIN32)
    // Under wine the system's TIFF codec reads no 2-bit grey and no planes.
    if (upright.status != 0) continue;
#endif
    ASSERT_EQ(upright.status, 0);
    for (uint16_t orientation = 2; orientation <= 8; ++orientation) {
      SCOPED_TRACE("orientation " + std::to_string(orientation));
      layout.orientation = orientation;
      bytes = vexatest::TiffFile(layout, rgba);
      ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
      const LoadedTiff turned = LoadTiff(name, w, h, false);
      ASSERT_EQ(turned.status, 0);
      const bool across =
          orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
      const bool down =
          orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t sx = across ? w - 1 - x : x, sy = down ? h - 1 - y : y;
          ASSERT_EQ(turned.pixels[size_t(y) * w + x], upright.pixels[size_t(sy) * w + sx])
              << x << "," << y;
        }
    }
  }
}

}  // namespace

namespace {

// One scan per coefficient and bit plane is a valid script: 192 and 320
// scans of one component both read (up to 704 do; the hostile-still table
// refuses 705).
TEST(StillForms, JpegOfOneScanPerCoefficientAndBitPlaneReads) {
#if !defined(_WIN32)
  vexatest::TempDir dir;
  const std::string many = dir.File("scans_192.jpg"), more = dir.File("scans_320.jpg");
  ASSERT_TRUE(vexatest::WriteManyScanJpeg(many, 2));
  ASSERT_TRUE(vexatest::WriteManyScanJpeg(more, 4));
#else
  // Written by the native build's libjpeg (make_still_fixtures).
  const std::string many = VEXA_STILL_FIXTURES "/native/scans_192.jpg";
  const std::string more = VEXA_STILL_FIXTURES "/native/scans_320.jpg";
#endif
  QELImageInfo info{};
  ASSERT_EQ(jpeginfo(many.c_str(), &info), 0);
  EXPECT_EQ(info.width, 32u);
  QELImage image;
  ASSERT_EQ(allocimage(&image, 32, 32, 24), 0);
  ASSERT_EQ(loadjpg(many.c_str(), &image), 0);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x)
      ASSERT_NEAR(int(PixelAt(image, x, y) & 0xFF), int(x * 4 + y * 3), 8) << x << "," << y;
  ASSERT_EQ(jpeginfo(more.c_str(), &info), 0);
  ASSERT_EQ(loadjpg(more.c_str(), &image), 0);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x)
      ASSERT_NEAR(int(PixelAt(image, x, y) & 0xFF), int(x * 4 + y * 3), 8) << x << "," << y;
  freeimage(&image);
}

}  // namespace

#if !defined(_WIN32)
namespace {

// Writers use large fixed tiles whatever the picture; under codings with no
// ratio bound (ZSTD, LZMA, JPEG, Group 4) a 17 x 33 picture in tiles of 2048
// or 8192 reads as libtiff reads it, decoding each tile only as far down as
// the picture reaches (the test runs under an allocation limit far below one
// such tile). The tile buffer of the writer is mapped, outside that limit.
TEST(StillForms, TiffTilesFarLargerThanThePictureReadUnderUnboundedCodings) {
  struct Case {
    const char* what;
    uint16_t compression, bits, samples;
    uint32_t tile;
    int tolerance;
  } cases[] = {
      {"ZSTD RGB in 8192 x 8192 tiles", COMPRESSION_ZSTD, 8, 3, 8192, 0},
      {"LZMA RGB in 2048 x 2048 tiles", COMPRESSION_LZMA, 8, 3, 2048, 0},
      {"JPEG RGB in 2048 x 2048 tiles", COMPRESSION_JPEG, 8, 3, 2048, 12},
      {"Group 4 1-bit in 8192 x 8192 tiles", COMPRESSION_CCITTFAX4, 1, 1, 8192, 0},
  };
  vexatest::TempDir dir;
  const uint32_t w = 17, h = 33;
  const std::vector<uint8_t> rgba = TiffPicture(w, h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.File("large_tiles.tif");
    TIFF* t = TIFFOpen(name.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, c.compression);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, c.tile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, c.tile);
    // The coders' smallest settings and a small buffer for the coded bytes
    // (libtiff's own is a tile's size) keep the writer within the limit.
    if (c.compression == COMPRESSION_ZSTD) TIFFSetField(t, TIFFTAG_ZSTD_LEVEL, 1);
    if (c.compression == COMPRESSION_LZMA) TIFFSetField(t, TIFFTAG_LZMAPRESET, 0);
    if (c.compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGQUALITY, 100);
    std::vector<uint8_t> coded(1 << 20);
    TIFFWriteBufferSetup(t, coded.data(), tmsize_t(coded.size()));
    const size_t tileBytes = size_t(TIFFTileSize(t)), rowBytes = size_t(TIFFTileRowSize(t));
    void* mapped =
        mmap(nullptr, tileBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* tile = static_cast<uint8_t*>(mapped);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        if (c.bits == 1)
          tile[y * rowBytes + x / 8] |= uint8_t((p[0] >> 7) << (7 - x % 8));
        else
          for (uint32_t k = 0; k < 3; ++k) tile[y * rowBytes + x * 3 + k] = p[k];
      }
    ASSERT_GT(TIFFWriteEncodedTile(t, 0, tile, tmsize_t(tileBytes)), 0);
    TIFFClose(t);
    munmap(mapped, tileBytes);
    const LoadedTiff got = LoadTiff(name, w, h, false);
    ASSERT_EQ(got.status, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        const uint32_t v = got.pixels[size_t(y) * w + x];
        for (uint32_t k = 0; k < 3; ++k) {
          const int want = c.bits == 1 ? (p[0] >> 7) * 255 : p[k];
          ASSERT_NEAR(int(v >> (16 - 8 * k) & 0xFF), want, c.tolerance) << x << "," << y;
        }
      }
  }
}

}  // namespace
#endif
