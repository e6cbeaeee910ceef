// The window procedure of the class "VexaWin" and its paint handler.
#include <windowsx.h>

#include "decoder/display/display.h"
#include "decoder/movie/movie.h"
#include "player/control.h"
#include "player/player_win32.h"

namespace {

// Wraps PlayerVerifySaverPassword so it can be passed as the callback of PlayerSaverExit and
// PlayerOnMouseMove.
bool CheckPassword(PlayerState& s) {
  return PlayerVerifySaverPassword(s);
}

}  // namespace

void PlayerPaint(HWND window) {
  PlayerState& s = g_player;
  VexaDisplay* d = s.display;
  // Validating the video rectangle before BeginPaint takes it out of the update region, so the
  // black fill below is clipped around the video and does not overwrite it.
  if (d && !s.paintVideoArea && !s.awaitingFirstFrame) {
    RECT video{d->videoClientX, d->videoClientY, d->videoClientX + static_cast<LONG>(d->destWidth),
               d->videoClientY + static_cast<LONG>(d->destHeight)};
    ValidateRect(window, &video);
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  // While the first frame is awaited, nothing is filled.
  if (!s.awaitingFirstFrame) {
    RECT all{0, 0, 4096, 4096};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  s.copyFlags |= 0x80000000u;
  if (d) VexaDisplayBlitRects(d, nullptr, 1);
  EndPaint(window, &ps);
}

LRESULT CALLBACK PlayerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PlayerState& s = g_player;
  const bool runMode = PlayerInRunMode(s);
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SETFOCUS:
      // Unless playUnfocused is set, gaining focus restores the user's pause state and losing
      // focus forces a pause.
      if (!s.playUnfocused) {
        VexaMoviePause(s.movie, s.userPause);
        s.focused = 1;
      }
      break;
    case WM_KILLFOCUS:
      if (!s.playUnfocused) {
        VexaMoviePause(s.movie, 1);
        s.focused = 0;
      }
      break;
    case WM_PAINT:
      PlayerPaint(window);
      return 0;
    // Reporting the background as erased leaves all drawing to PlayerPaint.
    case WM_ERASEBKGND:
      return 1;
    case WM_ACTIVATEAPP:
      // wParam 0 means the application is being deactivated.
      if (runMode && wParam == 0) {
        if (s.saverMode == 1 || PlayerVerifySaverPassword(s)) {
          PlayerQuitRequest(s);
          return 0;
        }
      }
      break;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      // The position is offset by posX/posY, aligned by the display, then shifted back; for
      // example, if pos->x is 100 and posX is 8, 108 is aligned and posX is subtracted again.
      if (!(pos->flags & SWP_NOMOVE) && s.display) {
        int32_t x = pos->x + s.posX, y = pos->y + s.posY;
        VexaDisplayAlignPosition(s.display, &x, &y);
        pos->x = x - s.posX;
        pos->y = y - s.posY;
      }
      break;
    }
    case WM_WINDOWPOSCHANGED:
      if (s.display) VexaDisplayWindowMoved(s.display, s.posX, s.posY);
      break;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (runMode && PlayerSaverExit(s, CheckPassword)) return 0;
      break;
    case WM_CHAR:
      PlayerOnChar(s, static_cast<uint32_t>(wParam));
      return 0;
    case WM_SYSCOMMAND:
      if (runMode) {
        // The low four bits of the command are masked off before comparing with SC_ values.
        const WPARAM c = wParam & 0xFFF0;
        // In run mode, window switching, closing and screen-saver start are swallowed.
        if (c == SC_NEXTWINDOW || c == SC_PREVWINDOW || c == SC_CLOSE || c == SC_SCREENSAVE)
          return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (PlayerOnMouseMove(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), CheckPassword)) return 0;
      break;
    case WM_LBUTTONUP:
      if (s.logoShown) PlayerOpenHomePage();
      break;
    case WM_POWERBROADCAST:
      if (runMode && wParam == 4) {
        PlayerQuitRequest(s);
        return 0;
      }
      break;
    default:
      break;
  }
  // Every message not answered above also gets default handling.
  return DefWindowProcA(window, message, wParam, lParam);
}
