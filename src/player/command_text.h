// The player's command text: the default text of string resource 16, the
// command-line tail and the win.ini text of /!, joined into bounded storage;
// the screensaver's module-name test and arguments.
#pragma once
#include <cstdint>

#include "player/player_state.h"

// Copies src into dest of cap bytes. A text that does not fit is cut at the
// last blank that leaves it within cap - 1 characters (so no name is split),
// or hard at cap - 1 when there is none; true when it was cut.
bool PlayerCopyBounded(char* dest, uint32_t cap, const char* src);
// Appends a blank and src to the text in dest (cap bytes), cut like
// PlayerCopyBounded; true when it was cut.
bool PlayerAppendBounded(char* dest, uint32_t cap, const char* src);

// The default text: the resource text up to its first '~', at most 510 characters.
void PlayerTakeDefaultText(PlayerState& s, const char* resourceText);
// True when the module file name (at most 255 characters) is longer than four
// characters and ends in "scr", in any case, ignoring one trailing quote.
bool PlayerIsSaverModule(const char* moduleName);
// The screensaver mode of the command-line tail: 1 run, 2 run with password,
// 3 settings, above 3 preview (the preview window's handle); 0 for /p
// without a number.
uint32_t PlayerParseSaverArgs(const char* tail);

// The message shown when a command text had to be cut.
extern const char kPlayerTextCutMessage[];
