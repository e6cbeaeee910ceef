// The main loop: messages first, then a frame when one is due, small sleeps
// otherwise; the end of each movie, the list passes, the logo and the quit.
#include <windows.h>
// windows.h first: mmsystem.h needs its types.
#include <mmsystem.h>

#include <cstdio>
#include <cstring>

#include "common/timer.h"
#include "decoder/display/display.h"
#include "decoder/movie/movie.h"
#include "player/control.h"
#include "player/player_win32.h"
#include "player/texts.h"

namespace {

// Draws the current movie's live statistics as one line centred in statsRect, yellow on an opaque
// black band.
void DrawStats() {
  PlayerState& s = g_player;
  VexaLiveStats stats{};
  VexaMovieLiveStats(s.movie, &stats);
  char text[256];
  PlayerFormatStats(text, sizeof text, stats);
  HWND window = static_cast<HWND>(s.window);
  HDC dc = GetDC(window);
  SetTextColor(dc, RGB(255, 255, 0));
  SetBkColor(dc, RGB(0, 0, 0));
  SetTextAlign(dc, TA_CENTER);
  RECT r{s.statsRect.left, s.statsRect.top, s.statsRect.right, s.statsRect.bottom};
  ExtTextOutA(dc, s.statsRect.right / 2, s.statsRect.top, ETO_OPAQUE, &r, text,
              static_cast<UINT>(std::strlen(text)), nullptr);
  ReleaseDC(window, dc);
}

void FillClientBlack() {
  HWND window = static_cast<HWND>(g_player.window);
  HDC dc = GetDC(window);
  // Covers the client area up to 4096 pixels each way; drawing is clipped to the window's client
  // DC.
  RECT r{0, 0, 4096, 4096};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(window, dc);
}

// Next movie: the old surface stays open until the new one is.
bool NextMovie() {
  PlayerState& s = g_player;
  PlayerCloseMovie();
  // Handing the surface to oldDisplay lets PlayerSetUpNextMovie open the new one first, and retry
  // after the old one is closed if that open fails.
  s.oldDisplay = s.display;
  s.display = nullptr;
  if (s.fileHandle) {
    CloseHandle(static_cast<HANDLE>(s.fileHandle));
    s.fileHandle = nullptr;
  }
  s.playsLeft = 1;
  // In a windowed run the next movie starts where the window now is, so a moved window keeps its
  // place.
  if (!s.blackScreen) {
    RECT r{};
    GetWindowRect(static_cast<HWND>(s.window), &r);
    s.posX = r.left;
    s.posY = r.top;
  }
  return PlayerSetUpNextMovie(false);
}

int Quit() {
  PlayerState& s = g_player;
  if (s.timerPeriodSet) timeEndPeriod(1);
  if (s.saverRunningSet) SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 0, nullptr, 0);
  static char text[kPlayerSummaryBytes];
  bool show = false;
  if (s.showSummary) {
    // The summary is formatted before PlayerCloseAll, which closes the display whose style and
    // screen mode it reports.
    PlayerSurfaceInfo info{VexaDisplayStyleName(s.display), 0, 0, 0};
    if (s.display) {
      info.screenWidth = s.display->screenWidth;
      info.screenHeight = s.display->screenHeight;
      info.screenDepth = s.display->screenDepth;
    }
    show = PlayerFormatSummary(text, sizeof text, s.summary, info);
    if (!show) s.showSummary = 0;
  }
  PlayerCloseAll();
  if (show) {
    Sleep(10);
    MessageBoxA(nullptr, text, "Vexa Playback Summary", MB_OK | MB_ICONINFORMATION);
  }
  return 0;
}

}  // namespace

void PlayerCloseMovie() {
  if (g_player.movie) VexaMovieClose(g_player.movie);
  g_player.movie = nullptr;
}

void PlayerCloseAll() {
  PlayerState& s = g_player;
  PlayerCloseMovie();
  if (s.fileHandle) CloseHandle(static_cast<HANDLE>(s.fileHandle));
  s.fileHandle = nullptr;
  VexaDisplayClose(s.display);
  VexaDisplayClose(s.oldDisplay);
  s.display = s.oldDisplay = nullptr;
}

void PlayerShowFrame() {
  PlayerState& s = g_player;
  VexaMovie* m = s.movie;
  if (!m) return;
  s.awaitingFirstFrame = 0;
  VexaMovieDecodeFrame(m);
  VexaDisplay* d = s.display;
  if (d && VexaDisplayLock(d)) {
    VexaMovieCopyRectBounded(m, d->lockedPointer, d->lockedPitch, d->videoHeight, 0, 0, 0, 0,
                             m->width, m->height, d->displayFlags | s.copyFlags, d->lockedBytes);
    // The top bit of copyFlags applies to one copy only and is cleared after it.
    s.copyFlags &= ~0x80000000u;
    VexaDisplayUnlock(d);
  }
  if (d) {
    const uint32_t n = VexaMovieChangedRects(m, d->displayFlags);
    VexaDisplayBlitRects(d, m->changedRects, n);
  }
  PlayerAfterFrame(s);
  if (s.showStats) DrawStats();
  // With a user pause on, the movie is paused again after each frame it shows.
  if (s.userPause) VexaMoviePause(m, 1);
}

void PlayerShowLogo() {
  PlayerState& s = g_player;
  // The finished movie's summary is kept before that movie is closed for the logo.
  VexaMovieSummary(s.movie, &s.summary);
  uint32_t bytes = 0;
  const void* image = PlayerLogoImage(&bytes);
  VexaMovie* logo = image ? VexaMovieOpenImage(image, bytes, kVexaOpenMemory) : nullptr;
  PlayerCloseMovie();
  s.logoShown = 1;
  if (!logo) {
    // With no logo, logoEndTime 0 and a null movie make the main loop close the window on its next
    // pass.
    s.logoEndTime = 0;
    return;
  }
  s.movie = logo;
  FillClientBlack();
  s.playsLeft = -1;
  // The logo stays for 2250 ms of QELTimerRead time.
  s.logoEndTime = QELTimerRead() + 2250;
  s.showStats = 0;
  s.userPause = 0;
  VexaDisplay* d = s.display;
  // The current surface is reused when the logo fits in its video area; otherwise a surface of the
  // logo's own size is opened.
  if (d && d->videoWidth >= logo->width && d->videoHeight >= logo->height) {
    VexaDisplayClear(d);
  } else {
    if ((s.displayFlags & 0x800000u) &&
        (s.screenWidth < logo->width || s.screenHeight < logo->height)) {
      s.displayFlags &= ~0x800000u;
      VexaDisplayClose(s.display);
      s.display = nullptr;
      s.blackScreen = 0;
    }
    // The logo is shown at its own size: no scale kinds.
    VexaDisplay* next =
        VexaDisplayOpen(s.window, logo->width, logo->height, s.displayFlags & ~0xFF000000u);
    // With the movie closed, the main loop closes the window on its next pass.
    if (!next) {
      PlayerCloseMovie();
      return;
    }
    VexaDisplayClose(s.display);
    s.display = d = next;
    if (!s.blackScreen) {
      SetWindowPos(static_cast<HWND>(s.window), HWND_TOP,
                   (static_cast<int32_t>(s.screenWidth) - static_cast<int32_t>(logo->width)) / 2,
                   (static_cast<int32_t>(s.screenHeight) - static_cast<int32_t>(logo->height)) / 2,
                   static_cast<int>(d->windowWidth), static_cast<int>(d->windowHeight), 0);
      SendMessageA(static_cast<HWND>(s.window), WM_NCPAINT, 1, 0);
      s.posX = s.posY = 0;
    }
  }
  VexaDisplaySetScale(d, d->videoWidth, d->videoHeight);
  // Centres the logo in the video area by adding half the spare size to the position.
  s.posY += (static_cast<int32_t>(d->videoHeight) - static_cast<int32_t>(logo->height)) / 2;
  s.posX += (static_cast<int32_t>(d->videoWidth) - static_cast<int32_t>(logo->width)) / 2;
  VexaDisplayWindowMoved(d, s.posX, s.posY);
}

int PlayerMainLoop() {
  PlayerState& s = g_player;
  PlayerIdle idle;
  for (;;) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return Quit();
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    // For 500 ms after startDelayTime is set, only messages are handled.
    if (s.startDelayTime) {
      if (QELTimerRead() - s.startDelayTime > 500) s.startDelayTime = 0;
      continue;
    }
    const bool due = s.movie && VexaMovieShouldWait(s.movie) == 0;
    // A frame or the end of the movie is handled only when the movie is due or quit request 1 is
    // set, and never once closing.
    const bool waits = (!due && s.quitRequest != 1) || s.closing;
    if (!waits) {
      if (s.endMovie || s.quitRequest == 1) {
        if (PlayerEndOfMovie(s) == PlayerNext::kNextMovie) {
          // A failed set-up has already shown its error and closed everything, so the loop ends
          // with 1.
          if (!NextMovie()) return 1;
          // A fresh PlayerIdle starts the sleep pacing over for the new movie.
          idle = PlayerIdle();
        } else {
          PlayerShowLogo();
          PlayerShowFrame();
        }
      } else {
        PlayerShowFrame();
      }
    }
    // The time actually slept, as measured by QELTimerRead, is reported back to idle.
    if (const uint32_t ms = idle.Pass(s, waits)) {
      const uint32_t start = QELTimerRead();
      Sleep(ms);
      idle.Slept(QELTimerRead() - start);
    }
    if (s.logoShown && !s.closing &&
        (static_cast<int32_t>(QELTimerRead() - s.logoEndTime) > 0 || !s.movie ||
         s.quitRequest == 2)) {
      s.closing = 1;
      DestroyWindow(static_cast<HWND>(s.window));
    }
  }
}
