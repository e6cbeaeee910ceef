// The graphics input's open: geometry tables, rates, detection of the kinds
// this library reads itself, lists and sequences, errors.
#include <gtest/gtest.h>

#include <cstring>

#include "container_builder.h"
#include "gfile_test_support.h"
#include "media/gfile/geometry.h"
#include "media/gfile/readers.h"
#include "pe_writer.h"
#include "plane_assembler.h"
#include "temp_dir.h"

using namespace vexa::media;
using namespace gfiletest;

// Each row gives width and height codes, source size, halving flags and the expected scaled size.
// On a 640x480 source, -1500 gives a width of 320 and -2 gives 1280. A -1 on one axis follows the
// other axis's ratio, so height 240 gives width 320, and a -1 pair keeps the source size. A 0 pair
// with both halving flags gives 320x240, yet explicit 1x1 ignores the flag. The last row expects a
// height of 1 where scaling 10 down would give 0.
TEST(GFileGeometry, ScaledSizeTable) {
  struct Case {
    int32_t rw, rh;
    uint32_t w, h, flags, sw, sh;
  } cases[] = {
      {-1500, 0, 640, 480, 0, 320, 480},
      {-2, 0, 640, 480, 0, 1280, 480},
      {-1, 240, 640, 480, 0, 320, 240},
      {320, -1, 640, 480, 0, 320, 240},
      {-1, -1, 640, 480, 0, 640, 480},
      {0, 0, 640, 480, kGFileHalveWidth | kGFileHalveHeight, 320, 240},
      {1, 1, 640, 480, kGFileHalveWidth, 1, 1},
      {-3000, -1001, 10, 10, 0, 20, 0 + 1},
  };
  for (auto& c : cases) {
    uint32_t sw = 0, sh = 0;
    ASSERT_TRUE(GFileScaledSize(c.rw, c.rh, c.w, c.h, c.flags, &sw, &sh)) << c.rw << " " << c.rh;
    EXPECT_EQ(sw, c.sw) << c.rw << " " << c.rh;
    EXPECT_EQ(sh, c.sh) << c.rw << " " << c.rh;
  }
  uint32_t sw, sh;
  EXPECT_FALSE(GFileScaledSize(-1000, -1000, 8192, 8192, 0, &sw, &sh));  // too large
  // A zero source width fails rather than yielding a zero-sized output.
  EXPECT_FALSE(GFileScaledSize(0, 0, 0, 5, 0, &sw, &sh));
}

// Each row is request start r, output length o and source length s. In the result, start is the
// first source column read, visible counts the source columns that reach the output, blank counts
// the output columns left empty after them, and offset is negative when the window begins before
// the picture. Example: r=-10, o=400, s=320 shows all 320 columns after 10 empty ones, leaving 400
// - 10 - 320 = 70 blank at the end.
TEST(GFileGeometry, WindowAxisTable) {
  struct Case {
    int32_t r;
    uint32_t o, s;
    GFileAxis expected;
  } cases[] = {
      {-10, 100, 320, {0, 90, 0, -10}},    // blank columns in front
      {0, 100, 320, {0, 100, 0, 0}},       // inside
      {250, 100, 320, {250, 70, 30, 0}},   // running past the right edge
      {400, 100, 320, {400, 0, 320, 0}},   // past the picture
      {-200, 100, 320, {0, 0, 0, -320}},   // entirely in front
      {-10, 400, 320, {0, 320, 70, -10}},  // wider on both sides
  };
  for (auto& c : cases) {
    GFileAxis a = GFileWindowAxis(c.r, c.o, c.s);
    EXPECT_EQ(a.start, c.expected.start) << c.r;
    EXPECT_EQ(a.visible, c.expected.visible) << c.r;
    EXPECT_EQ(a.blank, c.expected.blank) << c.r;
    EXPECT_EQ(a.offset, c.expected.offset) << c.r;
  }
}

TEST(GFileGeometry, OutputFramesAtRates) {
  // The first argument is a frame count: 30 frames at 30 a second become 60 at 60 a second and 15
  // at 15. The third row's result rounds down to 0 but is held at 1.
  EXPECT_EQ(GFileOutputFrames(30, 60, 1, 30, 1), 60u);
  EXPECT_EQ(GFileOutputFrames(30, 15, 1, 30, 1), 15u);
  EXPECT_EQ(GFileOutputFrames(1, 1, 100, 30, 1), 1u);  // at least 1
  // The products here, 4e9 times 4e9 and 3e9 times 3e9, exceed 32 bits, so these rows hold only
  // when the arithmetic is done in 64 bits.
  EXPECT_EQ(GFileOutputFrames(4000000000u, 4000000000u, 1, 4000000000u, 1), 4000000000u);
  EXPECT_EQ(GFileToOutput(3000000000u, 3000000000u, 3000000000u, 3000000000u, 3000000000u),
            3000000000u);
  // 10 * 30000 / 25025 is 11.98, so the expected value pins truncation to 11.
  EXPECT_EQ(GFileToOutput(10, 30000, 1001, 25, 1), 10ull * 30000 / (25 * 1001));
}

class GFileOpenTest : public ::testing::Test {
 protected:
  // Reports collect across calls, so each test starts from an empty list and can check for exactly
  // what its own opens said.
  void SetUp() override { ClearReports(); }
  // Restoring the default readers keeps a test that installs recording readers from changing how
  // later tests open files.
  void TearDown() override { GFileSetReaders(nullptr); }
  vexatest::TempDir dir_;
};

// Every failed open must report the name exactly as passed, as kind 2. This holds whether the file
// is missing, has no extension, or exists but no reader accepts it.
TEST_F(GFileOpenTest, MissingNamesAndBadFilesReportTheGivenName) {
  std::string missing = dir_.File("nothing.bmp");
  EXPECT_EQ(Open(missing), nullptr);
  EXPECT_TRUE(Reported("Error opening: " + missing, 2));
  ClearReports();
  std::string bare = dir_.File("nothing");
  EXPECT_EQ(Open(bare), nullptr);
  EXPECT_TRUE(Reported("Error opening: " + bare, 2));
  ClearReports();
  const char junk[] = "junk that no reader takes";
  std::string junkName = dir_.File("junk.xyz");
  ASSERT_TRUE(vexatest::WriteFileBytes(junkName, junk, sizeof junk));
  EXPECT_EQ(Open(junkName), nullptr);
  EXPECT_TRUE(Reported("Error opening: " + junkName, 2));
  // A raw frame file whose period is 0 is refused, just as RawFrameReadHeader refuses such a
  // header.
  std::string zeroRate = dir_.File("zero.raw");
  auto raw = RawFile(2, 4, 4, 0);
  ASSERT_TRUE(vexatest::WriteFileBytes(zeroRate, raw.data(), raw.size()));
  EXPECT_EQ(Open(zeroRate), nullptr);
  // A nonexistent 1100-character name must simply come back null.
  std::string longName(1100, 'a');
  EXPECT_EQ(Open(longName), nullptr);
}

TEST_F(GFileOpenTest, RawFrameFileFieldsAndFrameWindow) {
  std::string name = dir_.File("clip.raw");
  auto raw = RawFile(10, 6, 4, 4000);
  ASSERT_TRUE(vexatest::WriteFileBytes(name, raw.data(), raw.size()));
  // Opening "clip" finds clip.raw. The window arguments 3 and 7 become firstFrame 2 and frames 5,
  // a one-based inclusive range 3..7 over the ten stored frames.
  GFile* g = GFileOpen(dir_.File("clip").c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 7, 0, 0, 256,
                       0, 2, 2, nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->name, name.c_str());  // the appended extension stays
  EXPECT_EQ(g->kind, kGFileRaw);
  EXPECT_STREQ(g->kindText, "");
  EXPECT_EQ(g->sourceWidth, 6u);
  EXPECT_EQ(g->totalFrames, 10u);
  EXPECT_EQ(g->frames, 5u);
  EXPECT_EQ(g->firstFrame, 2u);
  // A header period of 4000 gives 25 frames a second, the rate RawFrameRate reports for 4000,
  // while framePeriod holds -4000.
  EXPECT_EQ(g->outRateN, 25u);
  EXPECT_EQ(g->outRateD, 1u);
  EXPECT_EQ(g->framePeriod, -4000);
  // Rows of six pixels get an output pitch of 8.
  EXPECT_EQ(g->outputPitch, 8u);
  EXPECT_EQ(g->fileSize, raw.size());
  EXPECT_EQ(g->trueColour, 0u);
  EXPECT_EQ(g->paletteMode, 0u);
  GFileClose(g);
}

TEST_F(GFileOpenTest, StillImagesAndTheStillFrameWindow) {
  std::string bmp = dir_.File("pic.bmp");
  ASSERT_TRUE(WriteBmp24(bmp, 5, 3, [](uint32_t x, uint32_t y) { return x * 40 + y * 0x1000; }));
  // The window 5..9 lies past a still image's single frame, yet frames stays 1.
  GFile* g = GFileOpen(bmp.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 9, 0, 0, 256, 0, 2, 2,
                       nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, kGFileBmp);
  EXPECT_STREQ(g->kindText, "BMP still image");
  EXPECT_EQ(g->frames, 1u);
  EXPECT_EQ(g->sourceBits, 24u);
  // With no rate given, the still image plays at 15 frames a second.
  EXPECT_EQ(g->outRateN, 15u);
  ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
  // Every pixel value differs by x and y, so a flipped or shifted row order would show here.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x)
      EXPECT_EQ(Out32(g, x, y), x * 40 + y * 0x1000) << x << "," << y;
  // One Get consumes the only frame, so the input already counts as ended.
  EXPECT_EQ(g->inputEnded, 1u);
  GFileClose(g);
}

namespace {

// Builds a Vexa container with one sound track, whose word and id 7 are checked below, and the
// given number of key frames. Each frame is an empty packet followed by three planes whose blocks
// all carry colour 40 + 20 * i, so consecutive frames decode to different pictures.
std::vector<uint8_t> VexaClip(uint32_t frames) {
  vexatest::ContainerBuilder b;
  b.tracks.push_back({4096, 0x80000000u | 22050u, 7});
  for (uint32_t i = 0; i < frames; ++i) {
    vexatest::PlaneSpec y = vexatest::MakePlane(32, 16), c1 = vexatest::MakePlane(16, 8),
                        c2 = vexatest::MakePlane(16, 8);
    for (auto* p : {&y, &c1, &c2})
      for (auto& blk : p->blocks) {
        blk.type = 6;
        blk.color = static_cast<uint8_t>(40 + 20 * i);
      }
    std::vector<uint8_t> bytes;
    vexatest::AppendEmptyPacket(bytes);
    auto planes = vexatest::AssembleFrame({nullptr, &y, &c1, &c2, false});
    bytes.insert(bytes.end(), planes.begin(), planes.end());
    b.frames.push_back({true, bytes});
  }
  return b.Build();
}

}  // namespace

TEST_F(GFileOpenTest, VexaMoviesByNameAndAppendedToAProgram) {
  auto clip = VexaClip(4);
  std::string name = dir_.File("movie.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, clip.data(), clip.size()));
  // Opened by its bare name, the .vxa file is still found.
  GFile* g = Open(dir_.File("movie"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, kGFileVexa);
  EXPECT_STREQ(g->kindText, "Vexa");
  EXPECT_EQ(g->frames, 4u);
  EXPECT_EQ(g->hasSound, 1u);
  EXPECT_EQ(g->soundTrackWords[0], 0x80000000u | 22050u);
  EXPECT_EQ(g->vexaTrackIds[0], 7u);
  std::vector<uint32_t> pictures;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
    pictures.push_back(Out32(g, 3, 3));
  }
  // Because the frame colours differ, these inequalities show that the decoder advanced. After
  // GFileReset, the first picture must come back.
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[2], pictures[3]);
  GFileReset(g);
  ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
  EXPECT_EQ(Out32(g, 3, 3), pictures[0]);
  GFileClose(g);

  // The same movie after a program's image, found through its string table.
  vexatest::PeStrings strings;
  // The probe build measures the program image alone. String 16 then names probe.size() + 64 as
  // the movie's offset, and resize pads or trims the rebuilt image so the clip starts exactly
  // there.
  std::vector<uint8_t> probe = vexatest::BuildPe(strings);
  strings.strings[16] = "/L :" + std::to_string(probe.size() + 64) + "~~~~";
  std::vector<uint8_t> exe = vexatest::BuildPe(strings);
  exe.resize(probe.size() + 64, 0);
  exe.insert(exe.end(), clip.begin(), clip.end());
  std::string exeName = dir_.File("player.exe");
  ASSERT_TRUE(vexatest::WriteFileBytes(exeName, exe.data(), exe.size()));
  g = Open(exeName);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, kGFileVexa);
  EXPECT_EQ(g->appendedOffset, probe.size() + 64);
  EXPECT_NE(g->appendedHandle, 0);
  // The appended movie must decode to the same four pictures as the file opened by name.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
    EXPECT_EQ(Out32(g, 3, 3), pictures[i]);
  }
  GFileClose(g);
}

TEST_F(GFileOpenTest, NumberedSequencesAndListFiles) {
  for (int i = 1; i <= 3; ++i) {
    std::string n = dir_.File("frame000" + std::to_string(i) + ".bmp");
    ASSERT_TRUE(WriteBmp24(n, 4 + i, 2, [](uint32_t x, uint32_t) { return x * 0x10101; }));
  }
  // The ? marks stand for the four digits, and *1-3 picks numbers 1 to 3, giving
  // frame0001..frame0003 with widths 5, 6 and 7.
  GFile* g = Open(dir_.File("frame????.bmp*1-3"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, kGFileList);
  EXPECT_STREQ(g->kindText, "List");
  EXPECT_EQ(g->frames, 3u);
  EXPECT_EQ(g->sourceWidth, 7u);  // the widest entry
  // Each entry's opening is reported as kind 0, in addition to the list itself.
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(
        Reported("Opening " + dir_.File("frame000" + std::to_string(i) + ".bmp") + "...", 0));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
  // After three Gets the last frame is shown, and x=4 in row 1 holds 4 * 0x10101.
  EXPECT_EQ(Out32(g, 4, 1), 4u * 0x10101);
  EXPECT_EQ(g->inputEnded, 1u);
  GFileClose(g);

  // Lines starting with # and blank lines add nothing. /L2 after a name makes that entry count
  // twice, so three names give four frames.
  std::string list = dir_.File("all.lst");
  std::string text = "# the three frames, the second twice\n" + dir_.File("frame0001.bmp") + "\n" +
                     dir_.File("frame0002.bmp") + " /L2\n\n" + dir_.File("frame0003.bmp") + "\n";
  ASSERT_TRUE(vexatest::WriteFileBytes(list, text.data(), text.size()));
  g = Open(list);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->frames, 4u);
  GFileClose(g);

  std::string empty = dir_.File("empty.lst");
  // A list holding only a comment has no entries and fails with its own message instead of the
  // generic one.
  ASSERT_TRUE(vexatest::WriteFileBytes(empty, "# nothing\n", 10));
  ClearReports();
  EXPECT_EQ(Open(empty), nullptr);
  EXPECT_TRUE(Reported("No files in the list file.", 2));

  // A list that names itself, or two that name each other, are bounded, not
  // endless, and say so once.
  auto errors = [] {
    int n = 0;
    // Kind 2 marks error reports, the same kind the failed-open messages use.
    for (const Report& r : Reports()) n += r.kind == 2;
    return n;
  };
  std::string self = dir_.File("self.lst");
  ASSERT_TRUE(vexatest::WriteFileBytes(self, self.data(), self.size()));
  ClearReports();
  EXPECT_EQ(Open(self), nullptr);
  EXPECT_TRUE(Reported("Error opening: " + self, 2));
  EXPECT_EQ(errors(), 1);
  std::string a = dir_.File("a.lst"), b = dir_.File("b.lst");
  ASSERT_TRUE(vexatest::WriteFileBytes(a, b.data(), b.size()));
  ASSERT_TRUE(vexatest::WriteFileBytes(b, a.data(), a.size()));
  ClearReports();
  EXPECT_EQ(Open(a), nullptr);
  EXPECT_TRUE(Reported("Error opening: " + a, 2));
  EXPECT_EQ(errors(), 1);
}

namespace {

// Each probe is recorded as "kind name" in call order.
std::vector<std::string> g_calls;
// Returning false makes every probe decline, so a single open walks through all of them and the
// whole order is recorded.
bool FakeOpen(const char* what, const char* name) {
  g_calls.push_back(std::string(what) + " " + name);
  return false;
}
bool FlicOpen(GFile*, const char* n) {
  return FakeOpen("flic", n);
}
bool RlaOpen(GFile*, const char* n) {
  return FakeOpen("rla", n);
}
bool QtOpen(GFile*, const char* n) {
  return FakeOpen("quicktime", n);
}
bool DsOpen(GFile*, const char* n) {
  return FakeOpen("directshow", n);
}
bool AviOpen(GFile*, const char* n) {
  return FakeOpen("avi", n);
}
bool SoundOpen(GFile*, const char* n) {
  return FakeOpen("sound", n);
}
// Fetch and close do nothing; they only fill the remaining slots of the table.
int NoFetch(GFile*) {
  return kGFileFetchNothing;
}
void NoClose(GFile*) {}
const GFileReaders kRecording = {FlicOpen, RlaOpen,   QtOpen,  DsOpen,
                                 AviOpen,  SoundOpen, NoFetch, NoClose};

// Keeps the text before the first space, dropping the name, so only the probe order is compared.
std::vector<std::string> Kinds() {
  std::vector<std::string> out;
  for (auto& c : g_calls) out.push_back(c.substr(0, c.find(' ')));
  return out;
}

}  // namespace

TEST_F(GFileOpenTest, DetectionOrderOfTheReadersOfOtherParts) {
  GFileSetReaders(&kRecording);
  std::string png = dir_.File("bad.png");
  const char junk[] = "not a picture at all, not a movie either";
  ASSERT_TRUE(vexatest::WriteFileBytes(png, junk, sizeof junk));
  g_calls.clear();
  // For a .png, DirectShow is probed before QuickTime by default, and kGFileKeepAlpha swaps those
  // two. A .mov puts QuickTime first even without the flag.
  EXPECT_EQ(Open(png), nullptr);
  EXPECT_EQ(Kinds(),
            (std::vector<std::string>{"flic", "rla", "directshow", "avi", "quicktime", "sound"}));
  g_calls.clear();
  EXPECT_EQ(Open(png, kGFileKeepAlpha), nullptr);
  EXPECT_EQ(Kinds(),
            (std::vector<std::string>{"flic", "rla", "quicktime", "directshow", "avi", "sound"}));
  std::string mov = dir_.File("bad.mov");
  ASSERT_TRUE(vexatest::WriteFileBytes(mov, junk, sizeof junk));
  g_calls.clear();
  EXPECT_EQ(Open(mov), nullptr);
  EXPECT_EQ(Kinds(),
            (std::vector<std::string>{"flic", "rla", "quicktime", "directshow", "avi", "sound"}));
  // A name without extension: every probe gets its own extension.
  g_calls.clear();
  std::string bare = dir_.File("bare");
  ASSERT_TRUE(vexatest::WriteFileBytes(dir_.File("bare.avi"), junk, sizeof junk));
  EXPECT_EQ(Open(bare), nullptr);
  // Only the flic probe receives the bare name. bare.avi exists, but the recording avi probe
  // declines it, so the open still fails with the usual report.
  EXPECT_EQ(g_calls.front(), "flic " + bare);
  EXPECT_EQ(g_calls[1], "rla " + bare + ".rla");
  EXPECT_EQ(g_calls[2], "directshow " + bare + ".wmv");
  EXPECT_EQ(g_calls[3], "avi " + bare + ".avi");
  EXPECT_TRUE(Reported("Error opening: " + bare, 2));
}

#include "kavrin/kavin.h"
#include "kavrin_writer.h"

TEST_F(GFileOpenTest, KavrinStreamsSkipToTheWindowAndRewind) {
  vexatest::KavrinWriter w;
  std::vector<uint8_t> rgb6(768);
  // Palette entry i holds i / 4 in each 6-bit channel, so entry 30 holds 7.
  for (int i = 0; i < 256; ++i)
    rgb6[3 * i] = rgb6[3 * i + 1] = rgb6[3 * i + 2] = static_cast<uint8_t>(i / 4);
  for (int f = 0; f < 5; ++f) {
    vexatest::KavrinFrame k;
    // Frame f is filled with 10 * (f + 1), so frame 3 reads 30 and frame 4 reads 40.
    k.picture.assign(16 * 16, static_cast<uint8_t>(10 * (f + 1)));
    if (f == 0) k.paletteRecord = vexatest::NewColourRecord(rgb6);
    w.frames.push_back(k);
  }
  auto bytes = w.Build();
  ASSERT_FALSE(bytes.empty());
  std::string name = dir_.File("old.kvn");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  // The window starts at frame 3 and a last frame of 0 runs to the end, leaving frames 3..5.
  GFile* g = GFileOpen(name.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 65536, 0, 256, 0, 2, 2,
                       nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, kGFileKavrin);
  EXPECT_EQ(g->frames, 3u);
  EXPECT_EQ(g->outRateN, 25u);  // 40 ms
  ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
  EXPECT_EQ(g->outputBuffer[0], 30);
  // Frames 1 and 2 are skipped to reach the window, reported as kinds 1 and 0.
  EXPECT_TRUE(Reported("Skipping frame 1...", 1));
  EXPECT_TRUE(Reported("Skipping frame 2...", 0));
  // The palette comes only with frame 1, which was skipped, so skipping must still apply palette
  // records. The 6-bit 7 widens to 28.
  EXPECT_EQ(g->outputPalette[3 * 30], 7 * 4);  // the first frame's palette
  ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
  EXPECT_EQ(g->outputBuffer[0], 40);
  // Reset returns to frame 3 and must restore frame 1's palette again.
  GFileReset(g);
  ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
  EXPECT_EQ(g->outputBuffer[0], 30);
  EXPECT_EQ(g->outputPalette[3 * 30], 7 * 4);
  GFileClose(g);
}

#include "avi_clip.h"
#include "media/avi/avi.h"

TEST_F(GFileOpenTest, AviThroughTheAviLayer) {
  using namespace vexa::avi;
  std::string name = dir_.File("clip.avi");
  const uint32_t w = 8, h = 4, pitch = 24;
  {
    AviFile* f = AviFileOpen(name.c_str(), kAviOpenCreateWrite);
    ASSERT_NE(f, nullptr);
    AviStreamInfo info{};
    info.type = kStreamTypeVideo;
    info.scale = 1;
    info.rate = 10;
    info.suggestedBufferSize = pitch * h;
    info.frame = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    AviStream* s = AviFileCreateStream(f, &info);
    ASSERT_NE(s, nullptr);
    AviBitmapHeader bh{
        40, static_cast<int32_t>(w), static_cast<int32_t>(h), 1, 24, 0, pitch * h, 0, 0, 0, 0};
    ASSERT_TRUE(AviStreamSetFormat(s, 0, &bh, sizeof bh));
    for (int32_t frame = 0; frame < 3; ++frame) {
      std::vector<uint8_t> pixels(pitch * h);
      for (uint32_t row = 0; row < h; ++row)  // bottom-up: row 0 is the picture's last
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t y = h - 1 - row;
          // Blue is x * 10 + frame, green is y * 20 by picture row, and red is 0x55, written in a
          // 24-bit bitmap's blue, green, red byte order.
          pixels[row * pitch + 3 * x] = static_cast<uint8_t>(x * 10 + frame);
          pixels[row * pitch + 3 * x + 1] = static_cast<uint8_t>(y * 20);
          pixels[row * pitch + 3 * x + 2] = 0x55;
        }
      ASSERT_TRUE(AviStreamWrite(s, frame, 1, pixels.data(), static_cast<int32_t>(pixels.size()),
                                 kAviKeyFrame, nullptr, nullptr));
    }
    AviStreamRelease(s);
    AviFileRelease(f);
  }
  GFile* g = Open(name);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, kGFileAvi);
  EXPECT_STREQ(g->kindText, "AVI");
  EXPECT_EQ(g->frames, 3u);
  EXPECT_EQ(g->outRateN, 10u);
  EXPECT_EQ(g->sourceBits, 24u);
  for (uint32_t frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
    // Out32 packs red, green and blue from high to low. At (2,3) green is 3 * 20 = 0x3C, which
    // holds only if the bottom-up rows were turned top-down.
    EXPECT_EQ(Out32(g, 3, 0), 0x550000u | (3 * 10 + frame)) << frame;
    EXPECT_EQ(Out32(g, 2, 3), 0x553C00u | (2 * 10 + frame)) << frame;
    // The frame's stored size is 24 * 4 = 96 bytes.
    EXPECT_EQ(g->frameBytes, pitch * h);
  }
  GFileClose(g);
}

// A frame's input bytes count its share of the sound whatever length the
// sound format is stored with: 16 bytes, or 18 as our output writer and most
// others store it. Written by our own RIFF writer, read through the default
// back-end (the platform's AVIFile on Windows).
TEST_F(GFileOpenTest, AviFrameBytesCountTheSoundOfEveryPcmFormatLength) {
  using namespace vexa::avi;
  constexpr uint32_t kFrames = 10;
  for (uint32_t formatBytes : {16u, 18u}) {
    SCOPED_TRACE(formatBytes);
    vexatest::AviClip clip = vexatest::MakeAviClip(16, 8, 24, kFrames, 22050);
    clip.soundFormatBytes = formatBytes;
    const std::string name = dir_.File("sound" + std::to_string(formatBytes) + ".avi");
    // The RIFF back-end writes the file, and selecting nullptr restores the default back-end
    // before the read.
    AviSelectBackend(AviRiffBackend());
    ASSERT_EQ(vexatest::WriteAviClip(name, clip), "");
    AviSelectBackend(nullptr);
    GFile* g = Open(name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, kGFileAvi);
    EXPECT_EQ(g->hasSound, 1u);
    ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
    // Each frame's bytes are its pixels plus a tenth of the sound, the sound divided over the ten
    // frames.
    EXPECT_EQ(g->frameBytes, clip.pixels[0].size() + clip.sound.size() / kFrames);
    GFileClose(g);
  }
}

TEST_F(GFileOpenTest, SoundFilesAreBlankPicturesWithSound) {
  std::vector<uint8_t> wav = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W',  'A', 'V',
                              'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,    1,   0,
                              1,   0,   0x11, 0x2B, 0,   0,   0x11, 0x2B, 0,    0,   1,
                              0,   8,   0,    'd',  'a', 't', 'a',  0x11, 0x2B, 0,   0};
  // After the header, every sample holds 128.
  wav.resize(wav.size() + 11025, 128);
  std::string name = dir_.File("tone.wav");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, wav.data(), wav.size()));
  GFile* g = Open(dir_.File("tone"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, kGFileSoundOnly);
  EXPECT_STREQ(g->kindText, "Sound-only");
  EXPECT_STREQ(g->name, name.c_str());
  EXPECT_EQ(g->frames, 16u);  // one second at 15 frames a second, plus one
  EXPECT_EQ(g->outputWidth, 4u);
  EXPECT_EQ(g->hasSound, 1u);
  ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
  // The picture is blank: pixel (3,3) reads 0.
  EXPECT_EQ(Out32(g, 3, 3), 0u);
  GFileClose(g);
}

// The usual host pattern: one pass over the whole input, then a reset. The
// stream has already wrapped to frame 0, and the first palette comes again.
TEST_F(GFileOpenTest, KavrinResetAfterAWholePassDeliversTheFirstPalette) {
  // Streams of one and two frames are each read through three times, with a reset after every
  // pass. Only the first frame carries the palette.
  for (int frames = 1; frames <= 2; ++frames) {
    SCOPED_TRACE(frames);
    vexatest::KavrinWriter w;
    std::vector<uint8_t> rgb6(768, 0);
    // 63 is the top 6-bit value and must widen to 255.
    rgb6[3 * 7] = 63;  // entry 7 red
    for (int f = 0; f < frames; ++f) {
      vexatest::KavrinFrame k;
      k.picture.assign(16 * 16, 7);
      if (f == 0) k.paletteRecord = vexatest::NewColourRecord(rgb6);
      w.frames.push_back(k);
    }
    auto bytes = w.Build();
    ASSERT_FALSE(bytes.empty());
    std::string name = dir_.File("pass" + std::to_string(frames) + ".kvn");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    GFile* g = Open(name, 1);
    ASSERT_NE(g, nullptr);
    for (int pass = 0; pass < 3; ++pass) {
      for (int f = 0; f < frames; ++f) {
        ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
        EXPECT_EQ(g->outputBuffer[0], 7);
        EXPECT_EQ(g->outputPalette[3 * 7], 255) << "pass " << pass << " frame " << f;
      }
      GFileReset(g);
    }
    GFileClose(g);
  }
}

// A header period of 0 ("no period") is a valid movie: video at the host's
// input rate when it gives one, else 15 frames a second, also with sound.
TEST_F(GFileOpenTest, KavrinWithoutAPeriodIsVideoAtFifteenOrTheHostsRate) {
  vexatest::KavrinWriter w;
  w.period = 0;
  w.trackWords[0] = kKavinTrackSound | 8000;  // raw 8-bit mono
  for (int f = 0; f < 3; ++f) {
    vexatest::KavrinFrame k;
    k.picture.assign(16 * 16, static_cast<uint8_t>(f + 1));
    if (f == 0) k.paletteRecord = vexatest::NewColourRecord(std::vector<uint8_t>(768, 20));
    k.chunks[0] = vexatest::RawChunk(std::vector<uint8_t>(100, 128));
    w.frames.push_back(k);
  }
  auto bytes = w.Build();
  ASSERT_FALSE(bytes.empty());
  std::string name = dir_.File("still.kvn");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  GFile* g = Open(name);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, kGFileKavrin);
  EXPECT_EQ(g->frames, 3u);
  EXPECT_EQ(g->hasSound, 1u);
  // With period 0 and no host rate, both rates fall back to 15/1 and nothing is reported.
  EXPECT_EQ(g->sourceRateN, 15u);
  EXPECT_EQ(g->sourceRateD, 1u);
  EXPECT_EQ(g->outRateN, 15u);
  EXPECT_TRUE(Reports().empty());
  // 0x515151 is 81 in each channel, 20 * 4 + 20 / 16, the same widening that turns 63 into 255 and
  // 7 into 28 above.
  ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
  EXPECT_EQ(Out32(g, 0, 0), 0x515151u);  // 6-bit 20 widened
  GFileClose(g);
  // Passing 10 and 1 as the host's input rate makes both the input and output rates 10.
  g = GFileOpen(name.c_str(), 0, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65536, 0, 256, 0, 2, 2,
                nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->inRateN, 10u);
  EXPECT_EQ(g->outRateN, 10u);
  GFileClose(g);
}
