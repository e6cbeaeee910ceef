// The status window: a small window with a status text, a subtitle and a
// Cancel button, driven by the thread that opened it pumping messages through
// these functions. Its destruction is noted in its own state, never with a
// quit message, so it never ends the message loop of a host dialog or of the
// host on the same thread; a quit message it meets is put back for its owner.
#include <windows.h>

#include <cstring>

#include "common/api.h"
#include "platform/ui.h"
#include "qelutil.h"
#include "utility/status/status_rules.h"

using namespace vexa::status;

namespace {

// Process globals, used only by the thread that opened the window.
struct StatusWindowState {
  // Non-null while a status window is open. WM_DESTROY and DestroyStatusWindow clear it.
  HWND window = nullptr;
  HWND button = nullptr;
  HWND owner = nullptr;
  HINSTANCE instance = nullptr;
  char className[kClassNameBytes] = {};
  char subtitle[kTextBytes] = {};
  char status[kTextBytes] = {};
  StatusCancelHook hook = nullptr;
  bool cancelled = false;
  // Also counts the calls made after cancelling. StatusClose compares it with a noted value to see
  // that Done or the close box was used while it waits.
  uint32_t askCount = 0;  // StatusDoCancel calls
  // Set by StatusInit; when true, StatusClose destroys the window at once.
  bool noWait = false;
  bool ended = false;  // destroyed and not yet reported by a pump
  HICON icon = nullptr;
  HFONT subtitleFont = nullptr;
  HMENU systemMenu = nullptr;
  // Taken once when the window opens; Paint fills it and places both baselines from its height.
  RECT client = {};
};
StatusWindowState g;

constexpr int kButtonId = IDCANCEL;
constexpr UINT kReportTimeoutMs = 5000;

// The button goes first. The window's WM_DESTROY sets ended, so the next Pump returns 1 unless
// StatusClose clears it.
void DestroyStatusWindow() {
  if (g.button) DestroyWindow(g.button);
  g.button = nullptr;
  if (g.window) DestroyWindow(g.window);  // WM_DESTROY clears g.window
  g.window = nullptr;
}

bool Visible() {
  return g.window && IsWindowVisible(g.window);
}

// Gives an empty caption when there is no window, else the title cut to 255 characters.
void Title(char (&caption)[kCaptionBytes]) {
  caption[0] = 0;
  if (g.window) GetWindowTextA(g.window, caption, sizeof caption);
}

// Dispatches one message as the status window's pump does.
void Dispatch(MSG& msg) {
  if (g.window && IsDialogMessageA(g.window, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

// Takes every pending message; non-zero when the window has ended since the
// last pump, or when a quit message came (it is put back for the owner's loop).
uint32_t Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posting the quit again lets the owner's loop still end. ended is cleared because this
      // return already reports a stop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      g.ended = false;
      return 1;
    }
    Dispatch(msg);
  }
  if (!g.ended) return 0;
  g.ended = false;
  return 1;
}

void SetMenuItem(UINT item, bool enabled) {
  if (g.systemMenu)
    EnableMenuItem(g.systemMenu, item, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // The client area is filled here because WM_ERASEBKGND returns 1 without erasing.
  HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(dc, &g.client, grey);
  DeleteObject(grey);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  int h = g.client.bottom - g.client.top;
  int cx = (g.client.left + g.client.right) / 2;
  TextOutA(dc, cx, g.client.top + StatusTextBaseline(h), g.status,
           static_cast<int>(std::strlen(g.status)));
  // The subtitle font is made at the first paint from the height of the current font, and kept
  // until StatusClose deletes it.
  if (!g.subtitleFont) {
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    g.subtitleFont = CreateFontA(tm.tmHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  }
  // If the font couldn't be made, the subtitle uses the current font and nothing is restored.
  HGDIOBJ old = g.subtitleFont ? SelectObject(dc, g.subtitleFont) : nullptr;
  TextOutA(dc, cx, g.client.top + SubtitleBaseline(h), g.subtitle,
           static_cast<int>(std::strlen(g.subtitle)));
  if (old) SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK StatusWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_DESTROY:
      // Only the tracked window marks itself ended; any other window of this class is ignored.
      if (hwnd == g.window) {
        g.window = nullptr;
        g.button = nullptr;
        g.ended = true;
      }
      return 0;
    case WM_SETFOCUS:
      if (g.button) SetFocus(g.button);
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_CLOSE:
      // The window is destroyed only once cancelling is confirmed or already done. While
      // StatusClose waits, cancelled is set, so the close box ends it without asking.
      if (StatusDoCancel()) DestroyStatusWindow();
      return 0;
    case WM_QUERYENDSESSION:
      // Lets the session end only when the user confirms cancelling or the job is already
      // cancelled.
      return StatusDoCancel() & 0xFF;
    case WM_ERASEBKGND:
      return 1;
    case WM_COMMAND:
      // The button never destroys the window here. During StatusClose's wait, the askCount change
      // ends the wait instead.
      if (LOWORD(wp) == kButtonId) StatusDoCancel();
      return 0;
    case WM_SYSCOMMAND:
      // A minimised window offers only Restore. Restoring also tells the owner, and break lets
      // DefWindowProcA carry out the command.
      if ((wp & 0xFFF0) == SC_MINIMIZE) {
        SetMenuItem(SC_RESTORE, true);
        SetMenuItem(SC_MINIMIZE, false);
      } else if ((wp & 0xFFF0) == SC_RESTORE) {
        if (g.owner && IsWindow(g.owner)) SendMessageA(g.owner, kOwnerRestoreMessage, 0, 0);
        SetMenuItem(SC_RESTORE, false);
        SetMenuItem(SC_MINIMIZE, true);
      }
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Runs after a message box, and only while the window is visible. It refocuses the button and
// repaints, and with raise it also brings the window to the front.
void AfterBox(bool raise) {
  if (!Visible()) return;
  if (raise) {
    BringWindowToTop(g.window);
    SetForegroundWindow(g.window);
    SetActiveWindow(g.window);
  }
  if (g.button) SetFocus(g.button);
  InvalidateRect(g.window, nullptr, TRUE);
}

}  // namespace

// Only records the values. Call it before StatusOpen, which builds the class name and loads the
// icon from the instance.
VEXA_EXTERN_C void* VEXA_WINAPI StatusInit(void* instance, void* owner, uint32_t noWait) {
  g.instance = static_cast<HINSTANCE>(instance);
  g.owner = static_cast<HWND>(owner);
  g.noWait = noWait != 0;
  return instance;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI StatusOpen(const char* caption, const char* subtitle,
                                              StatusCancelHook hook) {
  if (g.window) return 0;  // one status window per process
  g.hook = hook;
  CopyCut(g.subtitle, kTextBytes, subtitle);
  g.cancelled = false;
  g.ended = false;
  FormClassName(reinterpret_cast<uintptr_t>(g.instance), g.className);
  g.icon = LoadIconA(g.instance, MAKEINTRESOURCEA(101));
  WNDCLASSA wc = {};
  wc.lpfnWndProc = StatusWindowProc;
  wc.hInstance = g.instance;
  wc.hIcon = g.icon;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = g.className;
  // Fails when a class of this name is still registered, as when an earlier window was never
  // closed through StatusClose.
  if (!RegisterClassA(&wc)) return 0;

  StatusLayout l =
      ComputeStatusLayout(GetSystemMetrics(SM_CXSIZE), GetSystemMetrics(SM_CYCAPTION),
                          GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  char title[kCaptionBytes];
  CopyCut(title, sizeof title, caption);
  g.window = CreateWindowExA(WS_EX_DLGMODALFRAME, g.className, title,
                             WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_DLGFRAME | WS_VISIBLE,
                             l.x, l.y, l.width, l.height, nullptr, nullptr, g.instance, nullptr);
  if (!g.window) {
    // No window: leave no class behind, so a later job can open one.
    UnregisterClassA(g.className, g.instance);
    return 0;
  }
  g.button = CreateWindowExA(
      0, "Button", "&Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, l.buttonX,
      l.buttonY, l.buttonWidth, l.buttonHeight, g.window,
      reinterpret_cast<HMENU>(static_cast<intptr_t>(kButtonId)), g.instance, nullptr);
  GetClientRect(g.window, &g.client);
  g.systemMenu = GetSystemMenu(g.window, FALSE);
  SetMenuItem(SC_MOVE, true);
  SetMenuItem(SC_MINIMIZE, true);
  SetMenuItem(SC_RESTORE, false);
  SetMenuItem(SC_SIZE, false);
  SetMenuItem(SC_MAXIMIZE, false);
  // Set before the first Pump, so the first paint shows it.
  CopyCut(g.status, kTextBytes, "Loading...");
  Pump();
  if (g.button) SetFocus(g.button);
  return 1;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI StatusSet(const char* text) {
  if (!g.window) return 0;
  // A window that is neither minimised nor visible is shown and raised. The pumps around this may
  // end the window, hence the check before showing it.
  if (!IsIconic(g.window) && !IsWindowVisible(g.window)) {
    Pump();
    if (g.window) {
      ShowWindow(g.window, SW_SHOWNORMAL);
      BringWindowToTop(g.window);
      SetForegroundWindow(g.window);
    }
    Pump();
  }
  CopyCut(g.status, kTextBytes, text);
  if (g.window) InvalidateRect(g.window, nullptr, TRUE);
  // Returns 1 when the window has ended or a quit message came, else 0.
  return Pump();
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI StatusCheck(void) {
  return Pump();
}

VEXA_EXTERN_C void* VEXA_WINAPI StatusGetHWND(void) {
  // Boxes fall back to the owner while the window is hidden or gone.
  return Visible() ? g.window : g.owner;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI StatusAsk(const char* question, uint32_t noDefault) {
  char caption[kCaptionBytes];
  Title(caption);
  CopyCut(g.status, kTextBytes, question);
  // The question is shown as the status text, and the answer is appended, giving "Do you want to
  // cancel? No.".
  bool yes = plat::UiAskYesNo(StatusGetHWND(), g.status, caption, noDefault != 0);
  AppendCut(g.status, kTextBytes, yes ? " Yes." : " No.");
  AfterBox(false);
  Pump();
  return yes ? 1 : 0;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI StatusDoCancel(void) {
  ++g.askCount;
  // After cancelling, every call returns 1 without asking. The hook runs at most once per
  // StatusOpen, because StatusClose sets cancelled without calling it.
  if (g.cancelled) return 1;
  if (!StatusAsk("Do you want to cancel?", 1)) return 0;
  g.cancelled = true;
  if (g.hook) g.hook();
  return 1;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI StatusMessageTitle(const char* text, const char* caption,
                                                      uint32_t error) {
  plat::UiShowMessage(StatusGetHWND(), text, caption, error != 0);
  AfterBox(true);
  return Pump();
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI StatusMessage(const char* text, uint32_t error) {
  char caption[kCaptionBytes];
  Title(caption);
  return StatusMessageTitle(text, caption, error);
}

// Reports the final texts to the owner, then destroys the window or waits for Done. Returns 1 only
// when the class could be unregistered.
VEXA_EXTERN_C uint32_t VEXA_WINAPI StatusClose(uint32_t waitForDone) {
  bool waiting = false;
  uint32_t noted = 0;
  if (g.window) {
    if (g.owner && IsWindow(g.owner)) {
      char caption[kCaptionBytes], report[kTextBytes];
      Title(caption);
      uint32_t bytes = BuildReport(caption, g.subtitle, g.status, report);
      // An owner whose thread takes no messages cannot hold the close for ever.
      COPYDATASTRUCT cds;
      cds.dwData = kReportId;
      cds.cbData = bytes;
      cds.lpData = report;
      DWORD_PTR answer = 0;
      SendMessageTimeoutA(g.owner, WM_COPYDATA, reinterpret_cast<WPARAM>(g.window),
                          reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, kReportTimeoutMs, &answer);
    }
    // Waits only when the window outlived the report, noWait is off, the caller asked and the
    // window is visible. With cancelled set, Done or the close box just bumps askCount.
    if (g.window && !g.noWait && waitForDone && IsWindowVisible(g.window)) {
      noted = g.askCount;
      g.cancelled = true;
      if (g.button) SetWindowTextA(g.button, "&Done");
      waiting = true;
    } else {
      DestroyStatusWindow();
    }
  }
  // Wait for Done (or the close box) without spinning: sleep until a message.
  while (g.window) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        DestroyStatusWindow();
        break;
      }
      Dispatch(msg);
    } else if (waiting && g.askCount == noted) {
      // Sleeps only while no message is pending and no press has happened.
      WaitMessage();
    }
    // Any StatusDoCancel call during the wait ends it: the button, the close box or an
    // end-of-session query.
    if (waiting && g.askCount != noted) DestroyStatusWindow();
    if (!waiting) DestroyStatusWindow();
  }
  // Cleared so a later Pump does not report this close.
  g.ended = false;
  if (g.icon) DestroyIcon(g.icon);
  g.icon = nullptr;
  if (g.subtitleFont) DeleteObject(g.subtitleFont);
  g.subtitleFont = nullptr;
  g.systemMenu = nullptr;
  // The icon and font are freed before this. StatusOpen can register the class again only after
  // this succeeds.
  return UnregisterClassA(g.className, g.instance) ? 1 : 0;
}
