// Golden texts of the summary and the statistics line; the version-check dates.
#include "player/texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlayerTexts, Summary) {
  // The expected lines below are searched for as pieces, so each piece's wording is fixed but not
  // the order of the pieces.
  VexaPlaybackSummary sum{};
  uint32_t w[31] = {320, 240, 2000,   30000, 1001,   30,    1,     15,     60,     60, 0,
                    2,   1,   100,    50,    400,    200,   20,    30,     123456, 40, 25,
                    7,   9,   150000, 5000,  900000, 65536, 60000, 180000, 3};
  for (int i = 0; i < 31; ++i) sum.words[i] = w[i];
  char text[kPlayerSummaryBytes];
  // The last argument supplies the blitting style name and the 1024 x 768 at 32 bits mode printed
  // at the end.
  ASSERT_TRUE(PlayerFormatSummary(text, sizeof text, sum, {"DIBSection", 1024, 768, 32}));
  const std::string t = text;
  for (const char* line :
       {"Video: 320 x 240 at 29.9 frames/sec\nTotal frames: 60\n\nTotal frames played: 60\n",
        "Frame rate played: 30.0 frames/sec\n", "Frame rate obtained: 30.0 frames/sec\n",
        "Skipped frames: 0\nSkipped blits: 2\nSound skips: 1\n\n",
        "Percentage spent decompressing video: 20.0\n", "Percentage spent blitting: 5.0\n",
        "Percentage spent reading in background: 1.5\n",
        "Speed of playback device: 123456 bytes/sec\n\n",
        "Slowest frame: 7 (25.0 frames/sec)\nSecond slowest frame: 9 (40.0 frames/sec)\n",
        "Average data rate: 150000\nAverage frame size: 5000\n",
        "Peak data rate: 180000 bytes/sec (frame: 3)\n\n",
        "Total memory used: 900000\nTotal input memory: 65536\nHighest input memory used: "
        "60000\n\n",
        "Blitting style: DIBSection\nVideo mode: 1024 x 768 at 32 bits\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n---\n" << t;
  EXPECT_EQ(t.back(), '\n');

  // A one-frame run quit in the millisecond of its decode: no division by 0.
  VexaPlaybackSummary one{};
  // Only words 8 and 9 are set, to 1. The played rate must read "As fast as possible" and the
  // second-slowest line must be left out.
  one.words[9] = 1;
  one.words[8] = 1;
  ASSERT_TRUE(PlayerFormatSummary(text, sizeof text, one, {nullptr, 0, 0, 0}));
  EXPECT_NE(std::string(text).find("Frame rate played: As fast as possible\n"), std::string::npos);
  EXPECT_EQ(std::string(text).find("Second slowest"), std::string::npos);
  VexaPlaybackSummary none{};
  // An all-zero summary formats nothing: the call returns false and the text is empty.
  EXPECT_FALSE(PlayerFormatSummary(text, sizeof text, none, {nullptr, 0, 0, 0}));
  EXPECT_STREQ(text, "");
}

TEST(PlayerTexts, StatisticsLine) {
  VexaLiveStats s{};
  uint32_t w[14] = {42, 30, 1, 29, 1000, 250, 100, 30, 20, 40, 50, 10000000, 5000000, 654321};
  for (int i = 0; i < 14; ++i) s.words[i] = w[i];
  char text[256];
  PlayerFormatStats(text, sizeof text, s);
  EXPECT_STREQ(text,
               "Fr: 42, FPS: 29.0, Buf: 50%, Vid: 25%, Aud: 10%, Blit: 5%, Read: 5%, Back: 4%, "
               "Rate: 654321");
  // kPlayerStatsSample is held to exactly 100 characters.
  EXPECT_EQ(std::string(kPlayerStatsSample).size(), 100u);
}

// The error box names the file; a track asked for that the movie lacks is
// named with the ids it has.
TEST(PlayerTexts, OpenErrorAndMissingTrackNameTheFile) {
  char text[512];
  PlayerFormatOpenError(text, sizeof text, "Error opening file.", "clip2.vxa");
  // A blank line separates the message from the file name, and an empty name leaves only the
  // message.
  EXPECT_STREQ(text, "Error opening file.\n\nclip2.vxa");
  PlayerFormatOpenError(text, sizeof text, "Not a Vexa file.", "");
  EXPECT_STREQ(text, "Not a Vexa file.");

  const uint32_t ids[] = {0, 7, 300};
  struct Case {
    uint32_t id, count;
    bool missing;
    const char* want;
  } cases[] = {
      {7, 3, false, ""},
      {0, 3, false, ""},
      {99, 3, true,
       "a.vxa has no sound track with id 99; its sound tracks have the ids 0, 7 and 300 (/T## "
       "chooses by id). It plays without sound."},
      {1, 1, true,
       "a.vxa has no sound track with id 1; its sound tracks have the id 0 (/T## chooses by id). "
       "It plays without sound."},
      {5, 0, true, "a.vxa has no sound track with id 5; it has no sound. It plays without sound."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The call returns whether the id is missing and leaves an empty string when it is present.
    // The expected texts join several ids with commas and a final "and", use "the id" for a single
    // one, and switch to the no-sound wording when the count is 0.
    EXPECT_EQ(PlayerFormatMissingTrack(text, sizeof text, "a.vxa", c.id, ids, c.count), c.missing);
    EXPECT_STREQ(text, c.want);
  }
  // A short buffer is cut, never overrun.
  char small[16];
  // The call still returns true, and the 15 characters that fit are kept before the terminator.
  EXPECT_TRUE(PlayerFormatMissingTrack(small, sizeof small, "a.vxa", 99, ids, 3));
  EXPECT_EQ(std::string(small).size(), sizeof small - 1);
}

TEST(PlayerTexts, VersionCheckDates) {
  // For each today, a is the same day two months back (2024-01-05 gives 2023-11-05) and b is about
  // a week back. The table fixes how month and year borrow.
  struct Case {
    PlayerDate today;
    const char *a, *b;
  } cases[] = {{{2024, 1, 5}, "2023-11-05", "2023-12-28"},
               {{2024, 2, 20}, "2023-12-20", "2024-02-13"},
               {{2024, 3, 8}, "2024-01-08", "2024-03-01"},
               {{2024, 3, 7}, "2024-01-07", "2024-02-30"}};
  for (const Case& c : cases) {
    // Eleven bytes hold YYYY-MM-DD and its terminator.
    char a[11], b[11];
    PlayerCheckDates(c.today, a, b);
    EXPECT_STREQ(a, c.a);
    EXPECT_STREQ(b, c.b);
  }
  // The check is due only when the build date is old enough. 2007-08-11 is long past on
  // 2024-03-08, while six days (2024-03-02) or three weeks (2007-09-01 against 2007-08-11) are not
  // enough.
  EXPECT_TRUE(PlayerVersionCheckDue({2024, 3, 8}, "2007-08-11"));
  EXPECT_FALSE(PlayerVersionCheckDue({2024, 3, 8}, "2024-03-02"));
  EXPECT_FALSE(PlayerVersionCheckDue({2007, 9, 1}, "2007-08-11"));  // build date not old enough
}

}  // namespace
