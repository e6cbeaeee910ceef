// The Linux profile: an ini file read like win.ini.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "temp_dir.h"

namespace {

TEST(Profile, IniFileLikeWinIni) {
  vexatest::TempDir dir;
  const std::string ini = dir.File("win.ini");
  const char text[] =
      "; comment\n"
      "Stray=5\n"
      "[QEL Video Tools]\r\n"
      "JPEGLevel = 85\r\n"
      "Empty=\n"
      "Negative=-12\n"
      "[Other]\n"
      "JPEGLevel=1\n"
      "[qel video tools]\n"
      "Late=7\n";
  ASSERT_TRUE(vexatest::WriteFileBytes(ini, text, sizeof text - 1));
  setenv("QEL_PROFILE", ini.c_str(), 1);
  struct Case {
    const char *section, *key;
    int32_t want;
  } cases[] = {
      {"QEL Video Tools", "JPEGLevel", 85},  // spaces around '=' and CR/LF ends
      {"qel VIDEO tools", "jpeglevel", 85},  // names in any case
      {"QEL Video Tools", "Negative", -12},
      {"QEL Video Tools", "Empty", 0},   // present but empty: no digits
      {"QEL Video Tools", "Late", 7},    // the section may appear again
      {"QEL Video Tools", "Stray", -1},  // a key before any section belongs to none
      {"QEL Video Tools", "Missing", -1},
      {"Nowhere", "JPEGLevel", -1},
      {"Other", "JPEGLevel", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::ProfileGetInt(c.section, c.key, -1), c.want) << c.section << "/" << c.key;
  setenv("QEL_PROFILE", dir.File("absent.ini").c_str(), 1);
  EXPECT_EQ(plat::ProfileGetInt("QEL Video Tools", "JPEGLevel", 3), 3);
  unsetenv("QEL_PROFILE");
}

}  // namespace
