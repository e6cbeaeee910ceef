// List files, numbered sequences, and the appended-video marker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/exe_offset/exe_offset.h"
#include "media/list/list.h"
#include "pe_writer.h"
#include "temp_dir.h"

using namespace vexa::media;

namespace {

// Walk owns all the state GFileListNext keeps between calls: the pattern buffer, the sequence
// counters, the repeat counters and the current repeat entry. Its walk member holds pointers into
// these same fields, so a Walk must stay where it was built: a copy would point back into the
// original.
struct Walk {
  char pattern[1024] = {};
  uint32_t next = 0, end = 0, reverse = 0, openEnded = 0;
  int32_t repeat = 0, repeatStart = 0, repeatEnd = 0;
  char repeatEntry[1024] = {};
  GFileListWalk walk{};
  // The braced list fills GFileListWalk in member order. The tests pass a null list when the name
  // is itself a pattern rather than an opened list file.
  Walk(QELFile* list, const char* name) {
    walk = {list,       name,    pattern,     &next,        &end,      &reverse,
            &openEnded, &repeat, repeatEntry, &repeatStart, &repeatEnd};
  }
  struct Entry {
    std::string name;
    int32_t first, last;
  };
  // Each call's name, first and last are recorded as they come. An empty name marks the end of the
  // walk, and the call after it starts the walk over.
  std::vector<Entry> Take(int n) {
    std::vector<Entry> out;
    for (int i = 0; i < n; ++i) {
      char name[1024];
      int32_t f, l;
      uint32_t ok = GFileListNext(walk, name, &f, &l);
      // The return value and the name must agree: nonzero exactly when a non-empty name was
      // produced.
      EXPECT_EQ(ok != 0, name[0] != 0);
      out.push_back({name, f, l});
    }
    return out;
  }
};

std::vector<std::string> Names(const std::vector<Walk::Entry>& e) {
  std::vector<std::string> out;
  for (auto& x : e) out.push_back(x.name);
  return out;
}

}  // namespace

TEST(GFileListName, DigitsFillTheMarksFromTheRight) {
  struct Case {
    const char* pattern;
    uint32_t number;
    const char* expected;
  } cases[] = {
      {"frame????.bmp", 1, "frame0001.bmp"},
      {"f?.tga", 9, "f9.tga"},
      {"f?.tga", 10, "f10.tga"},
      {"f?.tga", 11, "f11.tga"},
      {"a??b??", 1234, "a12b34"},
      {"x??", 123456, "x123456"},
      {"??", 0, "00"},
  };
  for (auto& c : cases) {
    char out[1024];
    ASSERT_EQ(GFileListName(out, c.pattern, c.number), 1u) << c.pattern;
    EXPECT_STREQ(out, c.expected) << c.pattern << " " << c.number;
  }
  // Extra digits that would pass the name limit are refused.
  std::string longName(1020, 'a');
  // The pattern is 1021 characters. With 12345, four extra digits make 1025, which passes the 1023
  // characters a 1024 buffer can hold, so the call fails and leaves out empty. With 123 the result
  // is exactly 1023 characters.
  longName += "?";
  char out[1024];
  EXPECT_EQ(GFileListName(out, longName.c_str(), 12345), 0u);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GFileListName(out, longName.c_str(), 123), 1u);
  EXPECT_EQ(std::strlen(out), 1023u);
}

TEST(GFileListNext, NamedPatternsRunOnceThenEndThenStartOver) {
  // The "*first-last" suffix gives the range. A range given high to low counts down, and entries
  // from a sequence report 0 for first and last.
  Walk up(nullptr, "frame????.bmp*1-3");
  EXPECT_EQ(Names(up.Take(5)), (std::vector<std::string>{"frame0001.bmp", "frame0002.bmp",
                                                         "frame0003.bmp", "", "frame0001.bmp"}));
  Walk wide(nullptr, "f?.tga*9-11");
  EXPECT_EQ(Names(wide.Take(4)), (std::vector<std::string>{"f9.tga", "f10.tga", "f11.tga", ""}));
  Walk down(nullptr, "a?.bmp*5-3");
  auto d = down.Take(4);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"a5.bmp", "a4.bmp", "a3.bmp", ""}));
  EXPECT_EQ(d[0].first, 0);
  EXPECT_EQ(d[0].last, 0);
  // A plain name is no sequence.
  Walk plain(nullptr, "clip.avi");
  EXPECT_EQ(Names(plain.Take(2)), (std::vector<std::string>{"", ""}));
}

TEST(GFileListNext, OpenEndedSequenceStopsAtTheFirstMissingFile) {
  vexatest::TempDir dir;
  for (const char* n : {"s01.raw", "s02.raw", "s04.raw"})
    ASSERT_TRUE(vexatest::WriteFileBytes(dir.File(n), "x", 1));
  std::string pattern = dir.File("s??.raw");
  // With no range the walk counts up from 1 and stops at s03, the first missing number, even
  // though s04 exists. After the end it starts again at s01.
  Walk w(nullptr, pattern.c_str());
  auto got = Names(w.Take(4));
  EXPECT_EQ(got, (std::vector<std::string>{dir.File("s01.raw"), dir.File("s02.raw"), "",
                                           dir.File("s01.raw")}));
  std::string missing = dir.File("t??.raw");
  Walk none(nullptr, missing.c_str());
  EXPECT_EQ(Names(none.Take(2)), (std::vector<std::string>{"", ""}));
}

TEST(GFileListNext, ListFileLinesSwitchesRepeatsAndRewind) {
  vexatest::TempDir dir;
  const char text[] =
      "# a comment\n"
      "\n"
      "   first.bmp   /S3 /E9\n"
      "second.avi /L3 /S2\n"
      "   \r\n"
      "seq??.tga*4-6 /S2\n"
      "down?.tga*5-3\n"
      "last.vxa";
  std::string name = dir.File("x.lst");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, text, sizeof text - 1));
  QELFile* f = QELFileOpen(4096, name.c_str(), QELFileModeRead);
  ASSERT_NE(f, nullptr);
  // Comment lines and blank lines are skipped, including one holding only spaces and a CR, and
  // leading spaces are trimmed. /S and /E give first and last, and /L3 yields the entry three
  // times. On a sequence line /S2 starts at the range's second number, so 4-6 gives 5 and 6. The
  // last line is read even without a newline. A plain name with no /S reports first as 1.
  Walk w(f, name.c_str());
  auto e = w.Take(13);
  std::vector<std::string> expected = {
      "first.bmp", "second.avi", "second.avi", "second.avi", "seq05.tga", "seq06.tga", "down5.tga",
      "down4.tga", "down3.tga",  "last.vxa",   "",           "first.bmp", "second.avi"};
  EXPECT_EQ(Names(e), expected);
  EXPECT_EQ(e[0].first, 3);
  EXPECT_EQ(e[0].last, 9);
  EXPECT_EQ(e[2].first, 2);
  EXPECT_EQ(e[2].last, kGFileListLastDefault);
  EXPECT_EQ(e[4].first, 0);
  EXPECT_EQ(e[9].first, 1);
  QELFileClose(f);
}

TEST(GFileListHelpers, ExistsAndRateFromPeriod) {
  vexatest::TempDir dir;
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("here.bin"), "x", 1));
  // A directory counts as not existing.
  EXPECT_EQ(GFileExists(dir.File("here.bin").c_str()), 1u);
  EXPECT_EQ(GFileExists(dir.File("gone.bin").c_str()), 0u);
  EXPECT_EQ(GFileExists(dir.path().c_str()), 0u);
  uint32_t n = 0, d = 0;
  // A negative period yields 100000 over its magnitude, a positive one 1000 over it, and 0 is
  // refused.
  EXPECT_EQ(GFileRateFromPeriod(-4000, &n, &d), 1u);
  EXPECT_EQ(n, 100000u);
  EXPECT_EQ(d, 4000u);
  EXPECT_EQ(GFileRateFromPeriod(40, &n, &d), 1u);
  EXPECT_EQ(n, 1000u);
  EXPECT_EQ(d, 40u);
  EXPECT_EQ(GFileRateFromPeriod(0, &n, &d), 0u);
}

TEST(ExeOffsetString, MarkerInBlockTwoElseBlockOne) {
  vexatest::TempDir dir;
  struct Case {
    const char* label;
    std::map<uint32_t, std::string> strings;
    bool pe32Plus;
    bool found;
    uint32_t offset;
  } cases[] = {
      {"block 2", {{16, "/L :123456~~~~"}, {3, ":99"}}, false, true, 123456},
      {"block 1 when 2 is missing", {{3, "x:4096"}}, false, true, 4096},
      {"64-bit headers", {{17, ":77"}}, true, true, 77},
      {"block 2 without marker hides block 1", {{16, "no marker"}, {3, ":5"}}, false, false, 0},
      {"colon without digits", {{16, "a: b:x"}}, false, false, 0},
      {"beyond 32 bits", {{16, ":4294967296"}}, false, false, 0},
  };
  for (auto& c : cases) {
    vexatest::PeStrings spec;
    spec.strings = c.strings;
    spec.pe32Plus = c.pe32Plus;
    std::vector<uint8_t> bytes = vexatest::BuildPe(spec, std::vector<uint8_t>(100, 7));
    std::string name = dir.File("app.exe");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    uint32_t offset = 0;
    EXPECT_EQ(ExeOffsetString(name.c_str(), &offset), c.found ? 1u : 0u) << c.label;
    if (c.found) {
      EXPECT_EQ(offset, c.offset) << c.label;
    }
  }
  const char notPe[] = "MZ not a program";
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("bad.exe"), notPe, sizeof notPe));
  uint32_t offset;
  EXPECT_EQ(ExeOffsetString(dir.File("bad.exe").c_str(), &offset), 0u);
  EXPECT_EQ(ExeOffsetString(dir.File("none.exe").c_str(), &offset), 0u);
}

TEST(ExeOffsetString, PortableReaderFindsTheBlockOnEveryBuild) {
  vexatest::PeStrings spec;
  spec.strings = {{20, "go :31337"}};
  std::vector<uint8_t> bytes = vexatest::BuildPe(spec);
  auto read = [](void* c, uint64_t offset, void* buffer, uint32_t length) {
    auto* b = static_cast<std::vector<uint8_t>*>(c);
    // Comparing length against size minus offset, after checking offset first, keeps the bounds
    // test from overflowing.
    if (offset > b->size() || length > b->size() - offset) return false;
    std::memcpy(buffer, b->data() + offset, length);
    return true;
  };
  std::vector<uint8_t> block;
  ASSERT_TRUE(ExeFindStringBlock(read, &bytes, 2, &block));
  // Only id 20 is set in this file, so there is no block 1 to find.
  EXPECT_FALSE(ExeFindStringBlock(read, &bytes, 1, &block));
  ASSERT_TRUE(ExeFindStringBlock(read, &bytes, 2, &block));
  uint32_t offset = 0;
  ASSERT_TRUE(ExeOffsetInBlock(block.data(), block.size(), &offset));
  EXPECT_EQ(offset, 31337u);
  // Every cut of the file is refused without reading past it.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    // The results are ignored. Each prefix, stepped by 7 bytes, only has to be handled through the
    // bounded read callback.
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
    ExeFindStringBlock(read, &part, 2, &block);
  }
}
