// The RLA reader over files of the test-side writer: row order, the panel
// layouts and their mappings, header rejections, and damaged scanlines.
#include "media/rla/rla.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "rla_writer.h"
#include "temp_dir.h"

using vexatest::RlaImage;
using namespace vexa::rla;

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

struct Decoded {
  uint32_t rowWidth = 0, height = 0;
  bool whole = false;           // RlaReadImage found nothing damaged or missing
  std::vector<uint8_t> pixels;  // rowWidth x 4 bytes a row
  uint8_t At(uint32_t x, uint32_t y, int byte) const {
    return pixels[(y * rowWidth + x) * 4 + byte];
  }
};

bool Read(const vexatest::TempDir& dir, const std::vector<uint8_t>& file, Decoded* d) {
  const std::string name = dir.File("image.rla");
  if (!vexatest::WriteFileBytes(name, file.data(), file.size())) return false;
  RlaReader* r = RlaOpen(name.c_str());
  if (!r) return false;
  d->rowWidth = r->rowWidth;
  d->height = r->height;
  d->pixels.assign(static_cast<size_t>(r->rowWidth) * 4 * r->height, 0xEE);
  d->whole = RlaReadImage(r, d->pixels.data(), static_cast<int32_t>(r->rowWidth * 4));
  RlaClose(r);
  return true;
}

TEST(RlaReader, DeliversTheTopScanlineFirstInEitherStorageOrder) {
  vexatest::TempDir dir;
  for (bool bottomUp : {true, false}) {
    RlaImage im;
    im.width = 40;
    im.height = 30;
    im.bottomUp = bottomUp;
    im.matte = true;
    im.colour = [](uint32_t x, uint32_t y, int c) {
      return static_cast<uint8_t>(x * 3 + y * 7 + c * 50);
    };
    Decoded d;
    ASSERT_TRUE(Read(dir, vexatest::BuildRla(im), &d));
    EXPECT_EQ(d.rowWidth, 40u);
    for (uint32_t y = 0; y < 30; ++y)
      for (uint32_t x = 0; x < 40; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(d.At(x, y, c), im.colour(x, y, c)) << x << "," << y << "," << c;
  }
}

TEST(RlaReader, ParsesChannelLetters) {
  EXPECT_EQ(RlaParseChannels("renderer (ZU)"), kZ | kU);
  EXPECT_EQ(RlaParseChannels("(N) and (Z)"), kN);
  EXPECT_EQ(RlaParseChannels("ZUN without parenthesis"), 0u);
  EXPECT_EQ(RlaParseChannels("x(EOMq"), 1u << 1 | 1u << 2 | 1u << 13);
  EXPECT_EQ(RlaParseChannels(nullptr), 0u);
}

// Panels by letters, with depth, coordinates and normals that map to known
// bytes, and skipped letters between them.
TEST(RlaReader, PanelLayoutsAndMappings) {
  vexatest::TempDir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> depth = {-500.0f, 0.0f, 5.0f, -1000.0f, -2000.0f, nan};
  const std::vector<float> coordinate = {0.5f, 1.0f, 0.0f, -3.0f, 2.0f, 0.25f};
  const uint32_t normal = 0x12345678u;
  struct Case {
    const char* program;
    uint32_t panels;
  } cases[] = {{"plain", 1}, {"(Z)", 2},   {"(U)", 3},    {"(ZU)", 4},
               {"(N)", 4},   {"(ZUN)", 4}, {"(EZCU)", 4}, {"no letters (", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const uint32_t bits = RlaParseChannels(c.program);
    RlaImage im;
    im.width = 6;
    im.height = 2;
    im.program = c.program;
    im.colour = [](uint32_t x, uint32_t, int ch) { return static_cast<uint8_t>(x + ch); };
    im.auxiliary = [&](uint32_t) {
      std::vector<std::vector<uint8_t>> ch;
      auto words = [&](const std::vector<uint32_t>& w) {
        for (auto& k : vexatest::RlaWordChannels(w)) ch.push_back(k);
      };
      for (uint32_t letter = 0; letter < 14; ++letter) {
        if (!(bits & (1u << letter))) continue;
        if (letter == 0) {
          std::vector<uint32_t> w;
          for (float f : depth) w.push_back(Bits(f));
          words(w);
        } else if (letter == 3) {
          std::vector<uint32_t> first, second;
          for (float f : coordinate) first.push_back(Bits(f)), second.push_back(Bits(1.0f - f));
          words(first);
          words(second);
        } else if (letter == 4) {
          words(std::vector<uint32_t>(6, normal));
        } else {
          for (uint32_t k = 0; k < kLetterChannels[letter]; ++k)
            ch.push_back(std::vector<uint8_t>(6, 0x99));
        }
      }
      return ch;
    };
    Decoded d;
    ASSERT_TRUE(Read(dir, vexatest::BuildRla(im), &d));
    ASSERT_EQ(d.rowWidth, 6 * c.panels);
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 6; ++x) {
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(d.At(x, y, ch), x + ch);
        EXPECT_EQ(d.At(x, y, 3), 0);  // no matte
      }
      if (bits & kZ) {
        const uint8_t expected[] = {128, 0, 0, 255, 255, 0};
        for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(d.At(6 + x, y, 3), expected[x]) << x;
      }
      if (bits & kU) {
        const uint32_t second = bits & kZ ? 2 : 1;
        const uint8_t first[] = {128, 255, 0, 0, 255, 64};
        const uint8_t other[] = {128, 0, 255, 255, 0, 191};
        for (uint32_t x = 0; x < 6; ++x) {
          EXPECT_EQ(d.At(second * 6 + x, y, 3), other[x]) << x;
          EXPECT_EQ(d.At((second + 1) * 6 + x, y, 3), first[x]) << x;
        }
      }
      if (bits & kN) {
        const uint8_t grey[] = {static_cast<uint8_t>(normal >> 22),
                                static_cast<uint8_t>(normal >> 12),
                                static_cast<uint8_t>(normal >> 2)};
        for (uint32_t p = 0; p < 3; ++p)
          for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(d.At((1 + p) * 6, y, ch), grey[p]);
      }
    }
  }
}

TEST(RlaReader, FloatToByteBounds) {
  EXPECT_EQ(RlaFloatToByte(-500.0f, 0.0f, -1000.0f), 128);
  EXPECT_EQ(RlaFloatToByte(0.5f, 0.0f, 1.0f), 128);
  EXPECT_EQ(RlaFloatToByte(0.25f, 0.0f, 1.0f), 64);
  EXPECT_EQ(RlaFloatToByte(std::numeric_limits<float>::infinity(), 0.0f, 1.0f), 255);
  EXPECT_EQ(RlaFloatToByte(-std::numeric_limits<float>::infinity(), 0.0f, 1.0f), 0);
  EXPECT_EQ(RlaFloatToByte(std::numeric_limits<float>::quiet_NaN(), 0.0f, -1000.0f), 0);
}

TEST(RlaReader, RefusesBadHeaders) {
  vexatest::TempDir dir;
  struct Case {
    const char* label;
    void (*change)(RlaImage&);
  } cases[] = {
      {"4097 wide", [](RlaImage& i) { i.width = 4097; }},
      {"4097 tall", [](RlaImage& i) { i.height = 4097; }},
      {"two colour channels", [](RlaImage& i) { i.colourChannels = 2; }},
      {"16-bit colour", [](RlaImage& i) { i.colourBits = 16; }},
      {"16-bit matte", [](RlaImage& i) { i.matteBits = 16; }},
      {"revision -1", [](RlaImage& i) { i.revision = -1; }},
  };
  for (const Case& c : cases) {
    RlaImage im;
    c.change(im);
    Decoded d;
    EXPECT_FALSE(Read(dir, vexatest::BuildRla(im), &d)) << c.label;
  }
  RlaImage ok;
  ok.revision = -3;
  Decoded d;
  EXPECT_TRUE(Read(dir, vexatest::BuildRla(ok), &d));
  EXPECT_TRUE(d.whole);
  // A picture larger than its scanline data can fill (64 pixels a byte) and
  // than the small-picture exemption (4 MiB at 4 bytes a pixel) is refused
  // before any buffer: the table alone, or a little data. The same picture
  // whole, each row three runs of 128 pixels a channel, reads.
  RlaImage wide;
  wide.width = 4096;
  wide.height = 320;
  wide.colour = [](uint32_t, uint32_t y, int channel) { return uint8_t(y * 3 + channel); };
  const std::vector<uint8_t> wideFile = vexatest::BuildRla(wide);
  ASSERT_TRUE(Read(dir, wideFile, &d));
  EXPECT_TRUE(d.whole);
  EXPECT_EQ(d.At(4095, 319, 2), uint8_t(319 * 3 + 2));
  const size_t table = 740 + 4 * 320;
  for (const size_t data : {size_t{0}, size_t{100}})
    EXPECT_FALSE(
        Read(dir, std::vector<uint8_t>(wideFile.begin(), wideFile.begin() + table + data), &d))
        << data;
  // A small picture cut short opens and keeps the rows it holds.
  RlaImage small;
  small.width = 512;
  small.height = 64;
  small.bottomUp = false;
  small.colour = [](uint32_t, uint32_t, int) { return uint8_t{9}; };
  const std::vector<uint8_t> smallFile = vexatest::BuildRla(small);
  const size_t smallTable = 740 + 4 * 64;
  ASSERT_TRUE(
      Read(dir, std::vector<uint8_t>(smallFile.begin(), smallFile.begin() + smallTable + 100), &d));
  EXPECT_FALSE(d.whole);
  EXPECT_EQ(d.At(0, 0, 0), 9);
  EXPECT_EQ(d.At(0, 63, 0), 0);
  // Shorter than its scanline table, and shorter than the header.
  const std::vector<uint8_t> file = vexatest::BuildRla(RlaImage{});
  EXPECT_FALSE(Read(dir, std::vector<uint8_t>(file.begin(), file.begin() + 745), &d));
  EXPECT_FALSE(Read(dir, std::vector<uint8_t>(file.begin(), file.begin() + 700), &d));
  EXPECT_EQ(RlaOpen(dir.File("missing.rla").c_str()), nullptr);
  RlaClose(nullptr);
}

// Damaged scanlines: offsets outside the data, byte counts past it, runs past
// the row. Every row is decoded inside its own bytes.
TEST(RlaReader, DamagedScanlinesStayInTheirRows) {
  vexatest::TempDir dir;
  RlaImage im;
  im.width = 5;
  im.height = 4;
  im.bottomUp = false;
  im.colour = [](uint32_t, uint32_t, int) { return uint8_t{7}; };
  std::vector<uint8_t> f = vexatest::BuildRla(im);
  auto be32 = [&](size_t at) {
    return uint32_t(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
  };
  const uint32_t row1 = be32(744), row2 = be32(748);
  // Row 0: an offset past the file. Row 1: a run of 128 past the row. Row 2:
  // a byte count past the data. Row 3: an offset into the table.
  f[740] = 0x7F;
  f[row1 + 2] = 127;
  f[row1 + 3] = 127;
  f[row2] = 0xFF;
  f[row2 + 1] = 0xFF;
  f[752] = 0, f[753] = 0, f[754] = 0, f[755] = 4;
  Decoded d;
  ASSERT_TRUE(Read(dir, f, &d));
  EXPECT_FALSE(d.whole);
  for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(d.At(x, 0, 0), 0);  // blank
  EXPECT_EQ(d.At(4, 1, 0), 127);                                 // the run is cut at the row end
  EXPECT_EQ(d.At(0, 1, 1), 7);  // and the next channel read from its own bytes
  EXPECT_EQ(d.At(4, 1, 1), 7);
  for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(d.At(x, 3, 0), 0);
}

}  // namespace
