// The player's whole run state: one record for the run, touched only by the
// main thread. Window system handles are kept as opaque pointers so the
// portable rules can work on the record too.
#pragma once
#include <cstdint>

#include "decoder/movie/step.h"

struct VexaDisplay;

// Storage of the command text and of the list copy, terminators included.
constexpr uint32_t kPlayerCommandTextBytes = 1296;
constexpr uint32_t kPlayerSavedListBytes = 1016;
// The default text taken from string resource 16, and the win.ini text of /!.
constexpr uint32_t kPlayerDefaultTextChars = 510;
constexpr uint32_t kPlayerProfileTextChars = 255;
constexpr int32_t kPlayerCentred = -3000;

struct PlayerRect {
  int32_t left, top, right, bottom;
};

struct PlayerState {
  char commandText[kPlayerCommandTextBytes];
  char savedList[kPlayerSavedListBytes];
  int32_t playsLeft;  // 0 = endless
  int32_t listRepeat;
  uintptr_t parentWindow;
  int32_t rateNum, rateDen;  // -1/-1: not given
  int32_t soundTrackId;
  int32_t readSpeed;
  int32_t readBufferSize;     // -1: default
  uint32_t disabledControls;  // 1 pause and step, 2 skip, 4 quit
  uint32_t windowStyle;       // 0 caption, 1 no caption, 2 no frame
  uint32_t topmost;
  uint32_t useWaveOut, showSummary, showStats, playUnfocused, blackScreen, hideCursor;
  int32_t posX, posY;
  // The /W and /H requests as given; each movie's sizing starts from them.
  int32_t reqWidth, widthDen, reqHeight, heightDen;
  // The current movie's destination size, worked out from the requests.
  uint32_t destWidth, destHeight;
  uint32_t screenWidth, screenHeight;
  uint32_t openFlags, displayFlags, copyFlags;
  uint32_t saverMode;  // 0 normal, 1 and 2 run modes, 3 settings, above 3 preview window
  uint32_t startDelayTime;

  VexaMovie* movie;
  VexaDisplay* display;
  VexaDisplay* oldDisplay;
  void* fileHandle;  // null: none open
  void* window;

  uint32_t userPause;  // 0 or all bits set
  uint32_t focused;
  uint32_t quitRequest;  // 0 none, 1 quit, 2 quit during the logo
  uint32_t endMovie, closing, logoShown;
  uint32_t logoEndTime;
  uint32_t awaitingFirstFrame, paintVideoArea;
  PlayerRect statsRect;
  VexaPlaybackSummary summary;
  int32_t lastMouseX, lastMouseY;
  uint32_t mouseMoves;
  uint32_t passwordPassed;
  uint32_t timerPeriodSet, saverRunningSet;  // set once, undone once at quit
};

// The record with every field at its initial value.
void PlayerStateInit(PlayerState& s);
