// Start-up: the command text, the switches, the screensaver modes, the help
// box, the window class and window, the sound back-end and the first movie.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/timer.h"
#include "decoder/movie/movie.h"
#include "decoder/sound_out/sound_dsound.h"
#include "decoder/sound_out/sound_output.h"
#include "decoder/sound_out/sound_waveout.h"
#include "player/command_text.h"
#include "player/player_win32.h"
#include "player/switches.h"
#include "qelutil.h"

PlayerState g_player;
HINSTANCE g_playerInstance;

namespace {

// Warns that the text was cut to chars characters, using the cut-message format.
void ShowCutMessage(uint32_t chars) {
  char text[128];
  std::snprintf(text, sizeof text, kPlayerTextCutMessage, chars);
  PlayerMessage(text, "Vexa Video Player", MB_OK | MB_ICONWARNING);
}

// In preview mode saverMode holds the host window's handle. The movie is sized to that window's
// client area at ratio 1, placed at its origin, and made its child.
void UsePreviewWindow(PlayerState& s) {
  HWND preview = reinterpret_cast<HWND>(static_cast<uintptr_t>(s.saverMode));
  RECT r{};
  GetClientRect(preview, &r);
  s.reqWidth = r.right - r.left;
  s.reqHeight = r.bottom - r.top;
  s.widthDen = s.heightDen = 1;
  s.posX = s.posY = 0;
  s.parentWindow = s.saverMode;
}

// The invisible cursor: AND mask all ones, XOR mask all zeros.
HCURSOR InvisibleCursor(HINSTANCE instance) {
  // Created once and kept for the run; each 128-byte mask holds 32 rows of 4 bytes.
  static HCURSOR cursor;
  if (!cursor) {
    BYTE andMask[128], xorMask[128];
    std::memset(andMask, 0xFF, sizeof andMask);
    std::memset(xorMask, 0, sizeof xorMask);
    cursor = CreateCursor(instance, 0, 0, 32, 32, andMask, xorMask);
  }
  return cursor;
}

bool RegisterWindowClass(HINSTANCE instance, bool hideCursor) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlayerWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(101));
  // The cursor belongs to the window class, so /C must be parsed before registration.
  wc.hCursor = hideCursor ? InvisibleCursor(instance) : LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "VexaWin";
  return RegisterClassA(&wc) != 0;
}

// Where no window can be made there may be no desktop to show a box on
// either (a session begun without a display, whose windows fail with no
// error code): the reason also goes to the standard error, when one is
// connected.
void TellStandardError(const char* text, DWORD error) {
  HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  char reason[256] = "The system gave no reason (a desktop without a display gives none).";
  if (error != 0) {
    char said[200] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   said, sizeof said, nullptr);
    size_t n = std::strlen(said);
    // Trailing line breaks and spaces of the system text are stripped, so the message stays on one
    // line.
    while (n > 0 && (said[n - 1] == '\r' || said[n - 1] == '\n' || said[n - 1] == ' '))
      said[--n] = 0;
    std::snprintf(reason, sizeof reason, "System error %lu%s%s", static_cast<unsigned long>(error),
                  said[0] ? ": " : ".", said);
  }
  char line[512];
  const int length = std::snprintf(line, sizeof line, "vexaplay: %s %s\n", text, reason);
  DWORD written = 0;
  // snprintf returns the untruncated length, so the write is capped to what the buffer actually
  // holds.
  if (length > 0)
    WriteFile(out, line, static_cast<DWORD>(std::min<size_t>(length, sizeof line - 1)), &written,
              nullptr);
}

}  // namespace

int PlayerMessage(const char* text, const char* title, UINT flags) {
  return MessageBoxA(static_cast<HWND>(g_player.window), text, title, flags);
}

// The steps depend on their order. The default text and the tail fill commandText before the
// switches are parsed out of it. The screen size is read first because /D may replace it. The
// window exists before the sound back-end is chosen and the first movie is set up.
int PlayerMain(HINSTANCE instance, const char* tail) {
  PlayerState& s = g_player;
  PlayerStateInit(s);
  g_playerInstance = instance;
  if (!tail) tail = "";

  char resource[kPlayerDefaultTextChars + 1] = "";
  LoadStringA(instance, 16, resource, sizeof resource);
  PlayerTakeDefaultText(s, resource);
  char module[256] = "";
  GetModuleFileNameA(nullptr, module, sizeof module - 1);
  // As a screensaver module, the tail is not added as names; it is read later as saver arguments.
  s.saverMode = PlayerIsSaverModule(module) ? 1 : 0;
  if (s.saverMode == 0 && PlayerAppendBounded(s.commandText, kPlayerCommandTextBytes, tail))
    ShowCutMessage(kPlayerCommandTextBytes - 1);

  RemoveMinusSwitches(s.commandText);
  s.screenWidth = static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN));
  s.screenHeight = static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN));
  char quickPlay[kPlayerProfileTextChars + 1] = "";
  GetProfileStringA("QEL Video Tools", "VexaQuickPlay", "", quickPlay, sizeof quickPlay);
  // This runs while saverMode is still 1 for a screensaver, so the switch parse applies its
  // screensaver overrides.
  const bool valid = PlayerParseSwitches(s, quickPlay);

  if (s.saverMode != 0) {
    // 0 ends quietly and 3 is the settings request. 1 and 2 run topmost with controls value 15. A
    // value above 3 is the handle of a preview host window.
    s.saverMode = PlayerParseSaverArgs(tail);
    if (s.saverMode == 0) return 0;
    if (s.saverMode == 3) {
      MessageBoxA(nullptr, "There are no settings for this screensaver.", "Vexa Video Player",
                  MB_OK);
      return 0;
    }
    if (s.saverMode <= 2) {
      s.topmost = 1;
      s.disabledControls = 15;
    } else {
      s.displayFlags &= ~0x800000u;
      // OR-ing in 1 keeps the start time nonzero even when the timer reads 0.
      s.startDelayTime = QELTimerRead() | 1;
      s.openFlags |= kVexaOpenOneShotTracks;
      s.soundTrackId = -1;
      UsePreviewWindow(s);
    }
  }
  // The error code is cleared first, so a failure that sets none is reported as having none.
  SetLastError(0);
  if (!RegisterWindowClass(instance, s.hideCursor != 0)) {
    TellStandardError("The window class could not be registered.", GetLastError());
    return 1;
  }
  Trim(s.commandText);
  // A '/' left after parsing is a switch that nothing read. Such a switch, an invalid value, or an
  // empty name list shows the help box and ends with 1.
  if (!valid || std::strchr(s.commandText, '/') || s.commandText[0] == 0) {
    PlayerShowHelp();
    return 1;
  }

  s.awaitingFirstFrame = 1;
  // A preview window is a child of the host. Only window style 0 gets a caption, and every style
  // except 2 gets the modal frame.
  const bool preview = s.saverMode > 3;
  DWORD style = preview ? WS_CHILD : WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  if (!preview && s.windowStyle == 0) style |= WS_CAPTION;
  DWORD exStyle = 0;
  if (s.windowStyle != 2) exStyle |= WS_EX_DLGMODALFRAME;
  if (s.topmost) exStyle |= WS_EX_TOPMOST;
  SetLastError(0);
  HWND window =
      CreateWindowExA(exStyle, "VexaWin", "Vexa Video Player", style, CW_USEDEFAULT, CW_USEDEFAULT,
                      32, 32, reinterpret_cast<HWND>(s.parentWindow), nullptr, instance, nullptr);
  if (!window) {
    TellStandardError("Error creating window.", GetLastError());
    MessageBoxA(nullptr, "Error creating window.", "Windows", MB_OK | MB_ICONERROR);
    return 1;
  }
  s.window = window;
  // /Z selects the waveOut back-end; otherwise DirectSound is used.
  VexaSetSoundBackend(s.useWaveOut ? VexaWaveOutBackend : VexaDirectSoundBackend, nullptr);

  // savedList holds its own bounded copy of the names; a cut is reported, but the run goes on.
  if (PlayerCopyBounded(s.savedList, kPlayerSavedListBytes, s.commandText))
    ShowCutMessage(kPlayerSavedListBytes - 1);
  // The failed set-up has already shown its error, so everything still open is closed and the run
  // ends with 1.
  if (!PlayerSetUpNextMovie(true)) {
    PlayerCloseAll();
    return 1;
  }
  return PlayerMainLoop();
}
