// The playback rules that need no window: keys, mouse moves of a
// screensaver, quit requests, the end of each play and of the list, and the
// idle counter of the main loop.
#pragma once
#include <cstdint>

#include "player/player_state.h"

// The screensaver run modes (1 and 2) follow the screensaver rules.
inline bool PlayerInRunMode(const PlayerState& s) {
  return s.saverMode == 1 || s.saverMode == 2;
}

// The password check of a screensaver run (true: passed); null passes.
using PlayerPasswordCheck = bool (*)(PlayerState& s);

// Ends the movie and drops the rest of the list (the logo follows), or ends
// the logo.
void PlayerQuitRequest(PlayerState& s);
// Enter, Esc, Space and '.'; other characters do nothing.
void PlayerOnChar(PlayerState& s, uint32_t ch);
// A key, a button, or six moves to new places in a run mode: the
// screensaver ends (mode 2 asks the password first). True when the event was
// taken; false: default processing.
bool PlayerSaverExit(PlayerState& s, PlayerPasswordCheck check);
bool PlayerOnMouseMove(PlayerState& s, int32_t x, int32_t y, PlayerPasswordCheck check);

// After a frame was shown: at the last frame one play is used up; the movie
// ends when none is left, else it goes on (frame 1 after the last).
void PlayerAfterFrame(PlayerState& s);

// What the end of a movie leads to.
enum class PlayerNext { kNextMovie, kLogo };
// The end of a movie: true when the command text still holds a name or the
// list has passes left (the list is restored for the next pass).
PlayerNext PlayerEndOfMovie(PlayerState& s);

// The main loop's idle counter: due (a frame was due), whether the pass
// waits (paused or unfocused), and the sleep it leads to (0 none).
struct PlayerIdle {
  int32_t idle = 0;
  // Adds the pass's idle units; returns the milliseconds to sleep.
  uint32_t Pass(const PlayerState& s, bool notDueOrClosing);
  // Takes off what the sleep really lasted.
  void Slept(uint32_t ms);
};
