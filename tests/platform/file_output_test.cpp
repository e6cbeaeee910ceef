// Outputs put in place: the one-step replace over every kind of existing
// output, temporaries beside outputs with long names, and leftovers removed
// without following a link.
#include "platform/file_output.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& name) {
  const std::vector<uint8_t> b = vexatest::ReadFileBytes(name);
  return std::string(b.begin(), b.end());
}
void Put(const std::string& name, const std::string& text) {
  ASSERT_TRUE(vexatest::WriteFileBytes(name, text.data(), text.size()));
}
// A link, or false where links cannot be made.
bool Link(const std::string& target, const std::string& name) {
  std::error_code ec;
  fs::create_symlink(target, name, ec);
  return !ec;
}

TEST(FileOutput, ReplaceInOneStepOverEveryKindOfOutput) {
  enum Kind { kMissing, kPlain, kLinkToFile, kLinkToMissing, kReadOnly };
  struct Case {
    Kind kind;
    bool replaced;
  };
  const Case cases[] = {{kMissing, true},
                        {kPlain, true},
                        {kLinkToFile, true},
                        {kLinkToMissing, true},
                        {kReadOnly, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    vexatest::TempDir dir;
    const std::string out = dir.File("out"), temporary = dir.File("out.tmp"),
                      target = dir.File("target");
    Put(temporary, "new");
    if (c.kind == kPlain || c.kind == kReadOnly) Put(out, "old");
    if (c.kind == kLinkToFile) Put(target, "old");
    if ((c.kind == kLinkToFile || c.kind == kLinkToMissing) && !Link(target, out)) continue;
    if (c.kind == kReadOnly)
      fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
#ifndef _WIN32
    if (c.kind == kReadOnly && geteuid() == 0) continue;  // root may write any file
#endif
    EXPECT_EQ(plat::FileReplace(temporary.c_str(), out.c_str()), c.replaced);
    const bool link = c.kind == kLinkToFile || c.kind == kLinkToMissing;
    EXPECT_EQ(Text(link ? target : out), c.replaced ? "new" : "old");
    EXPECT_EQ(fs::exists(temporary), !c.replaced);
    if (link) {
      EXPECT_TRUE(fs::is_symlink(out));
    }
    if (c.kind == kReadOnly) fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);
  }
}

TEST(FileOutput, MayWriteALinkToAFileNotYetMade) {
  vexatest::TempDir dir;
  if (!Link(dir.File("target"), dir.File("link"))) GTEST_SKIP() << "no links here";
  EXPECT_TRUE(plat::FileMayWrite(dir.File("link").c_str()));
}

// A temporary's name fits where the output's does: a part of 251 bytes gets
// a temporary of at most 255. It carries the output's mode.
TEST(FileOutput, TemporaryBesideALongNameAndWithTheOutputsMode) {
  vexatest::TempDir dir;
  for (const size_t length : {1u, 242u, 243u, 251u, 255u}) {
    SCOPED_TRACE(length);
    const std::string out = dir.File(std::string(length, 'n'));
#ifdef _WIN32
    if (out.size() + 13 >= MAX_PATH) continue;  // no such name here
#endif
    Put(out, "old");
#ifndef _WIN32
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
#endif
    std::string temporary;
    plat::File* f = plat::FileCreateBeside(out.c_str(), &temporary);
    ASSERT_NE(f, nullptr);
    plat::FileClose(f);
    EXPECT_LE(fs::path(temporary).filename().string().size(), 255u);
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(out).parent_path());
    EXPECT_EQ(Text(out), "old");
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat(temporary.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif
    EXPECT_TRUE(plat::FileReplace(temporary.c_str(), out.c_str()));
    EXPECT_EQ(Text(out), "");
  }
}

// What an earlier run left under a fixed name goes, a link itself and never
// its target; where the system cannot remove a link alone, the link stays.
TEST(FileOutput, LeftoversGoWithoutFollowingALink) {
  vexatest::TempDir dir;
  const std::string name = dir.File("out.tmp"), victim = dir.File("victim");
  EXPECT_TRUE(plat::FileRemoveLeftover(name.c_str()));
  Put(name, "left");
  EXPECT_TRUE(plat::FileRemoveLeftover(name.c_str()));
  EXPECT_FALSE(fs::exists(name));
  Put(victim, "mine");
  if (!Link(victim, name)) GTEST_SKIP() << "no links here";
  EXPECT_TRUE(plat::FileIsLink(name.c_str()));
  EXPECT_FALSE(plat::FileIsLink(victim.c_str()));
#ifdef _WIN32
  EXPECT_FALSE(plat::FileRemoveLeftover(name.c_str()));
  EXPECT_TRUE(fs::is_symlink(name));
#else
  EXPECT_TRUE(plat::FileRemoveLeftover(name.c_str()));
  EXPECT_FALSE(fs::is_symlink(name));
#endif
  EXPECT_EQ(Text(victim), "mine");
}

}  // namespace
