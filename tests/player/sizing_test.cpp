/*
 * Checks the player's sizing helpers on a 1280 x 1024 screen. It covers the scaling of one side
 * with the kind that scaling records in displayFlags, and the sizing of a whole movie with the
 * mode it puts in the top four bits of the flags. It also covers window centring and the placement
 * of a window widened for the statistics strip. Each case starts from a fresh state made by
 * Screen, except where one state is reused to show what carries over to the next movie.
 */
#include "player/sizing.h"

#include <gtest/gtest.h>

#include "decoder/display/display.h"
#include "decoder/movie/movie.h"

namespace {

// Starts from the PlayerStateInit defaults and sets only the screen size, so every case begins
// alike.
PlayerState Screen(uint32_t w, uint32_t h) {
  PlayerState s;
  PlayerStateInit(s);
  s.screenWidth = w;
  s.screenHeight = h;
  return s;
}

TEST(PlayerSizing, ScaleSizeKinds) {
  // Each row gives numerator, denominator, the side d, the expected side and the expected
  // displayFlags. A zero denominator leaves d unchanged. A negative numerator works as a factor
  // (-2 gives 640, -3/2 gives 480). -1 gives the 1280 passed as the screen side. The expected
  // kinds are 8 for 640, 4 for 480 and 400, 2 for 160 and 1 for 300.
  struct Case {
    int32_t n, den;
    uint32_t d, result, kind;
  } cases[] = {
      {0, 0, 320, 320, 0},   {320, 1, 320, 320, 0}, {640, 1, 320, 640, 8}, {160, 1, 320, 160, 2},
      {400, 1, 320, 400, 4}, {300, 1, 320, 300, 1}, {-2, 1, 320, 640, 8},  {-3, 2, 320, 480, 4},
      {-1, 1, 320, 1280, 8}, {-2, 0, 320, 320, 0},  {5, 0, 320, 320, 0},
  };
  for (const Case& c : cases) {
    PlayerState s = Screen(1280, 1024);
    EXPECT_EQ(PlayerScaleSize(s, c.n, c.den, c.d, 1280, 1), c.result) << c.n << "/" << c.den;
    EXPECT_EQ(s.displayFlags, c.kind) << c.n << "/" << c.den;
  }
}

TEST(PlayerSizing, FullScreenFitAndDoubling) {
  PlayerState s = Screen(1280, 1024);
  // -1 on both sides with denominator 1 fits 640 x 480 to the 1280 wide screen with its shape
  // kept: 1280 x 960, within the 1024 height.
  s.reqWidth = s.reqHeight = -1;
  s.widthDen = s.heightDen = 1;
  uint32_t w = 640, h = 480, flags = 0;
  PlayerSizeMovie(s, &w, &h, &flags);
  EXPECT_EQ(s.destWidth, 1280u);
  EXPECT_EQ(s.destHeight, 960u);
  EXPECT_EQ(w, 1280u);  // both sides doubled: the converter doubles (mode 4)
  EXPECT_EQ(flags >> 28, 4u);
  EXPECT_EQ(s.displayFlags & kVexaDisplayOpenScaleKinds, 0u);

  PlayerState t = Screen(1280, 1024);
  // -2 on the width alone doubles only that side: 320 x 240 becomes 640 x 240, with mode 3 instead
  // of the 4 for doubling both.
  t.reqWidth = -2;
  t.widthDen = 1;
  w = 320, h = 240, flags = 0;
  PlayerSizeMovie(t, &w, &h, &flags);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 240u);
  EXPECT_EQ(flags >> 28, 3u);
  // The request stays a factor for the next movie of the list.
  w = 100, h = 50, flags = 0;
  // The same state sized again still holds the factor rather than the first result, so 100 becomes
  // 200.
  PlayerSizeMovie(t, &w, &h, &flags);
  EXPECT_EQ(t.destWidth, 200u);

  PlayerState u = Screen(1280, 1024);
  u.reqWidth = 500;
  u.widthDen = 1;
  w = 320, h = 240, flags = 2u << 28;  // the file's own mode stays; the surface stretches
  PlayerSizeMovie(u, &w, &h, &flags);
  EXPECT_EQ(w, 320u);
  EXPECT_EQ(u.displayFlags & kVexaDisplayOpenScaleKinds, kVexaScaleWidthStretch);
  u.reqWidth = 0;
  PlayerSizeMovie(u, &w, &h, &flags);  // kinds of the last movie do not stay
  EXPECT_EQ(u.displayFlags & kVexaDisplayOpenScaleKinds, 0u);
}

TEST(PlayerSizing, Centre) {
  // With true the edge is expected a few pixels left of the plain centre, and a window wider than
  // the screen expects -3 rather than a large negative edge.
  EXPECT_EQ(PlayerCentre(330, 1280, 3, true), 472);
  EXPECT_EQ(PlayerCentre(330, 1025, 3, false), 347);
  EXPECT_EQ(PlayerCentre(2000, 1280, 3, true), -3);
}

// The window widened for the statistics strip keeps its centre (the picture
// stays where it was) and stays within the work area where it fits.
TEST(PlayerSizing, StatisticsStripPlacement) {
  const PlayerRect small{0, 0, 1024, 768}, large{0, 0, 1280, 1024}, barAtTop{0, 30, 1024, 768};
  // A 320 x 240 movie's window (326 x 271), a strip of 700 x 16.
  const int32_t centredSmall = PlayerCentre(326, 1024, 3, true);  // 348
  const int32_t centredLarge = PlayerCentre(326, 1280, 3, true);  // 476
  struct Case {
    const char* what;
    const PlayerRect* work;
    int32_t x, y, width, height;
    PlayerWindowPlace want;
  } cases[] = {
      {"centred on 1024x768", &small, centredSmall, 248, 326, 271, {164, 248, 700, 287, 184}},
      {"centred on 1280x1024", &large, centredLarge, 376, 326, 271, {292, 376, 700, 287, 184}},
      {"at /X600 on 1024x768", &small, 600, 100, 326, 271, {324, 100, 700, 287, 184}},
      {"at /X0 on 1024x768", &small, 0, 100, 326, 271, {0, 100, 700, 287, 184}},
      {"wide enough, near the bottom", &small, 100, 700, 800, 60, {100, 692, 800, 76, 0}},
      {"under a bar at the top", &barAtTop, 100, 10, 326, 271, {0, 30, 700, 287, 184}},
      {"wider than the screen", &small, -3, -20, 1100, 900, {-3, -20, 1100, 916, 0}},
      {"a child window", nullptr, 0, 0, 64, 48, {-316, 0, 700, 64, 316}},
  };
  for (const Case& c : cases) {
    // The window grows to at least the strip's 700 width and 16 taller, moves left by videoShift
    // so its centre stays, and is then pushed back inside the work area. At /X600, 600 - 184 = 416
    // would end at 1116, past 1024, so x becomes 324. With no work area, x stays at -316.
    const PlayerWindowPlace p = PlayerPlaceWithStats(c.x, c.y, c.width, c.height, 700, 16, c.work);
    EXPECT_EQ(p.x, c.want.x) << c.what;
    EXPECT_EQ(p.y, c.want.y) << c.what;
    EXPECT_EQ(p.width, c.want.width) << c.what;
    EXPECT_EQ(p.height, c.want.height) << c.what;
    EXPECT_EQ(p.videoShift, c.want.videoShift) << c.what;
  }
}

}  // namespace
