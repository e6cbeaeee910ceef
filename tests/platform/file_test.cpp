/*
 * Tests the plat file layer against files in a per-test TempDir. Each test opens a file through
 * FileOpen or FileAdopt, does its reads, writes, seeks or renames, and closes every handle it
 * opened before the TempDir goes out of scope. Sizes and positions are int64_t, and transfer
 * counts come back through a uint32_t out-parameter.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "temp_dir.h"

namespace {

using plat::FileMode;
using plat::FileShare;

TEST(File, WriteSeekReadAndShortReadAtEnd) {
  vexatest::TempDir dir;
  std::string name = dir.File("a.bin");
  // Read and write on one handle with kCreateAlways, so the same handle writes the ten bytes and
  // then reads them back.
  plat::File* f = plat::FileOpen(name.c_str(), plat::kFileRead | plat::kFileWrite, FileShare::kRead,
                                 FileMode::kCreateAlways);
  ASSERT_NE(f, nullptr);
  const char text[] = "0123456789";
  uint32_t n = 0;
  EXPECT_TRUE(plat::FileWrite(f, text, 10, &n));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(plat::FileSize(f), 10);
  // After the write the position is 10. Seeking to 6 leaves 4 bytes, so a 16-byte read returns
  // true with n = 4. A further read at the end also returns true, with n = 0 rather than failing.
  ASSERT_TRUE(plat::FileSeek(f, 6));
  char buf[16] = {};
  EXPECT_TRUE(plat::FileRead(f, buf, 16, &n));
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::memcmp(buf, "6789", 4), 0);
  EXPECT_TRUE(plat::FileRead(f, buf, 16, &n));
  EXPECT_EQ(n, 0u);
  plat::FileClose(f);
  // kOpenExisting on a name that does not exist yields nullptr.
  EXPECT_EQ(plat::FileOpen(dir.File("missing").c_str(), plat::kFileRead, FileShare::kRead,
                           FileMode::kOpenExisting),
            nullptr);
}

TEST(File, PositionsBeyondFourGigabytes) {
  vexatest::TempDir dir;
  std::string name = dir.File("big.bin");
  plat::File* f =
      plat::FileOpen(name.c_str(), plat::kFileWrite, FileShare::kNone, FileMode::kCreateAlways);
  ASSERT_NE(f, nullptr);
  // far = 5 * 2^30 + 3 = 5368709123, past 2^32 = 4294967296, so a position kept in 32 bits would
  // wrap. One byte written there makes the size far + 1.
  const int64_t far = (int64_t{5} << 30) + 3;
  ASSERT_TRUE(plat::FileSeek(f, far));
  EXPECT_EQ(plat::FileTell(f), far);
  uint32_t n;
  EXPECT_TRUE(plat::FileWrite(f, "x", 1, &n));
  EXPECT_EQ(plat::FileSize(f), far + 1);
  plat::FileClose(f);
  EXPECT_TRUE(plat::FileDelete(name.c_str()));
}

TEST(File, AdoptedHandleKeepsItsPositionAndStaysOpen) {
  vexatest::TempDir dir;
  std::string name = dir.File("h.bin");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, "abcdefgh", 8));
  plat::File* owner =
      plat::FileOpen(name.c_str(), plat::kFileRead, FileShare::kRead, FileMode::kOpenExisting);
  ASSERT_NE(owner, nullptr);
  ASSERT_TRUE(plat::FileSeek(owner, 5));
  // The adopted handle shares the owner's native handle and its position 5. After the adopted one
  // is closed, the owner still reads 'f', the byte at index 5 of "abcdefgh".
  plat::File* adopted = plat::FileAdopt(plat::FileNative(owner), false);
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(plat::FileTell(adopted), 5);
  plat::FileClose(adopted);
  char c = 0;
  uint32_t n = 0;
  EXPECT_TRUE(plat::FileRead(owner, &c, 1, &n));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(c, 'f');
  plat::FileClose(owner);
}

TEST(File, RenameRespectsReplaceAndDeleteRemoves) {
  vexatest::TempDir dir;
  std::string a = dir.File("a"), b = dir.File("b");
  ASSERT_TRUE(vexatest::WriteFileBytes(a, "1", 1));
  ASSERT_TRUE(vexatest::WriteFileBytes(b, "2", 1));
  // With replace false the rename onto the existing b fails and leaves both files; with true it
  // succeeds and a replaces b.
  EXPECT_FALSE(plat::FileRename(a.c_str(), b.c_str(), false));
  EXPECT_TRUE(plat::FileRename(a.c_str(), b.c_str(), true));
  EXPECT_FALSE(plat::FileExists(a.c_str()));
  EXPECT_TRUE(plat::FileExists(b.c_str()));
  EXPECT_TRUE(plat::FileDelete(b.c_str()));
  EXPECT_FALSE(plat::FileExists(b.c_str()));
}

}  // namespace
