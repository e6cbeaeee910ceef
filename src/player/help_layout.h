// The help box's layout: the help text set in two columns (the switches, and
// their descriptions wrapped within their column, so a long entry goes on
// under its own description and never back at the left margin), and the
// places of the icon, the text and the OK button in the box.
#pragma once
#include <cstdint>

#include "player/player_state.h"

// One piece of the help text, text[start, start + length), drawn at x on a row.
struct PlayerHelpPiece {
  uint32_t start, length;
  int32_t x;
  uint32_t row;
};
constexpr uint32_t kPlayerHelpMaxPieces = 192;

struct PlayerHelpLayout {
  PlayerHelpPiece pieces[kPlayerHelpMaxPieces];
  uint32_t count;
  uint32_t rows;
  int32_t column;  // where the descriptions start
  int32_t width;   // of the widest row
};

// The width in pixels of text[0, length) in the box's font.
using PlayerTextWidth = int32_t (*)(const char* text, uint32_t length, void* context);

// Lays the text out no wider than maxWidth where its words allow. Each line of
// the text starts a row; a line "switch<tab>description" has its switch at
// the left and its description at the shared column, wrapped at blanks, with
// the rows after the first indented by the width of "- ". False when the text
// needs more pieces than the layout holds.
bool PlayerLayOutHelp(const char* text, int32_t maxWidth, PlayerTextWidth measure, void* context,
                      PlayerHelpLayout* layout);

// The box's parts in its client area, in pixels.
struct PlayerHelpBox {
  int32_t clientWidth, clientHeight;
  PlayerRect icon, text, button;
};
struct PlayerHelpMetrics {
  int32_t averageChar;  // the font's average character width
  int32_t lineHeight;
  int32_t iconSize;
  int32_t buttonWidth, buttonHeight;
  int32_t margin;
  int32_t frameWidth, frameHeight;  // the window's frame and caption around the client area
};
// The widest the text may be on a work area of this width: 120 average
// characters, less where the area leaves less beside the icon and margins.
int32_t PlayerHelpTextLimit(int32_t workWidth, const PlayerHelpMetrics& metrics);
// Places the icon at the top left, the text beside it and the OK button
// centred below.
PlayerHelpBox PlayerPlaceHelpBox(const PlayerHelpLayout& layout, const PlayerHelpMetrics& metrics);
