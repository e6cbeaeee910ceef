// The playback rules on a real movie (made by the test-side container
// builder): keys, single step, quit and the logo, list passes, the
// screensaver's mouse rule and the idle counter.
#include "player/control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "container_builder.h"
#include "decoder/movie/movie.h"
#include "plane_assembler.h"

namespace {

// A 32x16 frame of uniform grey.
std::vector<uint8_t> GreyFrame() {
  // Every block of a plane is a Fill of grey 128. The chroma planes are half size (16x8), and one
  // spec serves both chroma planes.
  auto plane = [](uint32_t w, uint32_t h) {
    vexatest::PlaneSpec p = vexatest::MakePlane(w, h);
    for (auto& b : p.blocks) {
      b.type = 6;  // Fill
      b.color = 128;
    }
    return p;
  };
  const vexatest::PlaneSpec y = plane(32, 16), c = plane(16, 8);
  return vexatest::AssembleFrame({nullptr, &y, &c, &c, false});
}

struct Run : testing::Test {
  PlayerState s;
  std::vector<uint8_t> file;
  void SetUp() override {
    PlayerStateInit(s);
    vexatest::ContainerBuilder b;
    // Three frames, of which only the first is a key frame.
    for (int i = 0; i < 3; ++i) b.frames.push_back({i == 0, GreyFrame()});
    file = b.Build();
    s.movie = VexaMovieOpenImage(file.data(), file.size(), kVexaOpenMemory);
    ASSERT_NE(s.movie, nullptr) << VexaGetErrorText();
  }
  void TearDown() override { VexaMovieClose(s.movie); }
  // Shows frames as the loop would until the movie ends; their count.
  int PlayOut() {
    int shown = 0;
    // The cap of 100 stops an endless run, which then reports 100.
    while (!s.endMovie && shown < 100) {
      PlayerAfterFrame(s);
      ++shown;
    }
    return shown;
  }
};

TEST_F(Run, PlaysCountDownAtTheLastFrame) {
  // Two plays of three frames show 6 frames. endMovie must be cleared before the second run, which
  // has no end and hits the cap.
  s.playsLeft = 2;
  EXPECT_EQ(PlayOut(), 6);
  s.endMovie = 0;
  s.playsLeft = 0;  // endless
  EXPECT_EQ(PlayOut(), 100);
}

TEST_F(Run, KeysAndDisabledControls) {
  PlayerOnChar(s, ' ');
  EXPECT_NE(s.userPause, 0u);
  EXPECT_EQ(s.movie->paused, 1u);
  PlayerOnChar(s, 13);  // Enter resumes while the Space pause stays set: one step
  EXPECT_EQ(s.movie->paused, 0u);
  EXPECT_NE(s.userPause, 0u);
  PlayerOnChar(s, ' ');
  EXPECT_EQ(s.userPause, 0u);

  // As the test expects, bit 1 blocks Space, bit 2 blocks '.' and bit 4 blocks Esc (27).
  s.disabledControls = 1;
  PlayerOnChar(s, ' ');
  EXPECT_EQ(s.userPause, 0u);
  s.disabledControls = 2;
  PlayerOnChar(s, '.');
  EXPECT_EQ(s.endMovie, 0u);
  s.disabledControls = 4;
  PlayerOnChar(s, 27);
  EXPECT_EQ(s.quitRequest, 0u);
  s.disabledControls = 0;
  // While logoShown is set '.' leaves endMovie at 0; once cleared, '.' sets it to 1.
  s.logoShown = 1;
  PlayerOnChar(s, '.');  // '.' never skips the logo
  EXPECT_EQ(s.endMovie, 0u);
  s.logoShown = 0;
  PlayerOnChar(s, '.');
  EXPECT_EQ(s.endMovie, 1u);
}

TEST_F(Run, QuitLeadsToTheLogoAndQuitInTheLogoCloses) {
  std::strcpy(s.commandText, "b c");
  s.listRepeat = 3;
  // Esc sets quitRequest to 1 and clears the remaining names. PlayerEndOfMovie then chooses the
  // logo and resets quitRequest; Esc during the logo sets it to 2.
  PlayerOnChar(s, 27);
  EXPECT_EQ(s.quitRequest, 1u);
  EXPECT_EQ(s.commandText[0], 0);
  EXPECT_EQ(PlayerEndOfMovie(s), PlayerNext::kLogo);
  EXPECT_EQ(s.quitRequest, 0u);
  s.logoShown = 1;
  PlayerOnChar(s, 27);
  EXPECT_EQ(s.quitRequest, 2u);
}

TEST_F(Run, ListPasses) {
  // Two names with /L3: the pair plays three times in turn.
  std::strcpy(s.savedList, "a b");
  std::strcpy(s.commandText, "b");
  s.listRepeat = 3;
  int movies = 1;
  while (PlayerEndOfMovie(s) == PlayerNext::kNextMovie && movies < 20) {
    char word[16];
    // Removes the first name from commandText as the player would when starting it, leaving the
    // space before the next name.
    size_t n = std::strcspn(s.commandText, " ");
    std::memcpy(word, s.commandText, n);
    word[n] = 0;
    std::memmove(s.commandText, s.commandText + n, std::strlen(s.commandText + n) + 1);
    ++movies;
  }
  EXPECT_EQ(movies, 6);
}

TEST_F(Run, ScreensaverEndsOnTheSixthNewMousePosition) {
  s.saverMode = 1;
  // Positions (0,0) to (4,0) are five new positions; repeating (4,0) adds none. (9,9) is the
  // sixth, returns true and sets quitRequest.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(PlayerOnMouseMove(s, i, 0, nullptr));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(PlayerOnMouseMove(s, 4, 0, nullptr));  // same place
  EXPECT_EQ(s.quitRequest, 0u);
  EXPECT_TRUE(PlayerOnMouseMove(s, 9, 9, nullptr));
  EXPECT_EQ(s.quitRequest, 1u);

  PlayerState normal;
  PlayerStateInit(normal);
  // Without saverMode, mouse moves never quit.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(PlayerOnMouseMove(normal, i, i, nullptr));
  EXPECT_EQ(normal.quitRequest, 0u);
}

TEST_F(Run, PasswordRefusalKeepsTheSaverRunning) {
  s.saverMode = 2;
  // saverMode 2 passes the exit through the callback; a refusal leaves quitRequest at 0.
  EXPECT_FALSE(PlayerSaverExit(s, [](PlayerState&) { return false; }));
  EXPECT_EQ(s.quitRequest, 0u);
  EXPECT_TRUE(PlayerSaverExit(s, [](PlayerState&) { return true; }));
  EXPECT_EQ(s.quitRequest, 1u);
}

TEST(PlayerIdleCounter, SleepsAtMostTenAndUnfocusedAddsFive) {
  PlayerState s;
  PlayerStateInit(s);
  s.focused = 1;
  PlayerIdle idle;
  // As the test expects, a focused pass without work gives 0 and with work 1, and unfocused adds
  // 5. Slept(300) brings idle to -100, and 20 working passes stop at 10.
  EXPECT_EQ(idle.Pass(s, false), 0u);
  EXPECT_EQ(idle.Pass(s, true), 1u);
  idle.Slept(1);
  s.focused = 0;
  EXPECT_EQ(idle.Pass(s, false), 5u);
  idle.Slept(300);
  EXPECT_EQ(idle.idle, -100);
  s.playUnfocused = 1;
  idle = PlayerIdle();
  for (int i = 0; i < 20; ++i) idle.Pass(s, true);
  EXPECT_EQ(idle.idle, 10);
}

// With no movie open, input and PlayerAfterFrame must not touch one; the frame step still sets
// quitRequest to 1.
TEST(PlayerRules, NoMovieIsNeverTouched) {
  PlayerState s;
  PlayerStateInit(s);
  PlayerOnChar(s, ' ');
  PlayerOnChar(s, 13);
  PlayerOnChar(s, 27);
  PlayerAfterFrame(s);
  EXPECT_EQ(s.quitRequest, 1u);
}

}  // namespace
