// Lists whose lines repeat, nest or name the same files over again, beside
// the long sequences and realistic lists that must still open: both inputs
// count repeats by arithmetic, an entry the call has met is counted from
// memory (a list of lists costs an open a list), a numbered sequence of new
// files is as long as its files, the host's cancel is read while a list is
// counted, and the opens one call may make again are bounded. The bounds are
// proven by counting opens, not by time; the budgets are lowered here, so a
// list that opened its entries over and over fails at once instead of
// running for minutes.
#include "media/list/list_work.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gfile_test_support.h"
#include "media/list/list.h"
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
    recallsBefore_ = ListSetRecallBudget(kRecallBudget);
    bmp_ = dir_.File("tiny.bmp");
    ASSERT_TRUE(WriteBmp24(bmp_, 4, 4, [](uint32_t x, uint32_t y) { return x * 16 + y; }));
  }
  void TearDown() override {
    ListSetOpenBudget(before_);
    ListSetRecallBudget(recallsBefore_);
  }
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
  static constexpr uint32_t kRecallBudget = 4000;
  uint32_t before_ = 0, recallsBefore_ = 0;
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
  // Names of one file spelled apart ("./" runs): one name to the memory.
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

  // Counted with one open; reading from frame 60 opens the file again for
  // each line it passes: 40 opens again are allowed, the next is refused.
  ClearReports();
  GFile* g = GFileOpen(list.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 256, 0, 0, 0,
                       nullptr, nullptr, Record);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->totalFrames, 60u);
  EXPECT_EQ(Opens(), 1);
  ClearReports();
  GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
  EXPECT_TRUE(Reported("The list names too many files to open in one call.", 2));
  EXPECT_EQ(Opens(), static_cast<int>(kBudget) + 2);  // the first, 40 again, the refused one
  GFileClose(g);

  // The budget is per call: a window within it reads every time.
  for (int i = 0; i < 3; ++i) {
    g = GFileOpen(list.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0, 256, 0, 0, 0, nullptr,
                  nullptr, Record);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
    EXPECT_EQ(Out32(g, 1, 2) & 0xFFFFFF, 1u * 16 + 2);
    GFileClose(g);
  }
}

// Lists of lists that each name 9 lists (or 9 leaves) cycling over `lines`
// lines, `levels` lists deep: what a short memory of recent entries never
// recalls. Returns the top list.
std::string CyclingLists(const vexatest::TempDir& dir, const std::string& tag,
                         const std::vector<std::string>& leaves, int levels, int lines) {
  std::vector<std::string> below = leaves;
  for (int level = 1; level <= levels; ++level) {
    std::vector<std::string> lists;
    const int count = level == levels ? 1 : 9;
    for (int k = 0; k < count; ++k) {
      std::string text;
      for (int i = 0; i < lines; ++i) text += below[(i + k) % below.size()] + "\n";
      lists.push_back(dir.File(tag + std::to_string(level) + "_" + std::to_string(k) + ".lst"));
      EXPECT_TRUE(vexatest::WriteFileBytes(lists.back(), text.data(), text.size()));
    }
    below = lists;
  }
  return below[0];
}

// 108,000 numbered 4x4 BMPs, made once for the test program: pixel (0, 3)
// of file n holds n. Natively they are f000001.bmp ... of one folder. Under
// wine a folder of 100,000 files makes every new name cost a scan of the
// folder (its names are compared without case), so there the digits of the
// one '?' run go to folders of 1,000 files: d000/f001.bmp ... d108/f000.bmp.
class Sequence {
 public:
  static const Sequence& Get() {
    static Sequence s;
    return s;
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  static constexpr uint32_t kFiles = 108000;
#ifdef _WIN32
  static constexpr const char* kPattern = "d???\\f???.bmp";
#else
  static constexpr const char* kPattern = "f??????.bmp";
#endif

 private:
  Sequence() {
    const std::string model = dir_.File("model.bmp");
    WriteBmp24(model, 4, 4, [](uint32_t x, uint32_t y) { return 0x010203u * (x + 4 * y); });
    std::vector<uint8_t> bmp = vexatest::ReadFileBytes(model);
    for (uint32_t n = 1; n <= kFiles; ++n) {
      bmp[54] = static_cast<uint8_t>(n);  // the bottom row's first pixel: (0, 3)
      bmp[55] = static_cast<uint8_t>(n >> 8);
      bmp[56] = static_cast<uint8_t>(n >> 16);
      char name[1024];
      if (!GFileListName(name, dir_.File(kPattern).c_str(), n)) break;
      if (n % 1000 == 0 || n == 1)
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
      if (!vexatest::WriteFileBytes(name, bmp.data(), bmp.size())) break;
    }
  }
#ifdef _WIN32
  vexatest::TempDir dir_{"Z:\\dev\\shm"};  // the machine's memory-backed folder under wine
#else
  vexatest::TempDir dir_{"/dev/shm"};
#endif
};

TEST_F(ListWorkTest, LongSequencesOpenWhereListsOfListsCostAnOpenAList) {
  const Sequence& seq = Sequence::Get();
  const std::string pattern = seq.File(Sequence::kPattern);
  std::vector<std::string> bmps, tifs;
  QELImage picture{};
  ASSERT_EQ(allocimage(&picture, 4, 4, 24), 0);
  for (int k = 0; k < 9; ++k) {
    bmps.push_back(dir_.File("b" + std::to_string(k) + ".bmp"));
    ASSERT_TRUE(WriteBmp24(bmps.back(), 4, 4, [](uint32_t x, uint32_t) { return x * 64; }));
    tifs.push_back(dir_.File("t" + std::to_string(k) + ".tif"));
    picture.pixels[0] = static_cast<uint8_t>(k);
    ASSERT_EQ(savetif(tifs.back().c_str(), &picture, 1), 0);
  }
  freeimage(&picture);
  // A realistic edit: an intro, a reel of two parts (one a clip of the
  // sequence), the intro again and a window of the reel.
  const std::string intro = List("intro.lst", pattern + "*1-30\n");
  const std::string part = List("part.lst", pattern + "*101-400\n" + intro + "\n");
  const std::string reel = List("reel.lst", part + "\n" + pattern + "*501-1500\n");
  const std::string edit = intro + "\n" + reel + "\n" + intro + "\n" + reel + " /S10 /E1009\n";
  struct Case {
    const char* what;
    std::string name;  // a list file, or a text for a list file when it ends in a new line
    uint32_t frames;   // 0: refused
    uint64_t opens;    // entries opened
    const char* refusal;
  } cases[] = {
      // 100,001 of the files, then all 108,000 (a sequence without a last
      // number ends at its first missing file): each file opened once.
      {"100,001 numbered files, then 108,000", pattern + "*1-100001\n" + pattern + "\n",
       100001 + Sequence::kFiles, Sequence::kFiles, nullptr},
      {"an edit of lists three deep", edit, 30 + 1330 + 30 + 1000, 30 + 300 + 1000 + 3, nullptr},
      {"9 lists of 9 lists of BMP files, 40 lines each", "", 40 * 40 * 40, 9 + 9 + 9, nullptr},
      {"9 lists of 9 lists of TIFF files, 40 lines each", "", 40 * 40 * 40, 9 + 9 + 9, nullptr},
      {"lists of lists 8 deep", "", 0xFFFFFFFFu, 9 * 8, nullptr},
      {"5,000 lines naming one file", "", 0, 1,
       "The list names too many files to open in one call."},
  };
  cases[2].name = CyclingLists(dir_, "cb", bmps, 3, 40);
  cases[3].name = CyclingLists(dir_, "ct", tifs, 3, 40);
  cases[4].name = CyclingLists(dir_, "c8", bmps, 8, 40);
  // 5,000 lines of one file (spelled with "./"): counted from memory until
  // the budget of such counts is spent, then refused.
  {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += dir_.File("./././b1.bmp") + "\n";
    cases[5].name = text;
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReports();
    if (!c.name.empty() && c.name.back() == '\n') c.name = List("case.lst", c.name);
    // The long sequence is counted from memory the second time.
    ListSetRecallBudget(c.frames > Sequence::kFiles ? kListRecallBudget : kRecallBudget);
    const uint64_t before = ListEntryOpens();
    GFile* g = Open(c.name);
    EXPECT_EQ(ListEntryOpens() - before, c.opens);
    if (c.frames == 0) {
      EXPECT_EQ(g, nullptr);
      if (c.refusal) {
        EXPECT_TRUE(Reported(c.refusal, 2));
      }
      continue;
    }
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->totalFrames, c.frames);
    EXPECT_EQ(g->sourceWidth, 4u);
    GFileClose(g);
  }
}

TEST_F(ListWorkTest, SoundListsCountRepeatsAndBoundMissingSequences) {
  const std::vector<uint8_t> pcm = soundtest::Samples16(soundtest::Signal(800));
  const std::string wav = dir_.File("tone.wav");
  ASSERT_TRUE(soundtest::WriteBytes(wav, soundtest::PcmWave(8000, 16, 1, pcm)));
  const std::string inner = List("inner.lst", wav + " /L2147483647\n");
  const std::string held = List("held.lst", inner + " /L2147483647\n");
  struct Case {
    const char* what;
    std::string text;
    uint64_t total;  // 0: the open fails
  } cases[] = {
      {"one entry a million times", wav + " /L1000000\n", 1000000ull * pcm.size()},
      // 2^31 - 1 repeats of 2^31 - 1 repeats: the sum is held at 2^62 bytes,
      // and the list above converts that total without overflow in between.
      {"a list of repeats of repeats past 2^62 bytes", held + "\n", 1ull << 62},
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
