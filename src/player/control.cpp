/*
 * Applies key, mouse and end-of-play events to the PlayerState shared with the window code,
 * through the flags quitRequest, endMovie, userPause and listRepeat. PlayerEndOfMovie clears those
 * flags and chooses between the next name in commandText and the logo. PlayerIdle turns paused,
 * unfocused or idle loop passes into short sleeps.
 */
#include "player/control.h"

#include <cstring>

#include "player/command_text.h"
#include "qelutil.h"

void PlayerQuitRequest(PlayerState& s) {
  // With listRepeat at 1 and the text empty, PlayerEndOfMovie's decrement reaches 0 and the logo
  // follows. A quit during the logo sets 2; a quit during a movie sets 1 and takes the movie's
  // summary first.
  s.listRepeat = 1;
  s.commandText[0] = 0;
  if (s.logoShown) {
    s.quitRequest = 2;
  } else {
    s.quitRequest = 1;
    if (s.movie) VexaMovieSummary(s.movie, &s.summary);
  }
  if (s.movie) VexaMoviePause(s.movie, 0);
}

void PlayerOnChar(PlayerState& s, uint32_t ch) {
  switch (ch) {
    case 13:
      // disabledControls bits: 1 blocks Enter and Space, 2 blocks '.', 4 blocks Esc.
      if (!(s.disabledControls & 1) && s.movie) VexaMoviePause(s.movie, 0);
      break;
    case 27:
      if (!(s.disabledControls & 4)) PlayerQuitRequest(s);
      break;
    case 32:
      if (!(s.disabledControls & 1)) {
        // userPause flips between 0 and all bits set, and that value goes straight to the pause
        // call.
        s.userPause = ~s.userPause;
        if (s.movie) VexaMoviePause(s.movie, s.userPause);
      }
      break;
    case 46:
      // '.' skips only a movie, never the logo.
      if (!(s.disabledControls & 2) && !s.logoShown) s.endMovie = 1;
      break;
    default:
      break;
  }
}

bool PlayerSaverExit(PlayerState& s, PlayerPasswordCheck check) {
  if (s.movie) VexaMoviePause(s.movie, 1);
  // Mode 1, or no check at all, ends at once; a refused password restores the pause state from
  // before.
  if (s.saverMode == 1 || !check || check(s)) {
    PlayerQuitRequest(s);
    return true;
  }
  if (s.movie) VexaMoviePause(s.movie, s.userPause);
  return false;
}

bool PlayerOnMouseMove(PlayerState& s, int32_t x, int32_t y, PlayerPasswordCheck check) {
  if (!PlayerInRunMode(s)) return false;
  if (x == s.lastMouseX && y == s.lastMouseY) return false;
  s.lastMouseX = x;
  s.lastMouseY = y;
  // Only moves to a new place count: the sixth one (count 6 > 5) tries the exit, and the reset
  // means a refused password needs six more moves.
  if (++s.mouseMoves > 5) {
    s.mouseMoves = 0;
    return PlayerSaverExit(s, check);
  }
  return false;
}

void PlayerAfterFrame(PlayerState& s) {
  VexaMovie* m = s.movie;
  if (!m) return;
  if (m->currentFrame >= 0 && static_cast<uint32_t>(m->currentFrame) >= m->frameCount) {
    // Each time the frame count is reached, one play is used up; while plays remain, the movie
    // keeps advancing.
    if (--s.playsLeft == 0) {
      s.endMovie = 1;
      return;
    }
  }
  VexaMovieNextFrame(m);
}

PlayerNext PlayerEndOfMovie(PlayerState& s) {
  s.endMovie = 0;
  s.quitRequest = 0;
  if (s.movie) VexaMoviePause(s.movie, 1);
  Trim(s.commandText);
  if (s.commandText[0]) return PlayerNext::kNextMovie;
  // listRepeat counts the passes left: 3 gives two more passes, each restored from savedList.
  if (--s.listRepeat != 0) {
    std::memcpy(s.commandText, s.savedList, std::strlen(s.savedList) + 1);
    Trim(s.commandText);
    if (s.commandText[0]) return PlayerNext::kNextMovie;
  }
  return PlayerNext::kLogo;
}

uint32_t PlayerIdle::Pass(const PlayerState& s, bool notDueOrClosing) {
  // A pass that is not due adds 1 and a paused or unfocused one adds 5, capped at 10 ms. A
  // non-positive counter means no sleep.
  if (notDueOrClosing) idle += 1;
  if (s.userPause != 0 || (!s.focused && !s.playUnfocused)) idle += 5;
  if (idle <= 0) return 0;
  if (idle > 10) idle = 10;
  return static_cast<uint32_t>(idle);
}

void PlayerIdle::Slept(uint32_t ms) {
  // Takes off the real sleep, at most 1000 per call and never below -100. Idle 4 and Slept(15)
  // give -11, so the next paused pass (+5) still sleeps 0.
  idle -= static_cast<int32_t>(ms > 1000 ? 1000 : ms);
  if (idle < -100) idle = -100;
}
