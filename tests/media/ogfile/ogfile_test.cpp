// The output writer over fakes of the AVI layer and the Flic writer, and
// over the real still-image kit: kinds and names, overwrite refusal, DIB
// frames, sound pacing, sticky write errors and the crash texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "media/ogfile/frame.h"
#include "media/ogfile/naming.h"
#include "media/ogfile/pacing.h"
#include "ogfile_fakes.h"
#include "platform/ui.h"
#include "temp_dir.h"

namespace {

using namespace ogtest;
using vexa::ogfile::FourCC;

constexpr uint32_t k8bit = 1;  // any of bits 0-2 asks for 8-bit frames

class OGFileTest : public ::testing::Test {
 protected:
  // Each test starts with no reports, the fakes installed and pointed at this fixture's members,
  // and both crash notices reset, since each notice is otherwise shown once per process.
  void SetUp() override {
    Reports().clear();
    ActiveAvi() = &avi;
    ActiveFlic() = &flic;
    vexa::ogfile::SetAviOps(&FakeAviOps());
    vexa::ogfile::SetFlicOps(&FakeFlicOps());
    vexa::ogfile::FrameCrashNotice().Reset();
    vexa::ogfile::SoundCrashNotice().Reset();
  }
  // Null ops put the default backends back, so later tests, the end-to-end one included, meet no
  // fake left pointing at a destroyed fixture.
  void TearDown() override {
    vexa::ogfile::SetAviOps(nullptr);
    vexa::ogfile::SetFlicOps(nullptr);
    vexa::ogfile::SetStillOps(nullptr);
    ActiveAvi() = nullptr;
    ActiveFlic() = nullptr;
  }
  // Rate 30000 over scale 1001. The default 5 x 3 frame with pitch 7 leaves two padding pixels a
  // row, and OGFileReplaceExisting skips the overwrite question.
  OGFile* Create(const std::string& name, uint32_t depth, uint32_t frames = 10, uint32_t w = 5,
                 uint32_t h = 3, uint32_t pitch = 7, uint32_t flags = OGFileReplaceExisting) {
    return OGFileCreate(nullptr, dir.File(name).c_str(), frames, 30000, 1001, w, h, pitch, Callback,
                        flags, depth);
  }
  // One report of kind 2, the kind every error text here carries.
  std::vector<Reported> Errors(const char* text) const { return {{text, 2}}; }

  vexatest::TempDir dir;
  FakeAvi avi;
  FakeFlic flic;
};

// ---- Kind from the name and the depth ----

TEST_F(OGFileTest, KindFollowsExtensionAndDepth) {
  // From the table: no extension means Flic and needs 8-bit input; .avi and .bmp take either depth
  // and give 8 or 24 bits; .tga gives 24 bits from both depths shown; .pcx and .gif need 8-bit
  // input; .jpeg and unknown extensions are refused; depths 1, 2, 4 and 7 all mean 8-bit input.
  struct Case {
    const char* name;
    uint32_t depth;  // any of bits 0-2: 8-bit input; 0: 32-bit input
    int kind;        // -1: refused as unsupported
    uint32_t bits;
  };
  const Case cases[] = {
      {"clip", 7, OGFileKindFlic, 8},
      {"clip", 0, -1, 0},
      {"clip.flc", 1, OGFileKindFlic, 8},
      {"clip.FLC", 0, -1, 0},
      {"clip.avi", 4, OGFileKindAvi, 8},
      {"clip.Avi", 0, OGFileKindAvi, 24},
      {"s.bmp", 7, OGFileKindBmp, 8},
      {"s.BMP", 0, OGFileKindBmp, 24},
      {"s.jpg", 0, OGFileKindJpg, 24},
      {"s.tga", 7, OGFileKindTga, 24},
      {"s.tif", 7, OGFileKindTif, 8},
      {"s.png", 0, OGFileKindPng, 24},
      {"s.pcx", 7, OGFileKindPcx, 8},
      {"s.pcx", 0, -1, 0},
      {"s.gif", 2, OGFileKindGif, 8},
      {"s.gif", 0, -1, 0},
      {"s.jpeg", 0, -1, 0},
      {"s.xyz", 7, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " depth " + std::to_string(c.depth));
    Reports().clear();
    OGFile* f = Create(c.name, c.depth);
    if (c.kind < 0) {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(Reports(), Errors("Unsupported output file type or color depth."));
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->outputKind, uint32_t(c.kind));
    EXPECT_EQ(f->outputBits, c.bits);
    // input32 is set only for depth 0.
    EXPECT_EQ(f->input32, c.depth ? 0u : 1u);
    EXPECT_TRUE(Reports().empty());
    OGFileClose(f);
  }
}

// With OGFileAskWithBox the unsupported kind is still refused, but nothing goes to the callback.
TEST_F(OGFileTest, AskWithBoxSuppressesTheUnsupportedMessage) {
  EXPECT_EQ(Create("clip", 0, 10, 5, 3, 7, OGFileReplaceExisting | OGFileAskWithBox), nullptr);
  EXPECT_TRUE(Reports().empty());
}

// A zero width, a rate of 0 for AVI, a scale of 0 for Flic and a 900-character name are each
// refused with their own text.
TEST_F(OGFileTest, RefusesWhatCannotBeWritten) {
  EXPECT_EQ(Create("s.bmp", k8bit, 10, 0, 3), nullptr);
  EXPECT_EQ(Reports(), Errors("The output frame size is not supported."));
  Reports().clear();
  EXPECT_EQ(OGFileCreate(nullptr, dir.File("c.avi").c_str(), 10, 0, 1, 4, 4, 4, Callback,
                         OGFileReplaceExisting, 0),
            nullptr);
  EXPECT_EQ(Reports(), Errors("Error creating the output AVI file."));
  Reports().clear();
  EXPECT_EQ(OGFileCreate(nullptr, dir.File("c.flc").c_str(), 10, 25, 0, 4, 4, 4, Callback,
                         OGFileReplaceExisting, k8bit),
            nullptr);
  EXPECT_EQ(Reports(), Errors("Error creating the output flic."));
  Reports().clear();
  const std::string longName = dir.File(std::string(900, 'a') + ".bmp");
  EXPECT_EQ(OGFileCreate(nullptr, longName.c_str(), 10, 25, 1, 4, 4, 4, Callback,
                         OGFileReplaceExisting, k8bit),
            nullptr);
  EXPECT_EQ(Reports(), Errors("The output file name is too long."));
  // Null writers and frames are ignored.
  OGFilePut(nullptr, nullptr, nullptr);
  EXPECT_EQ(OGFilePutSoundAmount(nullptr, 44100, 16, 2), 0u);
  EXPECT_EQ(OGFilePutSound(nullptr, nullptr, 4), 0u);
  EXPECT_EQ(OGFileClose(nullptr), 0u);
}

// ---- Numbered still names ----

TEST(OGFileNaming, NumberWidthByFrameCount) {
  // The width is the number of digits in the frame count, except that 0 or 1 frames give no
  // number, and it never exceeds 5: 10 frames give 2, 9999 give 4 and 4000000 give 5.
  const std::pair<uint32_t, uint32_t> table[] = {{0, 0},    {1, 0},    {2, 1},     {9, 1},
                                                 {10, 2},   {99, 2},   {100, 3},   {999, 3},
                                                 {1000, 4}, {9999, 4}, {10000, 5}, {4000000, 5}};
  for (auto [frames, width] : table) EXPECT_EQ(vexa::ogfile::NumberWidth(frames), width) << frames;
}

// The number goes between the last extension and the rest of the path, and the extension keeps its
// case. One frame or none leaves the path unchanged and ignores the number, and a number wider
// than the width keeps all its digits.
TEST(OGFileNaming, PatternsAndNames) {
  using vexa::ogfile::BuildStillPattern;
  using vexa::ogfile::NumberedName;
  struct Case {
    const char* path;
    const char* extension;
    uint32_t frames;
    const char* pattern;
    uint32_t number;
    const char* name;
  };
  const Case cases[] = {
      {"shot.bmp", ".bmp", 120, "shot%03i.bmp", 7, "shot007.bmp"},
      {"shot.bmp", ".bmp", 120, "shot%03i.bmp", 119, "shot119.bmp"},
      {"shot.bmp", ".bmp", 1, "shot.bmp", 5, "shot.bmp"},
      {"shot.bmp", ".bmp", 0, "shot.bmp", 0, "shot.bmp"},
      {"shot.BMP", ".BMP", 5, "shot%01i.BMP", 3, "shot3.BMP"},
      {"my.dir/shot.png", ".png", 10000, "my.dir/shot%05i.png", 42, "my.dir/shot00042.png"},
      {"shot.png.png", ".png", 10, "shot.png%02i.png", 4, "shot.png04.png"},
      {"s.tga", ".tga", 10, "s%02i.tga", 123, "s123.tga"},  // past the width: more digits
      // A '%' of the path is text, never a format.
      {"50%n%s.gif", ".gif", 10, "50%n%s%02i.gif", 1, "50%n%s01.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char pattern[1024], name[1024];
    vexa::ogfile::StillPattern where;
    // NumberedName is given where as well as the pattern, and the '%' case shows that the path's
    // own text is copied unchanged.
    ASSERT_TRUE(BuildStillPattern(c.path, c.extension, c.frames, pattern, sizeof pattern, &where));
    EXPECT_STREQ(pattern, c.pattern);
    ASSERT_TRUE(NumberedName(pattern, where, c.number, name, sizeof name));
    EXPECT_STREQ(name, c.name);
  }
}

TEST(OGFileNaming, NamesNeverPassTheirBuffer) {
  using vexa::ogfile::BuildStillPattern;
  using vexa::ogfile::NumberedName;
  // 1000 x's, %03i and .bmp make a 1008-character pattern, but room is kept for ten digits: 1000 +
  // 10 + 4 + 1 = 1015, which does not fit in 1010 and does fit in 1024.
  std::string path(1000, 'x');
  path += ".bmp";
  char pattern[1024], name[1024];
  vexa::ogfile::StillPattern where;
  // Room is kept for the longest number a frame counter can reach.
  EXPECT_FALSE(BuildStillPattern(path.c_str(), ".bmp", 200, pattern, 1010, &where));
  ASSERT_TRUE(BuildStillPattern(path.c_str(), ".bmp", 200, pattern, sizeof pattern, &where));
  // 0xFFFFFFFF is 4294967295, ten digits, which fill the name to 1014 characters.
  EXPECT_TRUE(NumberedName(pattern, where, 0xFFFFFFFF, name, sizeof name));
  // Built in place: GCC 12 at -O3 warns falsely on string(1000, c) + "...".
  std::string longest(1000, 'x');
  longest += "4294967295.bmp";
  EXPECT_EQ(std::string(name), longest);
  char small[16];
  EXPECT_FALSE(NumberedName(pattern, where, 1, small, sizeof small));
}

// ---- Stills through the real kit ----

[[maybe_unused]] std::vector<uint8_t> ReadFile(const std::string& name) {
  // Reads a whole file as bytes; it is marked maybe_unused because its one caller is built only
  // off Windows.
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The top-down B, G, R of pixel (x, y) of a kit image.
std::array<uint8_t, 3> ImageBgr(const QELImage& image, uint32_t x, uint32_t y) {
  // Kit images are stored bottom-up, so screen row y is stored row height-1-y. Each palette entry
  // of an 8-bit image takes four bytes, with B, G, R first.
  const uint8_t* row = image.pixels + size_t(image.height - 1 - y) * image.pitch;
  if (image.bits == 8) {
    const uint8_t* c = image.palette + 4 * row[x];
    return {c[0], c[1], c[2]};
  }
  const uint8_t* p = row + x * (image.bits / 8);
  return {p[0], p[1], p[2]};
}

// The still is written through its own descriptor with a negative pitch, so rows go out bottom-up;
// 120 frames give three-digit numbers.
TEST_F(OGFileTest, NumberedStillsReadBackFrameForFrame) {
  const uint32_t w = 6, h = 4, pitch = 9;
  OGFile* f = Create("shot.bmp", 0, 120, w, h, pitch);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->image, &f->imageDescriptor);
  EXPECT_EQ(f->imagePitch, -int32_t(f->imageDescriptor.pitch));
  for (uint32_t n = 0; n < 120; ++n) OGFilePut(f, MakeFrame(w, h, pitch, true, n).data(), nullptr);
  // Both names leave the directory out.
  EXPECT_STREQ(f->firstFile, "shot000.bmp");
  EXPECT_STREQ(f->shownName, "shot000.bmp to shot119.bmp");
  EXPECT_EQ(f->writeError, 0u);
  uint64_t sum = 0;
  for (int n = 0; n < 120; ++n) {
    char name[24];
    std::snprintf(name, sizeof name, "shot%03d.bmp", n);
    sum += std::filesystem::file_size(dir.File(name));
  }
  // bytesWritten is the sum of every still's size on disk, and OGFileClose answers the same total.
  EXPECT_EQ(f->bytesWritten, sum);
  EXPECT_EQ(OGFileClose(f), sum);

  QELImage back;
  ASSERT_EQ(allocimage(&back, w, h, 24), 0);
  ASSERT_EQ(loadbmp(dir.File("shot077.bmp").c_str(), &back), 0);
  const auto frame = MakeFrame(w, h, pitch, true, 77);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The first three bytes of a 32-bit pixel are B, G, R, and the 24-bit BMP keeps them.
      const uint8_t* s = &frame[(y * pitch + x) * 4];
      EXPECT_EQ(ImageBgr(back, x, y), (std::array<uint8_t, 3>{s[0], s[1], s[2]})) << x << "," << y;
    }
  freeimage(&back);
  EXPECT_TRUE(Reports().empty());
}

// With one frame the name gets no number, so the second put overwrites the first and the directory
// holds a single file.
TEST_F(OGFileTest, OneFrameCountWritesEveryFrameToTheOneName) {
  OGFile* f = Create("one.png", k8bit, 1, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  OGFilePut(f, MakeFrame(4, 2, 4, false, 0).data(), MakePalette(0).data());
  OGFilePut(f, MakeFrame(4, 2, 4, false, 1).data(), MakePalette(1).data());
  EXPECT_STREQ(f->shownName, "one.png to one.png");
  OGFileClose(f);
  EXPECT_TRUE(std::filesystem::exists(dir.File("one.png")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(OGFileTest, EightBitStillsCarryThePaletteOrItsColours) {
  // 8-bit PNG keeps indices and the palette; 8-bit TGA becomes 24-bit colours.
  for (const char* name : {"p.png", "t.tga", "g.gif", "x.pcx", "f.tif"}) {
    SCOPED_TRACE(name);
    const uint32_t w = 5, h = 3, pitch = 8;
    OGFile* f = Create(name, k8bit, 1, w, h, pitch);
    ASSERT_NE(f, nullptr);
    const auto frame = MakeFrame(w, h, pitch, false, 2);
    const auto palette = MakePalette(9);
    OGFilePut(f, frame.data(), palette.data());
    EXPECT_EQ(f->writeError, 0u);
    if (f->outputBits == 8) {
      EXPECT_EQ(f->imageDescriptor.colours, 256u);
    }
    const bool tga = f->outputKind == OGFileKindTga;
    OGFileClose(f);
    QELImage back;
    ASSERT_EQ(allocimage(&back, w, h, 24), 0);
    const std::string path = dir.File(name);
    // TGA is picked by outputKind and the other kinds by the first letter of the name.
    int32_t r = tga              ? loadtga(path.c_str(), &back)
                : name[0] == 'p' ? loadpng(path.c_str(), &back)
                : name[0] == 'g' ? loadgif(path.c_str(), &back)
                : name[0] == 'x' ? loadpcx(path.c_str(), &back)
                                 : loadtif(path.c_str(), &back);
    ASSERT_EQ(r, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // MakePalette gives R, G, B while ImageBgr gives B, G, R, so the expected bytes are
        // reversed.
        const uint8_t* c = &palette[3 * frame[y * pitch + x]];
        EXPECT_EQ(ImageBgr(back, x, y), (std::array<uint8_t, 3>{c[2], c[1], c[0]}));
      }
    freeimage(&back);
  }
}

// ---- JPEG quality from the profile ----

struct SaverLog {
  // Each save is logged with its name and option; the call whose zero-based index equals failOn
  // answers QELImageWriteError.
  static inline std::vector<std::pair<std::string, int32_t>> calls;
  static inline int failOn = -1;  // the call that fails
  static int32_t VEXA_WINAPI Save(const char* name, const QELImage*, int32_t option) {
    calls.emplace_back(name, option);
    return int(calls.size()) - 1 == failOn ? QELImageWriteError : 0;
  }
};

// The first entry is a no-op, and Save stands in for every saver slot after the first, which stays
// null.
const vexa::ogfile::StillOps& LoggingSavers() {
  static const vexa::ogfile::StillOps ops = {
      [] {},
      {nullptr, SaverLog::Save, SaverLog::Save, SaverLog::Save, SaverLog::Save, SaverLog::Save,
       SaverLog::Save, SaverLog::Save}};
  return ops;
}

// One 8-bit frame per kind, so each writer saves once: JPEG gets 100, TGA and TIFF get 1, and the
// rest get 0.
TEST_F(OGFileTest, SaverOptionsByKind) {
  vexa::ogfile::SetStillOps(&LoggingSavers());
  const std::pair<const char*, int32_t> table[] = {{"a.bmp", 0}, {"a.jpg", 100}, {"a.tga", 1},
                                                   {"a.tif", 1}, {"a.png", 0},   {"a.gif", 0}};
  for (auto [name, option] : table) {
    SaverLog::calls.clear();
    OGFile* f = Create(name, k8bit, 1, 2, 2, 2);
    ASSERT_NE(f, nullptr);
    OGFilePut(f, MakeFrame(2, 2, 2, false, 0).data(), nullptr);
    OGFileClose(f);
    ASSERT_EQ(SaverLog::calls.size(), 1u);
    EXPECT_EQ(SaverLog::calls[0].second, option) << name;
  }
}

#ifndef _WIN32
// QEL_PROFILE names the profile, which is read when the writer is made, so it can be unset right
// after; JPEGLevel 37 in the QEL Video Tools section becomes the quality passed to the saver.
TEST_F(OGFileTest, JpegQualityComesFromTheProfile) {
  vexa::ogfile::SetStillOps(&LoggingSavers());
  SaverLog::calls.clear();
  const std::string ini = dir.File("win.ini");
  const char text[] = "[QEL Video Tools]\nJPEGLevel=37\n";
  ASSERT_TRUE(vexatest::WriteFileBytes(ini, text, sizeof text - 1));
  setenv("QEL_PROFILE", ini.c_str(), 1);
  OGFile* f = Create("q.jpg", 0, 1, 2, 2, 2);
  unsetenv("QEL_PROFILE");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->jpegQuality, 37u);
  OGFilePut(f, MakeFrame(2, 2, 2, true, 0).data(), nullptr);
  OGFileClose(f);
  ASSERT_EQ(SaverLog::calls.size(), 1u);
  EXPECT_EQ(SaverLog::calls[0].second, 37);
}
#endif

// ---- Sticky write errors ----

TEST_F(OGFileTest, AFailedSaveStaysSetAndTheNextFrameIsWritten) {
  // failOn 1 fails the second save. writeError then stays 1 while the third and fourth frames are
  // still saved; five frames give one-digit names, hence e3.jpg.
  vexa::ogfile::SetStillOps(&LoggingSavers());
  SaverLog::calls.clear();
  SaverLog::failOn = 1;
  OGFile* f = Create("e.jpg", 0, 5, 2, 2, 2);
  ASSERT_NE(f, nullptr);
  for (int n = 0; n < 4; ++n) {
    OGFilePut(f, MakeFrame(2, 2, 2, true, n).data(), nullptr);
    EXPECT_EQ(f->writeError, n >= 1 ? 1u : 0u) << n;
  }
  SaverLog::failOn = -1;
  ASSERT_EQ(SaverLog::calls.size(), 4u);
  EXPECT_EQ(SaverLog::calls[3].first, dir.File("e3.jpg"));
  // Reported once, however many frames follow.
  EXPECT_EQ(Reports(), Errors("Error writing the output file."));
  OGFileClose(f);
}

#ifdef __linux__
TEST_F(OGFileTest, AFullDiskIsReportedOnceAndWritingGoesOn) {
  // Writes to /dev/full fail with a full-disk error, so the second of three stills, full1.bmp,
  // fails, and the third is still written.
  std::filesystem::create_symlink("/dev/full", dir.File("full1.bmp"));
  OGFile* f = Create("full.bmp", k8bit, 3, 4, 4, 4);
  ASSERT_NE(f, nullptr);
  for (int n = 0; n < 3; ++n) OGFilePut(f, MakeFrame(4, 4, 4, false, n).data(), nullptr);
  EXPECT_EQ(f->writeError, 1u);
  EXPECT_EQ(Reports(), Errors("Error writing the output file."));
  OGFileClose(f);
  EXPECT_TRUE(std::filesystem::exists(dir.File("full2.bmp")));
}
#endif

TEST_F(OGFileTest, AviWriteFailuresAreStickyToo) {
  // failOnCall 0 fails only the first write. Three frames are counted, two reach the fake, and
  // bytes count only those two: 4 pixels x 3 gives 12-byte rows, two rows a frame.
  avi.failAt = Step::kWrite;
  avi.failOnCall = 0;
  OGFile* f = Create("w.avi", 0, 3, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  for (int n = 0; n < 3; ++n) OGFilePut(f, MakeFrame(4, 2, 4, true, n).data(), nullptr);
  EXPECT_EQ(f->writeError, 1u);
  EXPECT_EQ(f->frameCounter, 3u);  // the format was set each time
  EXPECT_EQ(avi.writes.size(), 2u);
  EXPECT_EQ(f->bytesWritten, 2u * 12 * 2);  // two frames of two 12-byte rows
  EXPECT_EQ(Reports(), Errors("Error writing the output file."));
  OGFileClose(f);
}

// ---- Overwrite refusal through the status question ----

#ifndef _WIN32
struct Answer {
  // Sees every message box, records each question, and answers every box with yes.
  static inline bool yes = false;
  static inline std::vector<std::string> questions;
  static bool Watch(const char* text, const char*, bool question) {
    if (question) questions.push_back(text);
    return yes;
  }
};

// Flags 0 drop OGFileReplaceExisting, so an existing output brings a question. A refusal gives
// null and a report of a null text with kind 3, and leaves the old bytes. The question names the
// first numbered still, and for the extensionless Flic name it names the .flc file.
TEST_F(OGFileTest, ARefusedOverwriteLeavesTheFileAlone) {
  plat::UiSetBoxWatcher(Answer::Watch);
  struct Case {
    const char* existing;  // the file that is there
    const char* output;    // the name given
    uint32_t depth;
  };
  const Case cases[] = {
      {"old000.bmp", "old.bmp", k8bit}, {"clip.flc", "clip", k8bit}, {"film.avi", "film.avi", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    ASSERT_TRUE(vexatest::WriteFileBytes(dir.File(c.existing), "keep", 4));
    Answer::questions.clear();
    Answer::yes = false;
    Reports().clear();
    EXPECT_EQ(Create(c.output, c.depth, 100, 4, 4, 4, 0), nullptr);
    EXPECT_EQ(Reports(), (std::vector<Reported>{{"(null)", 3}}));
    ASSERT_EQ(Answer::questions.size(), 1u);
    EXPECT_NE(Answer::questions[0].find(c.existing), std::string::npos);
    EXPECT_EQ(ReadFile(dir.File(c.existing)), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // Agreed, the writer is made.
    Answer::yes = true;
    OGFile* f = Create(c.output, c.depth, 100, 4, 4, 4, 0);
    ASSERT_NE(f, nullptr);
    OGFileClose(f);
  }
  // Later stills are not asked about.
  Answer::questions.clear();
  // old000.bmp is still there from the first case, so the one question is about it; old001.bmp,
  // the second frame's name, is overwritten without a question.
  Answer::yes = true;
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("old001.bmp"), "keep", 4));
  OGFile* f = Create("old.bmp", k8bit, 100, 4, 4, 4, 0);
  ASSERT_NE(f, nullptr);
  for (int n = 0; n < 2; ++n) OGFilePut(f, MakeFrame(4, 4, 4, false, n).data(), nullptr);
  OGFileClose(f);
  EXPECT_EQ(Answer::questions.size(), 1u);
  plat::UiSetBoxWatcher(nullptr);
}
#endif

// ---- AVI video: the DIB and its palette changes ----

TEST_F(OGFileTest, DibRowsAndHeader) {
  // Rows are rounded up to 4 bytes: 5 bytes become 8, 15 become 16, and 12 stays. For 8-bit 5 x 3
  // the image is 8 x 3 = 24 bytes after a 40-byte header and 1024 palette bytes; the pitch is -8
  // and the first screen row sits 16 bytes in, at the last stored row.
  EXPECT_EQ(vexa::ogfile::DibRowBytes(8, 5), 8u);
  EXPECT_EQ(vexa::ogfile::DibRowBytes(24, 5), 16u);
  EXPECT_EQ(vexa::ogfile::DibRowBytes(24, 4), 12u);
  OGFile* f = Create("d.avi", k8bit, 10, 5, 3, 7);
  ASSERT_NE(f, nullptr);
  const auto& h = vexa::ogfile::Dib(*f);
  EXPECT_EQ(h.size, 40u);
  EXPECT_EQ(h.width, 5);
  EXPECT_EQ(h.height, 3);
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.bitCount, 8);
  EXPECT_EQ(h.sizeImage, 24u);
  EXPECT_EQ(h.colorsUsed, 256u);
  EXPECT_EQ(f->dibPitch, -8);
  EXPECT_EQ(f->dibPalette, f->dib + 40);
  EXPECT_EQ(f->dibFirstRow, f->dib + 40 + 1024 + 16);
  EXPECT_EQ(f->aviReady, 1u);
  EXPECT_STREQ(f->shownName, dir.File("d.avi").c_str());
  ASSERT_EQ(avi.specs.size(), 1u);
  const auto& s = avi.specs[0];
  EXPECT_EQ(s.type, FourCC('v', 'i', 'd', 's'));
  EXPECT_EQ(s.handler, FourCC('M', 'S', 'V', 'C'));
  EXPECT_EQ(s.scale, 1001u);
  EXPECT_EQ(s.rate, 30000u);
  // The suggested buffer equals the image size, and the frame rectangle is width by height.
  EXPECT_EQ(s.suggestedBuffer, 24u);
  EXPECT_EQ(s.right, 5);
  EXPECT_EQ(s.bottom, 3);
  OGFileClose(f);
}

// Each frame sets the format again at its own position and then writes one key frame of padded
// bottom-up rows to stream 1; rows are 8 bytes for 8-bit and 16 bytes for 24-bit.
TEST_F(OGFileTest, AviFramesAreBottomUpDibsWithTheirPalettes) {
  for (uint32_t depth : {k8bit, 0u}) {
    SCOPED_TRACE(depth);
    avi = FakeAvi();
    const uint32_t w = 5, h = 3, pitch = 7;
    OGFile* f = Create("v.avi", depth, 10, w, h, pitch);
    ASSERT_NE(f, nullptr);
    const bool rgb = depth == 0;
    const uint32_t row = rgb ? 16 : 8;
    for (uint32_t n = 0; n < 3; ++n)
      OGFilePut(f, MakeFrame(w, h, pitch, rgb, n).data(), n == 1 ? nullptr : MakePalette(n).data());
    ASSERT_EQ(avi.writes.size(), 3u);
    ASSERT_EQ(avi.formats.size(), 3u);
    for (uint32_t n = 0; n < 3; ++n) {
      const auto frame = MakeFrame(w, h, pitch, rgb, n);
      const AviCall& wr = avi.writes[n];
      EXPECT_EQ(wr.stream, 1);
      EXPECT_EQ(wr.position, int32_t(n));
      EXPECT_EQ(wr.samples, 1);
      EXPECT_TRUE(wr.keyFrame);
      ASSERT_EQ(wr.bytes.size(), size_t(row) * h);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* d = &wr.bytes[(h - 1 - y) * row + x * (rgb ? 3 : 1)];
          const uint8_t* s = &frame[(y * pitch + x) * (rgb ? 4 : 1)];
          for (uint32_t c = 0; c < (rgb ? 3u : 1u); ++c) ASSERT_EQ(d[c], s[c]) << x << "," << y;
        }
      const AviCall& fmt = avi.formats[n];
      EXPECT_EQ(fmt.position, int32_t(n));
      ASSERT_EQ(fmt.bytes.size(), rgb ? 40u : 40u + 1024);
      if (!rgb) {
        // Frame 1 came without a palette: the last one stays.
        const auto palette = MakePalette(n == 1 ? 0 : n);
        for (int i = 0; i < 256; ++i) {
          // The palette goes into the format as B, G, R, 0, taken from MakePalette's R, G, B.
          EXPECT_EQ(fmt.bytes[40 + 4 * i], palette[3 * i + 2]);
          EXPECT_EQ(fmt.bytes[40 + 4 * i + 1], palette[3 * i + 1]);
          EXPECT_EQ(fmt.bytes[40 + 4 * i + 2], palette[3 * i]);
          EXPECT_EQ(fmt.bytes[40 + 4 * i + 3], 0);
        }
      }
    }
    EXPECT_EQ(f->frameCounter, 3u);
    EXPECT_EQ(f->bytesWritten, uint64_t(3) * row * h);
    OGFileClose(f);
    // Closing releases the plain stream and then the file.
    EXPECT_EQ(avi.released, (std::vector<int>{1}));
    EXPECT_TRUE(avi.fileReleased);
  }
}

// When the layer hands back a compressed stream, frames go to it as handle 2 while the plain
// stream is kept, and close releases the compressed stream first.
TEST_F(OGFileTest, ACompressedStreamTakesTheFramesAndBothAreReleased) {
  avi.compress = true;
  OGFile* f = Create("c.avi", 0, 10, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->plainVideoStream, nullptr);
  OGFilePut(f, MakeFrame(4, 2, 4, true, 0).data(), nullptr);
  ASSERT_EQ(avi.writes.size(), 1u);
  EXPECT_EQ(avi.writes[0].stream, 2);
  OGFileClose(f);
  EXPECT_EQ(avi.released, (std::vector<int>{2, 1}));
}

// A cancelled dialog leaves an earlier file as it was and nothing beside it:
// the layer wrote a temporary of our own, never the output.
TEST_F(OGFileTest, ACancelledDialogMakesNoFileAndKeepsTheEarlierOne) {
  avi.cancel = true;
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("x.avi"), "old", 3));
  EXPECT_EQ(Create("x.avi", 0), nullptr);
  EXPECT_EQ(Reports(), Errors("Error creating the output AVI file."));
  // Even on a cancel, the stream and the file are both released.
  EXPECT_TRUE(avi.fileReleased);
  EXPECT_EQ(avi.released, (std::vector<int>{1}));
  // The layer was given a path other than the output's, so the old x.avi keeps its bytes and no
  // file is left at that path.
  EXPECT_NE(avi.path, dir.File("x.avi"));
  EXPECT_EQ(vexatest::ReadFileBytes(dir.File("x.avi")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(std::filesystem::exists(avi.path));
  avi = FakeAvi();
  avi.cancel = true;
  EXPECT_EQ(Create("new.avi", 0), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.avi")));
  EXPECT_FALSE(std::filesystem::exists(avi.path));
}

// ---- Crash texts ----

TEST_F(OGFileTest, CrashesWhileCreatingTheAvi) {
  // A crash while making the file or a stream gives the system crash text, and one while choosing
  // compression gives the codec text; each comes before the usual create error.
  const std::string system = vexa::ogfile::kAviSystemCrash;
  const std::string codec = vexa::ogfile::kAviCodecCrash;
  const std::pair<Step, std::string> table[] = {
      {Step::kCreateFile, system}, {Step::kCreateStream, system}, {Step::kChoose, codec}};
  for (const auto& [step, text] : table) {
    avi = FakeAvi();
    avi.crashAt = step;
    Reports().clear();
    EXPECT_EQ(Create("k.avi", 0), nullptr);
    EXPECT_EQ(Reports(),
              (std::vector<Reported>{{text, 2}, {"Error creating the output AVI file.", 2}}));
  }
  // A plain failure has no crash text.
  avi = FakeAvi();
  avi.failAt = Step::kCreateFile;
  Reports().clear();
  EXPECT_EQ(Create("k.avi", 0), nullptr);
  EXPECT_EQ(Reports(), Errors("Error creating the output AVI file."));
}

TEST_F(OGFileTest, FrameCrashWarnsOncePerProcess) {
  // The crash notice, kind 4, comes only on the first crash in the process, even across writers,
  // while every crashed frame reports the kind 0 text.
  const std::vector<Reported> first = {{vexa::ogfile::kFrameCrash, 4},
                                       {"Error writing frame...", 0}};
  const std::vector<Reported> later = {{"Error writing frame...", 0}};
  avi.crashAt = Step::kWrite;
  for (int writer = 0; writer < 2; ++writer) {
    OGFile* f = Create("fc.avi", 0, 10, 4, 2, 4);
    ASSERT_NE(f, nullptr);
    for (int n = 0; n < 2; ++n) {
      Reports().clear();
      OGFilePut(f, MakeFrame(4, 2, 4, true, n).data(), nullptr);
      EXPECT_EQ(Reports(), writer == 0 && n == 0 ? first : later);
    }
    // The crash came after the format was set: the frames are counted and lost.
    EXPECT_EQ(f->frameCounter, 2u);
    EXPECT_EQ(f->writeError, 1u);
    EXPECT_EQ(f->bytesWritten, 0u);
    OGFileClose(f);
  }
  // A crash while setting the format does not count the frame.
  avi = FakeAvi();
  // crashOnCall 0 crashes only the first format call, so that frame is not counted and the next
  // one is written at position 0.
  avi.crashAt = Step::kSetFormat;
  avi.crashOnCall = 0;
  OGFile* f = Create("fc.avi", 0, 10, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  OGFilePut(f, MakeFrame(4, 2, 4, true, 0).data(), nullptr);
  EXPECT_EQ(f->frameCounter, 0u);
  OGFilePut(f, MakeFrame(4, 2, 4, true, 1).data(), nullptr);
  EXPECT_EQ(f->frameCounter, 1u);
  ASSERT_EQ(avi.writes.size(), 1u);
  EXPECT_EQ(avi.writes[0].position, 0);
  OGFileClose(f);
}

// The frame is written before the crash is armed. Each crashed sound put answers 0 and leaves
// soundPosition at 0, yet its 400 bytes are counted in soundWritten and against
// soundStillExpected.
TEST_F(OGFileTest, SoundCrashWarnsOnceAndKeepsThePosition) {
  OGFile* f = Create("sc.avi", 0, 100, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  ASSERT_GT(OGFilePutSoundAmount(f, 22050, 16, 1), 0u);
  OGFilePut(f, MakeFrame(4, 2, 4, true, 0).data(), nullptr);
  avi.crashAt = Step::kWrite;
  std::vector<uint8_t> sound(400, 1);
  for (int n = 0; n < 2; ++n) {
    Reports().clear();
    EXPECT_EQ(OGFilePutSound(f, sound.data(), 400), 0u);
    if (n == 0)
      EXPECT_EQ(Reports(), (std::vector<Reported>{{vexa::ogfile::kSoundCrash, 4},
                                                  {"Error writing frame...", 0}}));
    else
      EXPECT_EQ(Reports(), (std::vector<Reported>{{"Error writing frame...", 0}}));
  }
  EXPECT_EQ(f->soundPosition, 0u);
  EXPECT_EQ(f->soundWritten, 800u);
  EXPECT_EQ(f->soundPuts, 2u);
  EXPECT_EQ(f->soundStillExpected, f->soundExpected - 800);
  EXPECT_EQ(f->writeError, 1u);
  OGFileClose(f);
}

// Streams are compressed 2, plain 1 and sound 3. crashOnCall 1 lets the first release, of stream
// 2, through and throws on the second; after that neither the other streams nor the file are
// released, and nothing is reported.
TEST_F(OGFileTest, ACrashWhileClosingEndsTheReleasesQuietly) {
  avi.compress = true;
  OGFile* f = Create("cl.avi", 0, 10, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  OGFilePutSoundAmount(f, 11025, 8, 1);
  avi.crashAt = Step::kRelease;
  avi.crashOnCall = 1;
  Reports().clear();
  OGFileClose(f);
  EXPECT_EQ(avi.released, (std::vector<int>{2}));  // the rest were skipped
  EXPECT_FALSE(avi.fileReleased);
  EXPECT_TRUE(Reports().empty());
}

// ---- Sound pacing ----

TEST(OGFilePacing, PlanGoldens) {
  // block is bits / 8 x channels, 4 here, and bytesPerSecond is 44100 x 4. initialFrames is three
  // quarters of a second in blocks, 33075, rounded up to a multiple of 4, and lead is that times
  // block; expected is 1000 x 1001 / 30000 s x 176400 = 5885880 bytes.
  vexa::ogfile::SoundTrackPlan p;
  // 1000 frames x 1001 x 176,400 passes 32 bits on the way.
  ASSERT_TRUE(vexa::ogfile::PlanSoundTrack(44100, 16, 2, 1000, 30000, 1001, &p));
  EXPECT_EQ(p.block, 4u);
  EXPECT_EQ(p.bytesPerSecond, 176400u);
  EXPECT_EQ(p.initialFrames, 33076u);
  EXPECT_EQ(p.lead, 132304u);
  EXPECT_EQ(p.expected, 5885880u);
  // For 22050 Hz 8-bit mono the block is 1, so lead equals initialFrames; 7 frames at 15 a second
  // are 22050 x 7 / 15 = 10290 bytes.
  ASSERT_TRUE(vexa::ogfile::PlanSoundTrack(22050, 8, 1, 7, 15, 1, &p));
  EXPECT_EQ(p.initialFrames, 16540u);  // 16537 up to a multiple of 4
  EXPECT_EQ(p.lead, 16540u);
  EXPECT_EQ(p.expected, 10290u);
  ASSERT_TRUE(vexa::ogfile::PlanSoundTrack(11025, 16, 2, 3, 7, 1, &p));
  EXPECT_EQ(p.expected, 18900u - 18900 % 4);  // 3 x 44100 / 7 = 18900
  // Rate 0, bits of 0, 12 or 40, and channels of 0 or 9 are each refused.
  const uint32_t bad[][3] = {{0, 16, 2},     {44100, 0, 2},  {44100, 12, 2},
                             {44100, 40, 2}, {44100, 16, 0}, {44100, 16, 9}};
  for (const auto& b : bad)
    EXPECT_FALSE(vexa::ogfile::PlanSoundTrack(b[0], b[1], b[2], 10, 25, 1, &p));
}

TEST_F(OGFileTest, SoundPacingThroughTheWriter) {
  OGFile* f = Create("s.avi", 0, 1000, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(OGFilePutSound(f, "abcd", 4), 0u);  // no track yet: nothing
  // The first frame wants three quarters of a second and one frame's worth;
  // each frame's sound is put ahead of it.
  const uint32_t want[] = {138188, 5884, 5888};
  // One frame is 5885.88 bytes. 138188 is the 132304 lead plus 5884, which is that share cut down
  // to whole 4-byte blocks. After two frames the total share is 11768 and after three it is 17656,
  // so the next amounts are 5884 and 5888.
  for (uint32_t n = 0; n < 3; ++n) {
    const uint32_t amount = OGFilePutSoundAmount(f, 44100, 16, 2);
    EXPECT_EQ(amount, want[n]) << n;
    std::vector<uint8_t> sound(amount, uint8_t(n));
    EXPECT_EQ(OGFilePutSound(f, sound.data(), amount), amount);
    OGFilePut(f, MakeFrame(4, 2, 4, true, n).data(), nullptr);
  }
  ASSERT_EQ(avi.specs.size(), 2u);
  const auto& s = avi.specs[1];
  EXPECT_EQ(s.type, FourCC('a', 'u', 'd', 's'));
  // The sound stream counts in 4-byte blocks: scale 4 over rate 176400, with sample size 4.
  EXPECT_EQ(s.scale, 4u);
  EXPECT_EQ(s.rate, 176400u);
  EXPECT_EQ(s.sampleSize, 4u);
  EXPECT_EQ(s.initialFrames, 33076u);
  EXPECT_EQ(f->soundLead, 132304u);
  EXPECT_EQ(f->soundExpected, 5885880u);
  EXPECT_EQ(f->soundStillExpected, 5885880u - 138188 - 5884 - 5888);
  // The position is in blocks: 149960 bytes are 37490 blocks.
  EXPECT_EQ(f->soundPosition, (138188u + 5884 + 5888) / 4);
  const uint8_t format[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
  // The sound stream takes its format when it is made; the sound ahead of
  // the first frame waits for that frame to give the video stream its
  // format, then follows it; later sound goes out as it comes.
  const int streams[] = {3, 1, 3, 3, 1, 3, 1};
  const int32_t positions[] = {0, 0, 0, 138188 / 4, 1, (138188 + 5884) / 4, 2};
  ASSERT_EQ(avi.formats.size(), 7u);
  for (size_t n = 0; n < 7; ++n) {
    EXPECT_EQ(avi.formats[n].stream, streams[n]) << n;
    EXPECT_EQ(avi.formats[n].position, positions[n]) << n;
    if (streams[n] == 3)
      EXPECT_EQ(avi.formats[n].bytes, std::vector<uint8_t>(format, format + 18)) << n;
    else
      EXPECT_EQ(avi.formats[n].bytes.size(), 40u) << n;
  }
  // Frame 0 goes out first and then the held lead sound; sound for frames 1 and 2 is written just
  // before each of those frames.
  const int writeStreams[] = {1, 3, 3, 1, 3, 1};
  ASSERT_EQ(avi.writes.size(), 6u);
  for (size_t n = 0; n < 6; ++n) EXPECT_EQ(avi.writes[n].stream, writeStreams[n]) << n;
  EXPECT_EQ(avi.writes[1].position, 0);
  // Samples are counted in blocks: 138188 / 4 = 34547.
  EXPECT_EQ(avi.writes[1].samples, 138188 / 4);
  EXPECT_EQ(avi.writes[4].position, (138188 + 5884) / 4);
  EXPECT_EQ(avi.writes[4].samples, 5888 / 4);
  EXPECT_FALSE(avi.writes[4].keyFrame);
  // A put of no sound counts a frame and writes nothing.
  EXPECT_EQ(OGFilePutSound(f, nullptr, 0), 0u);
  EXPECT_EQ(f->soundPuts, 4u);
  EXPECT_EQ(avi.writes.size(), 6u);
  OGFileClose(f);
  // Close releases the video stream and then the sound stream.
  EXPECT_EQ(avi.released, (std::vector<int>{1, 3}));
}

// Sound put before any frame: the first frame's palette goes into the video
// stream's own format (never a grey ramp), and the sound follows that frame;
// sound of a movie that never gets a frame is written at the close.
TEST_F(OGFileTest, SoundAheadOfTheFirstFrameWaitsForItsPalette) {
  OGFile* f = Create("p.avi", 1, 10, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  const uint32_t amount = OGFilePutSoundAmount(f, 11025, 8, 1);
  std::vector<uint8_t> sound(amount, 9);
  EXPECT_EQ(OGFilePutSound(f, sound.data(), amount), amount);
  EXPECT_TRUE(avi.writes.empty());
  const auto palette = MakePalette(3);
  OGFilePut(f, MakeFrame(4, 2, 4, false, 0).data(), palette.data());
  // formats[0] is the sound format set when the track was made, formats[1] is the video format
  // with the palette, and formats[2] is the sound format set again before the held sound goes out.
  ASSERT_EQ(avi.formats.size(), 3u);
  const AviCall& video = avi.formats[1];
  EXPECT_EQ(video.stream, 1);
  ASSERT_EQ(video.bytes.size(), 40u + 1024);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(video.bytes[40 + 4 * i + 2], palette[3 * i]) << i;
  ASSERT_EQ(avi.writes.size(), 2u);
  EXPECT_EQ(avi.writes[0].stream, 1);
  EXPECT_EQ(avi.writes[1].stream, 3);
  EXPECT_EQ(avi.writes[1].bytes, sound);
  // bytesWritten counts both the frame and the sound.
  EXPECT_EQ(f->bytesWritten, avi.writes[0].bytes.size() + amount);
  OGFileClose(f);

  // When no frame is ever put, the held sound is written only at close.
  avi = FakeAvi();
  f = Create("q.avi", 1, 10, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  OGFilePutSoundAmount(f, 11025, 8, 1);
  EXPECT_EQ(OGFilePutSound(f, sound.data(), amount), amount);
  OGFileClose(f);
  ASSERT_EQ(avi.writes.size(), 1u);
  EXPECT_EQ(avi.writes[0].stream, 3);
  EXPECT_EQ(avi.writes[0].bytes, sound);
}

TEST_F(OGFileTest, SoundNeverPassesWhatTheMovieExpects) {
  OGFile* f = Create("short.avi", 0, 2, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  // Two frames are 11771.76 bytes, 11768 in whole blocks. The 132304 lead would pass that, so the
  // first amount stops there and nothing is left for later calls.
  EXPECT_EQ(OGFilePutSoundAmount(f, 44100, 16, 2), 11768u);  // 2 frames, whole blocks
  std::vector<uint8_t> sound(11768);
  OGFilePutSound(f, sound.data(), 11768);
  EXPECT_EQ(OGFilePutSoundAmount(f, 44100, 16, 2), 0u);
  OGFileClose(f);
}

// 12-bit sound, a failed stream and a crashed stream are each refused with the same report, and
// none of them stops a later call from making the track.
TEST_F(OGFileTest, ASoundTrackThatCannotBeMadeIsTriedAgain) {
  OGFile* f = Create("t.avi", 0, 10, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(OGFilePutSoundAmount(f, 44100, 12, 2), 0u);
  avi.failAt = Step::kCreateStream;
  EXPECT_EQ(OGFilePutSoundAmount(f, 44100, 16, 2), 0u);
  avi.failAt = Step::kNone;
  avi.crashAt = Step::kCreateStream;
  EXPECT_EQ(OGFilePutSoundAmount(f, 44100, 16, 2), 0u);
  EXPECT_EQ(Reports(), (std::vector<Reported>(3, {"Error creating the output sound track.", 2})));
  avi.crashAt = Step::kNone;
  EXPECT_GT(OGFilePutSoundAmount(f, 44100, 16, 2), 0u);
  OGFileClose(f);
  // Other outputs take no sound.
  OGFile* s = Create("n.bmp", k8bit);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(OGFilePutSoundAmount(s, 44100, 16, 2), 0u);
  EXPECT_EQ(OGFilePutSound(s, "abcd", 4), 0u);
  OGFileClose(s);
}

// ---- Flic ----

TEST_F(OGFileTest, FlicGetsRoundedRowsAtTheHostsPitch) {
  // The Flic width is 5 rounded up to 8 while the height stays 3, and each frame's 7-pixel-pitch
  // rows are padded with zeros to that width.
  const uint32_t w = 5, h = 3, pitch = 7;
  OGFile* f = Create("anim", k8bit, 10, w, h, pitch);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(flic.name, dir.File("anim"));
  EXPECT_EQ(flic.width, 8u);
  EXPECT_EQ(flic.height, 3u);
  EXPECT_EQ(flic.period, -3336);
  for (uint32_t n = 0; n < 3; ++n)
    OGFilePut(f, MakeFrame(w, h, pitch, false, n).data(), n == 2 ? MakePalette(2).data() : nullptr);
  ASSERT_EQ(flic.frames.size(), 3u);
  for (uint32_t n = 0; n < 3; ++n) {
    const auto frame = MakeFrame(w, h, pitch, false, n);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < 8; ++x)
        EXPECT_EQ(flic.frames[n][y * 8 + x], x < w ? frame[y * pitch + x] : 0);
  }
  EXPECT_EQ(flic.palettes[0].size(), 768u);  // the first frame always has one (grey)
  EXPECT_EQ(flic.palettes[0][3 * 200], 200);
  EXPECT_TRUE(flic.palettes[1].empty());
  EXPECT_EQ(flic.palettes[2], MakePalette(2));
  // 428 is the fake's 128 plus 100 for each of three frames.
  EXPECT_EQ(f->bytesWritten, 428u);
  EXPECT_EQ(f->writeError, 0u);
  // OGFileClose passes back the answer of the Flic writer's close.
  EXPECT_EQ(OGFileClose(f), 4242u);
  EXPECT_TRUE(flic.closed);
}

TEST_F(OGFileTest, FlicWriteErrorsAreSticky) {
  // failAt 1 fails the second and later frames; all three still reach the writer, and one error
  // report is made.
  flic.failAt = 1;
  OGFile* f = Create("e.flc", k8bit, 10, 4, 2, 4);
  ASSERT_NE(f, nullptr);
  for (uint32_t n = 0; n < 3; ++n) OGFilePut(f, MakeFrame(4, 2, 4, false, n).data(), nullptr);
  EXPECT_EQ(flic.frames.size(), 3u);
  EXPECT_EQ(f->writeError, 1u);
  EXPECT_EQ(Reports(), Errors("Error writing the output file."));
  OGFileClose(f);
}

}  // namespace
