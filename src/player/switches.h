// The switch table: reads every switch of the command text into the
// player's state, removing each one it reads.
#pragma once
#include <cstdint>

#include "player/player_state.h"

struct PlayerDisplayMode {
  uint32_t width, height;
};
constexpr uint32_t kPlayerDisplayModeCount = 13;
extern const PlayerDisplayMode kPlayerDisplayModes[kPlayerDisplayModeCount + 1];  // 1-based
extern const uint32_t kPlayerDepthCodes[7];

// Applies the switch table in its order. quickPlayText is the win.ini
// "VexaQuickPlay" text that /! appends. The screen size must be in the state
// before the call (/D replaces it). False when a /D or /B value lies outside
// its table: such a value is refused like an unknown switch.
bool PlayerParseSwitches(PlayerState& s, const char* quickPlayText);

// The help box text.
extern const char kPlayerHelpText[];
