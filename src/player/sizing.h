// How a movie is sized for the display: the /W and /H requests, fitting to
// the screen, the scale kinds the surface must offer, and doubling done by
// the converter instead of the surface.
#pragma once
#include <cstdint>

#include "player/player_state.h"

// Destination size for request n/den on a movie side d and a screen side
// screen; ORs the scale kind (kindBase x 8, x 2, x 4 or x 1) into displayFlags.
uint32_t PlayerScaleSize(PlayerState& s, int32_t n, int32_t den, uint32_t d, uint32_t screen,
                         uint32_t kindBase);

// The per-movie sizing: clears the previous movie's scale kinds, works out
// destWidth and destHeight from the requests, and, when the movie has no
// scale mode of its own and the destination doubles a side, switches the
// movie to the matching doubling mode (width, height and flags are the
// movie's fields, changed in place).
void PlayerSizeMovie(PlayerState& s, uint32_t* width, uint32_t* height, uint32_t* movieFlags);

// Where a centred window goes on one axis: posX/posY rules of the set-up.
int32_t PlayerCentre(uint32_t windowSize, uint32_t screenSize, int32_t clientOffset, bool roundTo4);

// The window placed with the statistics strip above the video. A window
// narrower than needed is widened to it and keeps its centre: it moves left
// by the amount the video moves right inside it (videoShift, rounded down to
// a multiple of 4), so the picture stays where it was. The window then grows
// by the strip's height, and is moved into the work area on each axis where
// it fits (no work area: left where it is, as a child window is).
struct PlayerWindowPlace {
  int32_t x, y, width, height;
  int32_t videoShift;
};
PlayerWindowPlace PlayerPlaceWithStats(int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t needed, int32_t stripHeight,
                                       const PlayerRect* workArea);
