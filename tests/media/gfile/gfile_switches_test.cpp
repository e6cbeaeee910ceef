// The graphics switches of a command text, and raw frame files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/gfile/raw_frames.h"
#include "qelutil.h"
#include "temp_dir.h"

using namespace vexa::media;

namespace {

// Each output starts at a sentinel (-7, 77, "unchanged", all flag bits set), so a field the parser
// leaves alone stands out from one it wrote.
struct Outputs {
  uint32_t flags = 0xFFFFFFFF;
  int32_t inN = -7, inD = -7, outN = -7, outD = -7, tilde = -7, colon = -7, openBrace = -7,
          brightness = -7, closeBrace = -7, scaleW = -7, scaleH = -7, x = -7, y = -7, w = -7,
          h = -7, first = -7, last = -7, fpp = -7, palFirst = -7, palColours = -7, dollar = -7;
  float gamma = -7;
  uint8_t d = 77, t = 77;
  char paletteFile[1024] = "unchanged";
  // GFileCommandLine edits the line in place, so the text is copied into a 1024-byte buffer it
  // must fit. The result is what remains after the recognised switches are removed.
  std::string Parse(const char* text) {
    char line[1024];
    std::strcpy(line, text);
    GFileCommandLine(line, &flags, &inN, &inD, &outN, &outD, &tilde, &colon, &openBrace,
                     &brightness, &gamma, &closeBrace, &scaleW, &scaleH, &x, &y, &w, &h, &first,
                     &last, &fpp, &palFirst, &palColours, &dollar, &d, &t, paletteFile);
    return line;
  }
};

}  // namespace

// With no switch given, every output is set to its default rather than left at the sentinel.
TEST(GFileCommandLine, DefaultsWhenNoSwitchIsGiven) {
  Outputs o;
  EXPECT_EQ(o.Parse("movie.avi"), "movie.avi");
  EXPECT_EQ(o.flags, 0u);
  EXPECT_EQ(o.inN, 0);
  EXPECT_EQ(o.inD, 0);
  EXPECT_EQ(o.brightness, 100);
  EXPECT_FLOAT_EQ(o.gamma, 1.0f);
  EXPECT_EQ(o.fpp, 65536);
  EXPECT_EQ(o.palColours, 256);
  EXPECT_EQ(o.palFirst, 0);
  EXPECT_EQ(o.scaleW, 0);
  EXPECT_STREQ(o.paletteFile, "");
}

TEST(GFileCommandLine, EverySwitchIsReadAndRemoved) {
  Outputs o;
  std::string rest = o.Parse(
      "in.avi /S5 /E9 /X-3 /Y4 /W320 /H240 /(-0.5 /)-2 /:7 /{8 /}9 /[150 /~11 /]2.2 /Z1102 "
      "/;9 /Q200 /I100 /U30 /F-40 /A-3334 /$12 /T3 /D4 /&pal.bmp /K1");
  // Each recognised switch is cut out with the spaces around it kept, and the unknown /K1 stays.
  EXPECT_EQ(rest, "in.avi                          /K1");
  EXPECT_EQ(o.first, 5);
  EXPECT_EQ(o.last, 9);
  EXPECT_EQ(o.x, -3);
  EXPECT_EQ(o.y, 4);
  EXPECT_EQ(o.w, 320);
  EXPECT_EQ(o.h, 240);
  EXPECT_EQ(o.scaleW, -1500);
  EXPECT_EQ(o.scaleH, -3000);
  EXPECT_EQ(o.colon, 7);
  EXPECT_EQ(o.openBrace, 8);
  EXPECT_EQ(o.closeBrace, 9);
  EXPECT_EQ(o.brightness, 150);
  EXPECT_EQ(o.tilde, 11);
  EXPECT_NEAR(o.gamma, 2.2f, 1e-6);
  // 1102: keep alpha, triangle filter, palette mode 1; ';' 9: first field, blended.
  EXPECT_EQ(o.flags, (1u << 8) | (1u << 14) | 2u | (1u << 11) | (1u << 13));
  EXPECT_EQ(o.palColours, 200);
  EXPECT_EQ(o.palFirst, 56);  // lowered so that I + Q <= 256
  EXPECT_EQ(o.fpp, 30);
  EXPECT_EQ(o.inN, 25);
  EXPECT_EQ(o.inD, 1);
  EXPECT_EQ(o.outN, 50000);
  EXPECT_EQ(o.outD, 1667);
  EXPECT_EQ(o.dollar, 12);
  EXPECT_EQ(o.t, 3);
  EXPECT_EQ(o.d, 4);
  EXPECT_STREQ(o.paletteFile, "pal.bmp");
}

TEST(GFileCommandLine, FlagWordScaleCodesAndRates) {
  struct Case {
    const char* text;
    uint32_t flags;
  } flagCases[] = {
      {"/Z1", 1},
      {"/Z3250", (1u << 8) | (1u << 16) | (1u << 17) | (1u << 15) | 2u},
      {"/Z2007", (1u << 8) | (1u << 16) | 7u},
      {"/Z0 /;2", 1u << 12},
      {"/Z0 /;8", 1u << 13},
  };
  for (auto& c : flagCases) {
    Outputs o;
    o.Parse(c.text);
    EXPECT_EQ(o.flags, c.flags) << c.text;
  }
  struct Scale {
    const char* text;
    int32_t code;
  } scales[] = {{"/(-1", -1}, {"/(320", 320}, {"/(0", 0}, {"/(-3", -4000}, {"/(0.5", 0}};
  for (auto& c : scales) {
    Outputs o;
    o.Parse(c.text);
    EXPECT_EQ(o.scaleW, c.code) << c.text;
  }
  struct Rate {
    const char* text;
    int32_t n, d;
  } rates[] = {{"/F30", 30, 1},
               {"/F30000;1001", 30000, 1001},
               {"/F-1500", 2, 3},
               {"/F-1501", 100000, 1501},
               {"/F-4000", 25, 1}};
  for (auto& c : rates) {
    Outputs o;
    o.Parse(c.text);
    EXPECT_EQ(o.inN, c.n) << c.text;
    EXPECT_EQ(o.inD, c.d) << c.text;
  }
  // Out-of-range values fall back: /Q0 to 256 colours and /U70000 to 65536. /I250 becomes 0
  // because 250 + 256 exceeds 256.
  Outputs bounds;
  bounds.Parse("/Q0 /U70000 /I250");
  EXPECT_EQ(bounds.palColours, 256);
  EXPECT_EQ(bounds.fpp, 65536);
  EXPECT_EQ(bounds.palFirst, 0);
}

// Switches whose output pointer is null stay in the line. Only /S is read and cut out, leaving
// both spaces in "a  /Z1 /Q9".
TEST(GFileCommandLine, NullOutputsLeaveTheirSwitches) {
  char line[] = "a /S2 /Z1 /Q9";
  int32_t first = 0;
  GFileCommandLine(line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   &first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(first, 2);
  EXPECT_STREQ(line, "a  /Z1 /Q9");
}

namespace {

// Appends v with the least significant byte first.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The header is the magic bytes followed by the frame count, width, height and period as
// little-endian 32-bit words.
std::vector<uint8_t> RawHeader(uint32_t frames, uint32_t w, uint32_t h, int32_t period) {
  std::vector<uint8_t> b = {'F', 'R', 'M', 'Z'};
  Put32(b, frames);
  Put32(b, w);
  Put32(b, h);
  Put32(b, static_cast<uint32_t>(period));
  return b;
}

}  // namespace

TEST(RawFrameFile, HeaderChecksAndRates) {
  vexatest::TempDir dir;
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"good", RawHeader(3, 5, 4, 4000), true},
      {"period 0", RawHeader(3, 5, 4, 0), false},
      {"huge width", RawHeader(3, 65537, 65536, 40), false},
      {"zero height", RawHeader(3, 5, 0, 40), false},
      {"short", {'F', 'R', 'M', 'Z', 1, 0}, false},
      {"magic", {'F', 'R', 'M', 'X', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, false},
  };
  // Every case overwrites the same file before opening it, so no earlier case's bytes remain.
  for (auto& c : cases) {
    std::string name = dir.File("a.raw");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, c.bytes.data(), c.bytes.size()));
    QELFile* f = QELFileOpen(4096, name.c_str(), QELFileModeRead);
    RawFrameHeader h;
    EXPECT_EQ(RawFrameReadHeader(f, &h), c.ok) << c.label;
    QELFileClose(f);
  }
  uint32_t n, d;
  // Periods of 4000 and -40 both give 25 frames a second, while 0 has no rate and fails.
  ASSERT_TRUE(RawFrameRate(4000, &n, &d));
  EXPECT_EQ(n * 1.0 / d, 25.0);
  ASSERT_TRUE(RawFrameRate(-40, &n, &d));
  EXPECT_EQ(n * 1.0 / d, 25.0);
  EXPECT_FALSE(RawFrameRate(0, &n, &d));
}

TEST(RawFrameFile, RecordsPalettesPixelRowsAndTheEnd) {
  vexatest::TempDir dir;
  std::vector<uint8_t> b = RawHeader(3, 5, 2, -40);
  Put32(b, 0);  // a palette
  // The bytes run 0..255 three times, so byte 767 is 255.
  for (int i = 0; i < 768; ++i) b.push_back(static_cast<uint8_t>(i));
  // Record 1 carries width * height = 10 pixel bytes, packed without padding.
  Put32(b, 1);
  for (int i = 0; i < 10; ++i) b.push_back(static_cast<uint8_t>(10 + i));
  Put32(b, 7);  // a frame that keeps its pixels
  Put32(b, 0);  // a palette cut short: the file ends
  b.push_back(1);
  std::string name = dir.File("b.raw");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, b.data(), b.size()));
  QELFile* f = QELFileOpen(4096, name.c_str(), QELFileModeRead);
  RawFrameHeader h;
  ASSERT_TRUE(RawFrameReadHeader(f, &h));
  // 0xEE marks pixels the reader must not touch beyond each 5-byte row.
  std::vector<uint8_t> pixels(8 * 2, 0xEE), palette(768, 0);
  bool paletteRead = false;
  ASSERT_EQ(RawFrameReadNext(f, h, pixels.data(), 8, palette.data(), &paletteRead),
            RawFrameResult::kFrame);
  EXPECT_TRUE(paletteRead);
  EXPECT_EQ(palette[767], 255);
  // Packed rows of 5 land in rows of 8.
  std::vector<uint8_t> expected = {10, 11, 12, 13, 14, 0xEE, 0xEE, 0xEE,
                                   15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(pixels, expected);
  paletteRead = false;
  // The record 7 frame returns kFrame and leaves the earlier pixels as they were.
  EXPECT_EQ(RawFrameReadNext(f, h, pixels.data(), 8, palette.data(), &paletteRead),
            RawFrameResult::kFrame);
  EXPECT_EQ(pixels, expected);
  // The truncated palette ends the stream, and reading again still gives kEnded.
  EXPECT_EQ(RawFrameReadNext(f, h, pixels.data(), 8, palette.data(), &paletteRead),
            RawFrameResult::kEnded);
  EXPECT_EQ(RawFrameReadNext(f, h, pixels.data(), 8, palette.data(), &paletteRead),
            RawFrameResult::kEnded);
  QELFileClose(f);
}
