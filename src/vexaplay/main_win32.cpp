// vexaplay.exe: the program entry hands the command-line tail to the player.
#include <windows.h>

#include "player/player_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandTail, int) {
  return PlayerMain(instance, commandTail);
}
