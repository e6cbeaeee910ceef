// The per-movie set-up: one-shot settings, the open by the name's form, the
// sizing, the display surface and the window's place.
#include <windows.h>

#include <cstring>
// windows.h first: mmsystem.h needs its types.
#include <mmsystem.h>

#include "decoder/display/display.h"
#include "decoder/movie/movie.h"
#include "player/names.h"
#include "player/player_win32.h"
#include "player/sizing.h"
#include "player/texts.h"
#include "qelutil.h"

namespace {

// Opens path (or the player's own file when path is empty) for reading at
// offset; null after setting the error text.
HANDLE OpenAt(const char* path, uint64_t offset, const char* error) {
  char own[256] = "";
  if (!*path) {
    GetModuleFileNameA(nullptr, own, sizeof own - 1);
    path = own;
  }
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    VexaSetErrorText(error);
    return nullptr;
  }
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  SetFilePointerEx(h, to, nullptr, FILE_BEGIN);
  return h;
}

// Shows the error with the name it concerns and ends the list.
bool OpenFailed(const char* text, const char* name) {
  PlayerState& s = g_player;
  HWND window = static_cast<HWND>(s.window);
  ShowWindow(window, SW_HIDE);
  char shown[kPlayerCommandTextBytes + 512];
  PlayerFormatOpenError(shown, sizeof shown, text, name);
  PlayerMessage(shown, "Vexa Error", MB_OK | MB_ICONERROR);
  s.window = nullptr;
  DestroyWindow(window);
  PlayerCloseAll();
  return false;
}

// A movie without the sound track asked for plays silent: the standard error
// says so and which ids it has, and so does a box when /T asked for the id.
void TellMissingTrack(const PlayerState& s, const VexaMovie* m, const char* name) {
  if (s.soundTrackId < 0 || s.saverMode != 0) return;
  char text[kPlayerCommandTextBytes + 512];
  if (!PlayerFormatMissingTrack(text, sizeof text, name, static_cast<uint32_t>(s.soundTrackId),
                                m->trackIds, m->trackIds ? m->trackCount : 0))
    return;
  // The default id 0 of a movie without sound is no request.
  if (s.soundTrackId == 0 && m->trackCount == 0) return;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(err, "vexaplay: ", 10, &written, nullptr);
    WriteFile(err, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    WriteFile(err, "\n", 1, &written, nullptr);
  }
  if (s.soundTrackId != 0) PlayerMessage(text, "Vexa Warning", MB_OK | MB_ICONWARNING);
}

}  // namespace

void PlayerSizeWindow(int32_t width, int32_t x, int32_t y, int32_t height) {
  PlayerState& s = g_player;
  HWND window = static_cast<HWND>(s.window);
  if (s.showStats) {
    HDC dc = GetDC(window);
    SIZE size{};
    GetTextExtentPoint32A(dc, kPlayerStatsSample, static_cast<int>(std::strlen(kPlayerStatsSample)),
                          &size);
    ReleaseDC(window, dc);
    const int32_t needed = size.cx + 8;
    // The work area of the monitor the window goes to; a preview's window is
    // a child placed in its parent's coordinates and has none.
    PlayerRect work{};
    bool haveWork = false;
    if (s.saverMode <= 3) {
      RECT target{x, y, x + (width < needed ? needed : width), y + height + size.cy};
      MONITORINFO info{};
      info.cbSize = sizeof info;
      HMONITOR monitor = MonitorFromRect(&target, MONITOR_DEFAULTTONEAREST);
      if (monitor && GetMonitorInfoA(monitor, &info)) {
        work = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
        haveWork = true;
      }
    }
    const PlayerWindowPlace place =
        PlayerPlaceWithStats(x, y, width, height, needed, size.cy, haveWork ? &work : nullptr);
    s.posX += place.videoShift;
    x = place.x;
    y = place.y;
    width = place.width;
    height = place.height;
    s.statsRect = {0, s.posY, width, s.posY + size.cy};
    s.posY += size.cy;
  }
  SetWindowPos(window, HWND_TOP, x, y, width, height, 0);
  SendMessageA(window, WM_NCPAINT, 1, 0);
}

bool PlayerSetUpNextMovie(bool first) {
  PlayerState& s = g_player;
  static char word[kPlayerCommandTextBytes + 8];
  GetAndRemoveFirstQuoted(word, s.commandText);
  if (first && word[0] && s.commandText[0]) {
    s.listRepeat = s.playsLeft;
    s.playsLeft = 1;
  }

  if (s.rateNum != -1 && s.rateDen != -1)
    VexaSetNextFrameRate(static_cast<uint32_t>(s.rateNum), static_cast<uint32_t>(s.rateDen));
  if (s.soundTrackId != 0) {
    const uint32_t id = static_cast<uint32_t>(s.soundTrackId);
    VexaSetNextSoundTracks(1, &id);
  }
  if (s.readSpeed != 0) VexaSetNextReadSpeed(static_cast<uint32_t>(s.readSpeed));
  if (s.readBufferSize != -1) VexaSetNextReadBuffer(static_cast<uint32_t>(s.readBufferSize));

  static PlayerName name;
  if (!PlayerClassifyName(word, &name)) {
    VexaSetErrorText("Error opening file.");
    return OpenFailed(VexaGetErrorText(), word);
  }
  if (name.kind != PlayerNameKind::kOwnFile && PlayerFrontEndPresent() && PlayerVersionCheck())
    return false;
  if (name.kind == PlayerNameKind::kPlain) {
    s.movie = VexaMovieOpen(name.path, s.openFlags);
  } else {
    const bool own = name.kind == PlayerNameKind::kOwnFile;
    HANDLE h =
        OpenAt(name.path, name.offset, own ? "Error opening EXE file." : "Error opening file.");
    if (h) {
      s.fileHandle = h;
      s.movie = VexaMovieOpen(h, s.openFlags | kVexaOpenHandle);
    }
  }
  if (!s.movie) return OpenFailed(VexaGetErrorText(), word);

  VexaMovie* m = s.movie;
  TellMissingTrack(s, m, word);
  PlayerSizeMovie(s, &m->width, &m->height, &m->flags);
  if (s.blackScreen || s.showStats) s.awaitingFirstFrame = 0;

  HWND window = static_cast<HWND>(s.window);
  s.display = VexaDisplayOpen(window, m->width, m->height, s.displayFlags);
  if (s.oldDisplay) {
    VexaDisplayClose(s.oldDisplay);
    s.oldDisplay = nullptr;
    if (!s.display) s.display = VexaDisplayOpen(window, m->width, m->height, s.displayFlags);
  }
  if (!s.display) return OpenFailed(VexaDisplayGetErrorText(), word);
  VexaDisplay* d = s.display;
  VexaDisplaySetScale(d, s.destWidth, s.destHeight);

  if (s.posX == kPlayerCentred)
    s.posX = PlayerCentre(d->windowWidth, d->screenWidth, d->clientOffsetX, true);
  if (s.posY == kPlayerCentred)
    s.posY = PlayerCentre(d->windowHeight, d->screenHeight, d->clientOffsetY, false);
  // A preview's window is a child of the preview window and sized to it: the
  // screen-covering black window would put the picture outside it.
  if (s.blackScreen && s.saverMode <= 3) {
    VexaDisplayAlignPosition(d, &s.posX, &s.posY);
    PlayerSizeWindow(static_cast<int32_t>(d->screenWidth + d->frameWidth), -d->clientOffsetX,
                     -d->clientOffsetY, static_cast<int32_t>(d->screenHeight + d->frameHeight));
  } else {
    const int32_t x = s.posX, y = s.posY;
    s.posX = s.posY = 0;
    PlayerSizeWindow(static_cast<int32_t>(d->windowWidth), x, y,
                     static_cast<int32_t>(d->windowHeight));
  }
  ShowWindow(window, SW_SHOWNORMAL);
  VexaDisplayWindowMoved(d, s.posX, s.posY);

  const uint32_t mode = (m->flags & kVexaOpenScaleMask) >> kVexaOpenScaleShift;
  if (mode == 2 || mode == 5 || mode == 6) {
    RECT r{s.posX, s.posY, s.posX + static_cast<LONG>(s.destWidth),
           s.posY + static_cast<LONG>(s.destHeight)};
    InvalidateRect(window, &r, FALSE);
    s.awaitingFirstFrame = 0;
    s.paintVideoArea = 1;
  } else {
    s.paintVideoArea = 0;
  }
  if (s.saverMode == 2 && !s.saverRunningSet) {
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 1, nullptr, 0);
    s.saverRunningSet = 1;
  }
  if (!s.timerPeriodSet) {
    timeBeginPeriod(1);
    s.timerPeriodSet = 1;
  }
  return true;
}
