#include <gtest/gtest.h>

#include "decoder/display/display.h"
#include "decoder/movie/movie.h"
#include "player/sizing.h"

namespace {

PlayerState Screen(uint32_t w, uint32_t h) {
  PlayerState s;
  PlayerStateInit(s);
  s.screenWidth = w;
  s.screenHeight = h;
  return s;
}

TEST(PlayerSizing, ScaleSizeKinds) {
  struct Case {
    int32_t n, den;
    uint32_t d, result, kind;
  } cases[] = {
      {0, 0, 320, 320, 0},       {320, 1, 320, 320, 0},  {640, 1, 320, 640, 8},
      {160, 1, 320, 160, 2},     {400, 1, 320, 400, 4},  {300, 1, 320, 300, 1},
      {-2, 1, 320, 640, 8},      {-3, 2, 320, 480, 4},   {-1, 1, 320, 1280, 8},
      {-2, 0, 320, 320, 0},      {5, 0, 320, 320, 0},
  };
  for (const Case& c : cases) {
    PlayerState s = Screen(1280, 1024);
    EXPECT_EQ(PlayerScaleSize(s, c.n, c.den, c.d, 1280, 1), c.result) << c.n << "/" << c.den;
    EXPECT_EQ(s.displayFlags, c.kind) << c.n << "/" << c.den;
  }
}

TEST(PlayerSizing, FullScreenFitAndDoubling) {
  PlayerState s = Screen(1280, 1024);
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
  t.reqWidth = -2;
  t.widthDen = 1;
  w = 320, h = 240, flags = 0;
  PlayerSizeMovie(t, &w, &h, &flags);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 240u);
  EXPECT_EQ(flags >> 28, 3u);
  // The request stays a factor for the next movie of the list.
  w = 100, h = 50, flags = 0;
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
  EXPECT_EQ(PlayerCentre(330, 1280, 3, true), 472);
  EXPECT_EQ(PlayerCentre(330, 1025, 3, false), 347);
  EXPECT_EQ(PlayerCentre(2000, 1280, 3, true), -3);
}

}  // namespace
