// The player's Win32 shell: the window, its procedure, the main loop and the
// platform pieces of start-up, over the portable rules of this folder.
#pragma once
#include <windows.h>

#include "player/player_state.h"

extern PlayerState g_player;
extern HINSTANCE g_playerInstance;

// The program: start-up, the first movie, the main loop; the exit code.
int PlayerMain(HINSTANCE instance, const char* commandTail);
// Pops the next name and sets its movie up; false (after showing the error
// text, such as "Error opening file.") when it cannot be opened or shown: the
// run ends with 1.
bool PlayerSetUpNextMovie(bool first);
int PlayerMainLoop();
LRESULT CALLBACK PlayerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PlayerShowFrame();
void PlayerShowLogo();
void PlayerPaint(HWND window);
void PlayerSizeWindow(int32_t width, int32_t x, int32_t y, int32_t height);
void PlayerCloseMovie();
// Closes every movie, surface and file handle still open.
void PlayerCloseAll();
bool PlayerVerifySaverPassword(PlayerState& s);
bool PlayerFrontEndPresent();
// 1 when the user chose to open the version page.
int PlayerVersionCheck();
void PlayerOpenHomePage();
// The built-in logo movie (null when the program carries none).
const void* PlayerLogoImage(uint32_t* bytes);
// The help box ("Vexa Video Player Help"), sized to fit the screen.
void PlayerShowHelp();
// A message box owned by the player's window.
int PlayerMessage(const char* text, const char* title, UINT flags);
