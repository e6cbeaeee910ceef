// Path and file-name functions against the real file system: full paths,
// directory tests that restore the current directory, path pieces, file
// sizes, the overwrite question and the same-file check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/ui.h"
#include "qelutil.h"
#include "temp_dir.h"

namespace {

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// A path buffer with the room the functions need.
struct PathBuf {
  explicit PathBuf(const std::string& s) {
    std::memset(text, 0, sizeof text);
    std::strncpy(text, s.c_str(), 763);
  }
  char text[800];
};

std::string Current() {
  char cwd[1024];
  EXPECT_TRUE(plat::PathCurrent(cwd, sizeof cwd));
  return cwd;
}

std::string Native(std::string s) {
  for (auto& c : s)
    if (c == '/' || c == '\\') c = kSep;
  return s;
}

TEST(Paths, ExpandAndDirectories) {
  vexatest::TempDir dir;
  std::string base = Native(dir.path());
  PathBuf full(base);
  ExpandFileName(full.text);
  base = full.text;  // the system's own spelling of the folder
  std::string before = Current();

  PathBuf rel(base + kSep + "sub" + kSep + ".." + kSep + "f.txt");
  ExpandFileName(rel.text);
  EXPECT_EQ(std::string(rel.text), base + kSep + "f.txt");

  PathBuf d(" " + base + kSep + " ");
  EXPECT_EQ(IsDirectory(d.text, 0), 1u);
  EXPECT_EQ(std::string(d.text), base);  // normalised: no trailing separator
  EXPECT_EQ(Current(), before);
  PathBuf missing(base + kSep + "nothing");
  EXPECT_EQ(IsDirectory(missing.text, 0), 0u);
  EXPECT_EQ(Current(), before);
  PathBuf stay(base);
  EXPECT_EQ(IsDirectory(stay.text, 1), 1u);
  EXPECT_EQ(Current(), base);  // stays there
  ASSERT_TRUE(plat::PathSetCurrent(before.c_str()));

#ifdef _WIN32
  PathBuf root("C:");
  char rootDir[1024];
  ASSERT_TRUE(plat::PathDriveCurrent('C', rootDir, sizeof rootDir));
  EXPECT_EQ(IsDirectory(root.text, 0), 1u);
  EXPECT_STREQ(root.text, rootDir);  // drive C's own current directory
  EXPECT_EQ(Current(), before);
  PathBuf drive("c:\\x\\y");
  EXPECT_EQ(GetDrive(drive.text), static_cast<uint32_t>('C'));
#else
  PathBuf root("/");
  EXPECT_EQ(IsDirectory(root.text, 0), 1u);
  EXPECT_STREQ(root.text, "/");
#endif
}

TEST(Paths, FilePieces) {
  vexatest::TempDir dir;
  PathBuf fullBase(Native(dir.path()));
  ExpandFileName(fullBase.text);
  std::string base = fullBase.text;
  std::string file = base + kSep + "clip.take1.vxa";
  struct Case {
    uint32_t drive, dir, name, ext;
    std::string expected;
  } cases[] = {
      {1, 1, 1, 1, file},   {0, 0, 1, 1, "clip.take1.vxa"}, {0, 0, 1, 0, "clip.take1"},
      {0, 0, 0, 1, ".vxa"}, {1, 1, 0, 0, base + kSep},
  };
  for (const auto& c : cases) {
    PathBuf p(file);
    GetFilePieces(p.text, c.drive, c.dir, c.name, c.ext);
    EXPECT_EQ(std::string(p.text), c.expected);
  }
  PathBuf folder(base);
  GetFilePieces(folder.text, 1, 1, 1, 1);  // a directory never gets name or extension
  EXPECT_EQ(std::string(folder.text), base + kSep);
  std::string huge(2000, 'a');  // longer than any path: refused, never overrun
  std::vector<char> exact(huge.begin(), huge.end());
  exact.push_back(0);
  EXPECT_EQ(IsDirectory(exact.data(), 0), 0u);
  GetFilePieces(exact.data(), 1, 1, 1, 1);
  EXPECT_EQ(std::string(exact.data()), huge);
  PathBuf empty("   ");
  GetFilePieces(empty.text, 1, 1, 1, 1);
  EXPECT_STREQ(empty.text, "");
}

// A directory whose full path has 763 characters, in a buffer of exactly the
// documented 764 + 3 bytes: its pieces come out whole and nothing is written
// past the buffer (the separator and "*.*" of the split never go into it).
TEST(Paths, FilePiecesOfTheLongestDirectory) {
  vexatest::TempDir dir;
  PathBuf fullBase(Native(dir.path()));
  ExpandFileName(fullBase.text);
  std::string path = fullBase.text;
  ASSERT_LT(path.size() + 2, 763u);
  size_t rest = 763 - path.size(), count = (rest + 200) / 201;  // pieces of 1 + up to 200
  for (size_t i = 0; i < count; ++i) {
    size_t piece = (rest - count) / count + (i == 0 ? (rest - count) % count : 0);
    path += kSep + std::string(piece, 'd');
    std::error_code error;
    std::filesystem::create_directory(path, error);
    if (error) GTEST_SKIP() << "this file system refuses long paths";
  }
  ASSERT_EQ(path.size(), 763u);
  PathBuf probe(path);
  if (!IsDirectory(probe.text, 0)) GTEST_SKIP() << "this system cannot enter so long a directory";
  struct Case {
    uint32_t drive, dir, name, ext;
    std::string expected;
  } cases[] = {{1, 1, 1, 1, path + kSep}, {0, 0, 1, 1, ""}};
  for (const auto& c : cases) {
    std::vector<char> exact(764 + 3, 0);
    std::memcpy(exact.data(), path.c_str(), path.size() + 1);
    GetFilePieces(exact.data(), c.drive, c.dir, c.name, c.ext);
    EXPECT_EQ(std::string(exact.data()), c.expected);
  }
}

TEST(Paths, SizeAndMissingFiles) {
  vexatest::TempDir dir;
  std::string name = dir.File("data.bin");
  std::string missing = dir.File("missing.bin");
  std::string bytes(12345, 'x');
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  EXPECT_EQ(qelfilesize(name.c_str()), 12345u);
  EXPECT_EQ(qelfilesize(missing.c_str()), 0u);
  // No question for a file that is not there, and different names pass.
  EXPECT_EQ(overwrite(missing.c_str(), 0), 1u);
  EXPECT_EQ(overwrite(missing.c_str(), 1), 1u);
  EXPECT_EQ(CheckForDup(name.c_str(), missing.c_str()), 1u);
  std::string huge(5000, 'a');  // longer than any path: compared cut, never overrun
  EXPECT_EQ(CheckForDup(huge.c_str(), name.c_str()), 1u);
  EXPECT_EQ(CopyData(nullptr, 0, 0x1234, 0, nullptr), 0);
}

#ifndef _WIN32
// Without windows the questions reach the platform's plain boxes; on Windows
// the status window tests ask them through the real windows.
struct Boxes {
  static inline std::string seen;
  static inline bool answer = false;
  static bool Watch(const char* text, const char* title, bool question) {
    seen = std::string(question ? "?" : "!") + title + "|" + text;
    return answer;
  }
};

TEST(Paths, OverwriteAndDuplicateQuestions) {
  vexatest::TempDir dir;
  std::string name = dir.File("data.bin");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, "x", 1));
  plat::UiSetBoxWatcher(Boxes::Watch);
  Boxes::answer = false;
  EXPECT_EQ(overwrite(name.c_str(), 0), 0u);
  EXPECT_EQ(Boxes::seen, "?|File " + name + " exists, overwrite?");
  Boxes::answer = true;
  EXPECT_EQ(overwrite(name.c_str(), 1), 1u);
  EXPECT_EQ(Boxes::seen, "?|File " + name + " exists, overwrite?");
  Boxes::seen.clear();
  std::string same = dir.path() + kSep + "." + kSep + "data.bin";
  EXPECT_EQ(CheckForDup(name.c_str(), same.c_str()), 0u);
  EXPECT_EQ(Boxes::seen, "!|Output filename must be different than the input filename.");
  plat::UiSetBoxWatcher(nullptr);
}
#endif

}  // namespace
