// Lists whose lines repeat, nest or name the same files over again: both
// inputs count repeats by arithmetic, a line named again is counted from the
// entry already opened, the host's cancel is read while a list is counted,
// and the opens one call may make are bounded. The open budget of the list
// walk is lowered here, so any list that opened its repeats one by one fails
// these tests at once instead of running for minutes.
#include "media/list/list_work.h"

#include <gtest/gtest.h>

#include <string>

#include "gfile_test_support.h"
#include "media/sfile/sfile.h"
#include "qelutil.h"
#include "sound_files.h"
#include "temp_dir.h"

using namespace vexa::media;
using namespace gfiletest;

namespace {

class ListWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearReports();
    before_ = ListSetOpenBudget(kBudget);
    bmp_ = dir_.File("tiny.bmp");
    ASSERT_TRUE(WriteBmp24(bmp_, 4, 4, [](uint32_t x, uint32_t y) { return x * 16 + y; }));
  }
  void TearDown() override { ListSetOpenBudget(before_); }
  std::string List(const std::string& file, const std::string& text) {
    const std::string name = dir_.File(file);
    EXPECT_TRUE(vexatest::WriteFileBytes(name, text.data(), text.size()));
    return name;
  }
  static int Opens() {
    int n = 0;
    for (const gfiletest::Report& r : Reports())
      n += r.kind == 0 && r.text.rfind("Opening ", 0) == 0;
    return n;
  }
  static constexpr uint32_t kBudget = 40;
  uint32_t before_ = 0;
  vexatest::TempDir dir_;
  std::string bmp_;
};

TEST_F(ListWorkTest, GraphicsListsCountRepeatsAndKnownLinesWithoutOpening) {
  // Three numbered frames for the sequence lines.
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(WriteBmp24(dir_.File("f" + std::to_string(i) + ".bmp"), 4, 4,
                           [](uint32_t, uint32_t) { return 0x102030u; }));
  std::string lines200;
  for (int i = 0; i < 200; ++i) lines200 += bmp_ + "\n";
  const std::string inner = List("inner.lst", lines200);
  std::string outer200;
  for (int i = 0; i < 200; ++i) outer200 += inner + "\n";
  struct Case {
    const char* what;
    std::string text;
    uint32_t frames;  // before the frame window
    int opens;        // entries opened to count the list
  } cases[] = {
      {"one entry repeated 2^31 - 1 times", bmp_ + " /L2147483647\n", 2147483647u, 1},
      {"repeats past the 32-bit count", bmp_ + " /L2147483647\n" + bmp_ + " /L2147483647\n" + bmp_,
       0xFFFFFFFFu, 1},
      {"a sequence repeated", dir_.File("f?.bmp*1-3") + " /L1000\n", 3000u, 3},
      {"a repeat between plain lines", bmp_ + "\n" + dir_.File("f?.bmp*2-3") + " /L5\n" + bmp_, 12u,
       3},
      {"the same line 200 times", lines200, 200u, 1},
      {"a list of lists, 200 x 200 lines", outer200, 40000u, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReports();
    GFile* g = Open(List("case.lst", c.text));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->totalFrames, c.frames);
    EXPECT_EQ(g->sourceWidth, 4u);
    EXPECT_EQ(Opens(), c.opens);
    GFileClose(g);
  }
}

TEST_F(ListWorkTest, GraphicsListSkipsWholeRepeatsToItsFirstFrame) {
  // A window that starts a million frames in skips whole passes at once.
  const std::string list = List("long.lst", bmp_ + " /L2147483647\n");
  GFile* g = GFileOpen(list.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000000, 0, 0, 0, 256, 0, 0,
                       0, nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->totalFrames, 2147483647u);
  EXPECT_EQ(g->frames, 16777215u - 999999u);  // the window's default last frame
  EXPECT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
  EXPECT_EQ(Out32(g, 1, 2) & 0xFFFFFF, 1u * 16 + 2);
  GFileClose(g);
}

TEST_F(ListWorkTest, GraphicsListsStopWhereTheHostCancelsOrTheBudgetEnds) {
  // Names of one file spelled apart ("./" runs), so none is known already.
  std::string spelled;
  for (int i = 0; i < 60; ++i) {
    std::string prefix;
    for (int k = 0; k <= i; ++k) prefix += "./";
    spelled += dir_.File(prefix + "tiny.bmp") + "\n";
  }
  const std::string list = List("spelled.lst", spelled);
  // The first "Opening" report is answered with cancel: nothing more opens.
  ClearReports(1);
  EXPECT_EQ(Open(list), nullptr);
  EXPECT_EQ(Opens(), 1);
  EXPECT_FALSE(Reported("Error opening: " + list, 2));  // a cancel is no error

  // 60 distinct entries against a budget of 40 opens: refused with a reason.
  ClearReports();
  EXPECT_EQ(Open(list), nullptr);
  EXPECT_TRUE(Reported("The list names too many files to open in one call.", 2));
  EXPECT_EQ(Opens(), static_cast<int>(kBudget) + 1);  // the refused one is announced too

  // The budget is per call: a list within it opens every time.
  const std::string small = List("small.lst", spelled.substr(0, spelled.find('\n', 0) + 1));
  for (int i = 0; i < 3; ++i) {
    GFile* g = Open(small);
    ASSERT_NE(g, nullptr);
    GFileClose(g);
  }
}

TEST_F(ListWorkTest, SoundListsCountRepeatsAndBoundMissingSequences) {
  const std::vector<uint8_t> pcm = soundtest::Samples16(soundtest::Signal(800));
  const std::string wav = dir_.File("tone.wav");
  ASSERT_TRUE(soundtest::WriteBytes(wav, soundtest::PcmWave(8000, 16, 1, pcm)));
  struct Case {
    const char* what;
    std::string text;
    uint64_t total;  // 0: the open fails
  } cases[] = {
      {"one entry a million times", wav + " /L1000000\n", 1000000ull * pcm.size()},
      {"repeats between plain lines", wav + "\n" + wav + " /L3\n" + wav + "\n", 5ull * pcm.size()},
      // Entries that do not open count nothing, but are tried: a range of
      // four billion missing names ends at the budget, not after hours.
      {"a sequence of missing names", dir_.File("none?.wav*1-4000000000") + "\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReports();
    const std::string list = List("sound.lst", c.text);
    SFile* s = SFileOpen(list.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, Record);
    if (c.total == 0) {
      EXPECT_EQ(s, nullptr);
      EXPECT_TRUE(Reported("The list names too many files to open in one call.", 2));
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->total, c.total);
    // The first bytes are the tone's, and the reads go on across entries.
    std::vector<uint8_t> got(pcm.size() * 3);
    uint32_t n = 0;
    while (n < got.size()) {
      const uint32_t r = SFileGet(s, got.data() + n, static_cast<uint32_t>(got.size() - n));
      if (r == 0) break;
      n += r;
    }
    ASSERT_EQ(n, got.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), got.begin() + pcm.size() * 2));
    SFileClose(s);
  }
}

}  // namespace
