/*
 * Gives the run record its start values: all zero except the fields set below.
 */
#include "player/player_state.h"

#include <cstring>

void PlayerStateInit(PlayerState& s) {
  std::memset(&s, 0, sizeof s);
  s.playsLeft = 1;
  s.listRepeat = 1;
  s.rateNum = s.rateDen = -1;
  s.readBufferSize = -1;
  s.posX = s.posY = kPlayerCentred;
  s.lastMouseX = s.lastMouseY = -1;
}
