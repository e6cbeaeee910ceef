// The Flic reader over hand-built fixtures: header rules and periods, every
// chunk decoder to the expected pixels and palettes, margins, wrapping and
// positioning, and malformed chunks that must stay inside the buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "flic_builder.h"
#include "media/flic/flic.h"
#include "temp_dir.h"

using vexatest::FlicBuilder;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint16_t kFli = 0xAF11, kFlc = 0xAF12;

struct Opened {
  QELFlic* flic = nullptr;
  Bytes buffer;
  ~Opened() { QELFlicClose(flic); }
  uint8_t At(uint32_t x, uint32_t y) const { return buffer[y * flic->pitch + x]; }
};

// Opens a fixture; the buffer is exactly rows x pitch bytes, so AddressSanitizer
// catches any write outside it.
void Open(const vexatest::TempDir& dir, const FlicBuilder& b, Opened* o,
          const char* name = "anim.flc") {
  ASSERT_TRUE(b.Write(dir.File(name)));
  o->flic = QELFlicOpen(dir.File(name).c_str());
  ASSERT_NE(o->flic, nullptr);
  o->buffer.assign(vexa::flic::QELFlicFrameBytes(o->flic), 0xEE);
}

Bytes Palette256(std::initializer_list<uint8_t> packetBytes) {
  Bytes b;
  b.insert(b.end(), packetBytes);
  return b;
}

TEST(FlicReader, HeaderRulesAndPeriods) {
  vexatest::TempDir dir;
  struct Case {
    const char* label;
    FlicBuilder builder;
    bool opens;
    int32_t period;
  } cases[] = {
      {"FLI speed 5: 14 frames a second", FlicBuilder(kFli, 320, 200, 5), true, -7142},
      {"FLC speed 40 ms", FlicBuilder(kFlc, 64, 48, 40), true, -4000},
      {"FLC speed 0 is 200 ms", FlicBuilder(kFlc, 64, 48, 0), true, -20000},
      {"FLC speed above 30000 is 200 ms", FlicBuilder(kFlc, 64, 48, 30001), true, -20000},
      {"FLC exact period from the creator", FlicBuilder(kFlc, 64, 48, 33).Creator(-3336), true,
       -3336},
      {"FLC creator that disagrees", FlicBuilder(kFlc, 64, 48, 40).Creator(-3336), true, -4000},
      {"FLC 8192 wide", FlicBuilder(kFlc, 8192, 2, 40), true, -4000},
      {"FLC wider than 8192", FlicBuilder(kFlc, 8193, 2, 40), false, 0},
      {"FLI taller than 8192", FlicBuilder(kFli, 2, 8193, 5), false, 0},
      {"FLC of 16 bits", FlicBuilder(kFlc, 64, 48, 40).Depth(16), false, 0},
      {"FLI speed 0 (a period of 0)", FlicBuilder(kFli, 320, 200, 0), false, 0},
      {"empty picture", FlicBuilder(kFlc, 0, 48, 40), false, 0},
      {"other magic", FlicBuilder(0xAF13, 64, 48, 40), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = dir.File("header.flc");
    ASSERT_TRUE(c.builder.Write(name));
    QELFlic* f = QELFlicOpen(name.c_str());
    EXPECT_EQ(f != nullptr, c.opens);
    if (f) {
      EXPECT_EQ(f->period, c.period);
    }
    QELFlicClose(f);
  }
  // A header cut short and a missing file.
  const Bytes whole = FlicBuilder(kFlc, 64, 48, 40).Build();
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("short.flc"), whole.data(), 127));
  EXPECT_EQ(QELFlicOpen(dir.File("short.flc").c_str()), nullptr);
  EXPECT_EQ(QELFlicOpen(dir.File("missing.flc").c_str()), nullptr);
}

TEST(FlicReader, NamesWithoutExtensionTryFlcThenFli) {
  vexatest::TempDir dir;
  ASSERT_TRUE(FlicBuilder(kFli, 8, 8, 5).Write(dir.File("a.fli")));
  ASSERT_TRUE(FlicBuilder(kFlc, 8, 8, 40).Write(dir.File("b.flc")));
  ASSERT_TRUE(FlicBuilder(kFli, 8, 8, 5).Write(dir.File("b.fli")));
  for (const char* stem : {"a", "b"}) {
    QELFlic* f = QELFlicOpen(dir.File(stem).c_str());
    ASSERT_NE(f, nullptr) << stem;
    char name[300];
    EXPECT_EQ(std::string(QELFlicGetName(f, name)),
              dir.File(std::string(stem) + (stem[0] == 'a' ? ".fli" : ".flc")));
    EXPECT_STREQ(name, QELFlicGetName(f, nullptr));
    QELFlicClose(f);
  }
  EXPECT_EQ(QELFlicGetName(nullptr, nullptr), nullptr);
}

TEST(FlicReader, PaletteChunks) {
  vexatest::TempDir dir;
  FlicBuilder b(kFlc, 4, 4, 40);
  // COLOR_256: two packets (entries 0-1, then skip 3 to entry 5).
  b.Frame({{4, Palette256({2, 0, 0, 2, 10, 20, 30, 40, 50, 60, 3, 1, 7, 8, 9})}});
  // COLOR_64: entry 1 set to 63, 32, 1 widened.
  b.Frame({{11, Palette256({1, 0, 1, 1, 63, 32, 1})}});
  // COLOR_256 with count 0: all 256 entries.
  Bytes all{1, 0, 0, 0};
  for (int i = 0; i < 768; ++i) all.push_back(static_cast<uint8_t>(i * 3));
  b.Frame({{4, all}});
  // Skips that run past entry 255 are dropped, never written.
  b.Frame({{4, Palette256({2, 0, 255, 0, 1, 1, 1, 0, 0})}});
  b.Frame({{4, {1, 0, 250, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}}});
  Opened o;
  Open(dir, b, &o);
  const uint8_t* p = QELFlicGetPalette(o.flic);
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 2u);
  EXPECT_EQ(Bytes(p, p + 6), (Bytes{10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(Bytes(p + 15, p + 18), (Bytes{7, 8, 9}));
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 2u);
  EXPECT_EQ(Bytes(p + 3, p + 6), (Bytes{255, 130, 4}));
  EXPECT_EQ(Bytes(p, p + 3), (Bytes{10, 20, 30}));
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 2u);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(i * 3));
  Bytes before(p, p + 768);
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 2u);
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 2u);
  before[250 * 3] = 1, before[250 * 3 + 1] = 2, before[250 * 3 + 2] = 3;
  for (int e = 251; e < 256; ++e)
    for (int c = 0; c < 3; ++c) before[e * 3 + c] = static_cast<uint8_t>((e - 250) * 3 + c + 1);
  EXPECT_EQ(Bytes(p, p + 768), before);
}

// Pictures of 6 x 3 (pitch 8, rows 4): the decoders by type.
TEST(FlicReader, PictureChunksDecodeToTheExpectedPixels) {
  vexatest::TempDir dir;
  FlicBuilder b(kFlc, 6, 3, 40);
  Bytes copy;
  for (int i = 0; i < 18; ++i) copy.push_back(static_cast<uint8_t>(i + 1));
  b.Frame({{16, copy}});  // FLI_COPY
  // BYTE_RUN rows: run of 6; literal 3 then run 3; run 2, literal 4.
  b.Frame({{15,
            {0, 6, 9, 0, static_cast<uint8_t>(-3), 1, 2, 3, 3, 7, 0, 2, 5, static_cast<uint8_t>(-4),
             6, 7, 8, 9}}});
  // DELTA_FLI: from line 1, 2 lines; line 1: skip 1, copy 2, skip 1, fill 2 of 0x44.
  //            line 2: no packets.
  b.Frame({{12, {1, 0, 2, 0, 2, 1, 2, 0xA1, 0xA2, 1, static_cast<uint8_t>(-2), 0x44, 0}}});
  // DELTA_FLC: 2 coded lines: skip 1 line, a last-pixel word then 1 packet
  // (skip 0, repeat the word 1,2 twice); then line 2: a last-pixel word
  // followed by 0 packets (ends the line).
  b.Frame({{7,
            {2, 0, 0xFF, 0xFF, 0x77, 0x80, 1, 0, 0, static_cast<uint8_t>(-2), 0xB1, 0xB2, 0x66,
             0x80, 0, 0}}});
  b.Frame({{13, {}}});                     // BLACK
  b.Frame({{99, {1, 2, 3}}, {16, copy}});  // an unknown type is skipped
  Opened o;
  Open(dir, b, &o);
  auto rows = [&] {
    std::vector<Bytes> r;
    for (uint32_t y = 0; y < 3; ++y)
      r.emplace_back(o.buffer.begin() + y * 8, o.buffer.begin() + y * 8 + 6);
    return r;
  };
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);
  EXPECT_EQ(rows(), (std::vector<Bytes>{
                        {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}}));
  // Margins cleared after the first frame: bytes 6-7 of every row and row 3.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = y < 3 ? 6 : 0; x < 8; ++x) ASSERT_EQ(o.At(x, y), 0) << x << "," << y;
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);
  EXPECT_EQ(rows(),
            (std::vector<Bytes>{{9, 9, 9, 9, 9, 9}, {1, 2, 3, 7, 7, 7}, {5, 5, 6, 7, 8, 9}}));
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);
  EXPECT_EQ(rows(), (std::vector<Bytes>{
                        {9, 9, 9, 9, 9, 9}, {1, 0xA1, 0xA2, 7, 0x44, 0x44}, {5, 5, 6, 7, 8, 9}}));
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);
  EXPECT_EQ(rows(),
            (std::vector<Bytes>{
                {9, 9, 9, 9, 9, 9}, {0xB1, 0xB2, 0xB1, 0xB2, 0x44, 0x77}, {5, 5, 6, 7, 8, 0x66}}));
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);
  EXPECT_EQ(rows(), (std::vector<Bytes>(3, Bytes(6, 0))));
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);
  EXPECT_EQ(rows()[2], (Bytes{13, 14, 15, 16, 17, 18}));
}

TEST(FlicReader, WrapsToFrameOneOnAClearedBufferAndGoesToFrames) {
  vexatest::TempDir dir;
  FlicBuilder b(kFlc, 4, 1, 40);
  // Frame n sets pixel n - 1 to n (DELTA_FLI, line 0).
  for (uint8_t n = 1; n <= 5; ++n)
    b.Frame({{12, {0, 0, 1, 0, 1, static_cast<uint8_t>(n - 1), 1, n}}});
  Opened o;
  Open(dir, b, &o);
  for (int n = 1; n <= 5; ++n) ASSERT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);
  EXPECT_EQ(Bytes(o.buffer.begin(), o.buffer.begin() + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(o.flic->frameCounter, 5u);
  // Past the last frame: frame 1 on a cleared buffer.
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);
  EXPECT_EQ(Bytes(o.buffer.begin(), o.buffer.begin() + 4), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(o.flic->frameCounter, 1u);
  for (int n = 2; n <= 5; ++n) QELFlicGetNext(o.flic, o.buffer.data());
  // From frame 5 to frame 3: rewinds and decodes frames 1 to 3.
  EXPECT_EQ(QELFlicGoto(o.flic, 3, o.buffer.data()), 1u);
  EXPECT_EQ(Bytes(o.buffer.begin(), o.buffer.begin() + 4), (Bytes{1, 2, 3, 0}));
  EXPECT_EQ(o.flic->frameCounter, 3u);
  // Targets past the end are cut to the frame count; 0 only rewinds.
  EXPECT_EQ(QELFlicGoto(o.flic, 99, o.buffer.data()), 1u);
  EXPECT_EQ(o.flic->frameCounter, 5u);
  EXPECT_EQ(QELFlicGoto(o.flic, 0, o.buffer.data()), 1u);
  EXPECT_EQ(o.flic->frameCounter, 0u);
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);
  EXPECT_EQ(Bytes(o.buffer.begin(), o.buffer.begin() + 4), (Bytes{1, 0, 0, 0}));
}

TEST(FlicReader, SkipsAPrefixChunk) {
  vexatest::TempDir dir;
  FlicBuilder b(kFlc, 4, 1, 40);
  Bytes withPrefix = b.Frame({{12, {0, 0, 1, 0, 1, 0, 1, 5}}}).Build();
  // A prefix chunk with one sub-chunk that would paint the picture.
  Bytes prefix = {32, 0, 0, 0, 0x00, 0xF1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  16, 0, 0, 0, 16,   0,    9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  withPrefix.insert(withPrefix.begin() + 128, prefix.begin(), prefix.end());
  ASSERT_TRUE(
      vexatest::WriteFileBytes(dir.File("prefix.flc"), withPrefix.data(), withPrefix.size()));
  QELFlic* f = QELFlicOpen(dir.File("prefix.flc").c_str());
  ASSERT_NE(f, nullptr);
  Bytes buffer(vexa::flic::QELFlicFrameBytes(f));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(QELFlicGetNext(f, buffer.data()), 1u);
    EXPECT_EQ(buffer, (Bytes{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
  QELFlicClose(f);
}

TEST(FlicReader, PaletteChangeReportedByGoto) {
  vexatest::TempDir dir;
  FlicBuilder b(kFlc, 4, 1, 40);
  b.Frame({{4, {1, 0, 0, 1, 9, 9, 9}}});
  b.Frame({});
  b.Frame({});
  Opened o;
  Open(dir, b, &o);
  EXPECT_EQ(QELFlicGoto(o.flic, 2, o.buffer.data()), 2u);
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);
  EXPECT_EQ(o.flic->lastFrameSize, 0u);
}

// Malformed frames and chunks: nothing is written outside the picture, the
// palette or the buffer, and the reader goes on with the next frame.
TEST(FlicReader, MalformedChunksStayInBounds) {
  vexatest::TempDir dir;
  FlicBuilder b(kFlc, 6, 3, 40);
  const uint8_t m1 = static_cast<uint8_t>(-1), m128 = 0x80;
  // DELTA_FLC: skips past the picture, columns past the row, runs past the end.
  b.Frame({{7, {3, 0, 0x00, 0xC0, 1, 0, 250, 127, 1, 2}}});
  b.Frame({{7, {2, 0, 1, 0, 4, m128, 1, 2, 0xFF, 0x7F}}});
  // DELTA_FLC: a packet count of 0 ends the line instead of 65536 packets.
  b.Frame({{7, {1, 0, 0, 0}}});
  // DELTA_FLI: a first line past the picture, long fills, a line count of 0.
  b.Frame({{12, {0xFF, 0x7F, 2, 0, 1, 0, m128, 5}}});
  b.Frame({{12, {2, 0, 5, 0, 3, 4, m128, 5, 200, 10, 1, 2, 3}}});
  b.Frame({{12, {0, 0, 0, 0, 1, 0, 1, 7}}});
  // BYTE_RUN: a run and a copy that pass the row end.
  b.Frame({{15, {0, 127, 3, 0, m128, 1, 2, 3}}});
  b.Frame({{15, {0, 4, 9, static_cast<uint8_t>(-100), 1}}});
  // Sub-chunk sizes: shorter than the header, past the frame.
  b.Frame({{16, {}}});
  b.RawFrame(16 + 6, 2, {3, 0, 0, 0, 16, 0});
  b.RawFrame(16 + 6, 1, {0xFF, 0xFF, 0xFF, 0x7F, 16, 0});
  // A frame size below the header's and one past the end of the file.
  b.RawFrame(4, 0, {});
  b.Frame({{16, Bytes(18, m1)}});
  b.RawFrame(0x7FFFFFF0, 1, {});
  Opened o;
  Open(dir, b, &o);
  const uint32_t frames = o.flic->frames;
  for (uint32_t i = 0; i < frames; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(QELFlicGetNext(o.flic, o.buffer.data()), 0u);
    // The margins stay as the first frame left them.
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = y < 3 ? 6 : 0; x < 8; ++x) ASSERT_EQ(o.At(x, y), 0) << x << "," << y;
  }
  // The last frame's data is not there: it counts, but reads nothing more.
  EXPECT_EQ(o.flic->frameCounter, frames);
  EXPECT_EQ(QELFlicGetNext(o.flic, o.buffer.data()), 1u);  // wraps to frame 1
}

}  // namespace
