// The host dialog runner: a modeless dialog made from the host's template
// "QELDialog", the host's work function on a worker thread, and a message pump
// that runs until the dialog has ended. The pump then keeps taking messages
// until the work function has returned, so the result is always the work's
// and the worker never outlives the call.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "common/api.h"
#include "qelutil.h"
#include "utility/status/host_dialog.h"
#include "utility/status/status_rules.h"

using namespace vexa::status;

namespace {

// Process globals of the one dialog. The dialog thread writes the handles and
// callbacks before the worker starts; the atomics are shared with the worker.
struct QELDialogState {
  HWND owner = nullptr;
  std::atomic<HWND> dialog{nullptr};
  HINSTANCE instance = nullptr;
  char caption[kTextBytes] = {};
  uintptr_t parameter = 0;
  std::atomic<bool> closeWhenDone{false};
  QELDialogWorkFn work = nullptr;
  QELDialogCommandFn command = nullptr;
  std::atomic<QELDialogTimerFn> timer{nullptr};
  std::atomic<QELDialogFilterFn> filter{nullptr};
  std::atomic<bool> finished{true};
  std::atomic<uint32_t> result{0};
};
QELDialogState g;

// Sent by QELDialogSetTimer from another thread: timers belong to the thread
// of their window, so the dialog's own thread starts it (wParam: interval).
constexpr UINT kSetTimerMessage = kWorkDoneMessage + 1;
constexpr UINT_PTR kTimerId = 1;

uint32_t Command(uint32_t id, HWND dialog) {
  return g.command ? g.command(id, dialog) : 0;
}

void PlaceOnOwner(HWND dialog) {
  RECT o, d;
  if (!GetWindowRect(g.owner, &o) || !GetWindowRect(dialog, &d)) return;
  Point p = PlaceDialog({o.left, o.top, o.right, o.bottom}, {d.left, d.top, d.right, d.bottom},
                        GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  SetWindowPos(dialog, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FocusDefaultButton(HWND dialog) {
  HWND first = GetWindow(dialog, GW_CHILD);
  for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[16];
    if (GetClassNameA(c, cls, sizeof cls) && lstrcmpiA(cls, "Button") == 0 &&
        (GetWindowLongA(c, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) {
      SetFocus(c);
      return;
    }
  }
  if (first) SetFocus(first);
}

LRESULT CALLBACK QELDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (QELDialogFilterFn filter = g.filter.load()) {
    intptr_t r = filter(hwnd, msg, wp, lp);
    if (r) return r;
  }
  switch (msg) {
    case WM_CREATE:
      if (g.owner && IsWindow(g.owner)) PlaceOnOwner(hwnd);
      break;
    case WM_DESTROY:
      g.dialog = nullptr;
      PostQuitMessage(0);
      break;
    case WM_SETFOCUS:
      FocusDefaultButton(hwnd);
      return 0;
    case WM_CLOSE:
      if (g.finished) {
        DestroyWindow(hwnd);
      } else {
        Command(IDCANCEL, hwnd);
      }
      return 1;
    case WM_QUERYENDSESSION:
      return g.finished || Command(IDCANCEL, hwnd) == 0;
    case WM_COMMAND:
      if (Command(LOWORD(wp), hwnd) == 0) DestroyWindow(hwnd);
      return 0;
    case WM_TIMER:
      if (QELDialogTimerFn timer = g.timer.load()) timer(hwnd);
      return 0;
    case kWorkDoneMessage:
      if (g.closeWhenDone) {
        DestroyWindow(hwnd);
      } else {
        SetFocus(reinterpret_cast<HWND>(wp));
      }
      return 0;
    case kSetTimerMessage:
      return static_cast<LRESULT>(SetTimer(hwnd, kTimerId, static_cast<UINT>(wp), nullptr));
  }
  return DefDlgProcA(hwnd, msg, wp, lp);
}

DWORD WINAPI Worker(LPVOID) {
  uint32_t r = g.work ? g.work(g.parameter, g.dialog.load()) : 0;
  g.result = r;
  if (HWND dialog = g.dialog.load(); dialog && IsWindow(dialog)) {
    if (r) {
      g.closeWhenDone = true;
    } else {
      SetDlgItemTextA(dialog, IDCANCEL, "&Done");
      char title[kTextBytes + 8];
      std::snprintf(title, sizeof title, "%s - Done!", g.caption);
      SetWindowTextA(dialog, title);
    }
    PostMessageA(dialog, kWorkDoneMessage, reinterpret_cast<WPARAM>(dialog), 0);
  }
  g.finished = true;
  return 0;
}

void DispatchDialogMessage(MSG& msg) {
  HWND dialog = g.dialog.load();
  if (dialog && IsDialogMessageA(dialog, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

UINT BoxFlags(const BoxChoice& c) {
  static const UINT kButtons[] = {MB_YESNO, MB_YESNOCANCEL, MB_OK, MB_OKCANCEL};
  static const UINT kDefaults[] = {MB_DEFBUTTON1, MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3};
  return kButtons[static_cast<int>(c.buttons)] | kDefaults[c.defaultButton];
}

}  // namespace

void* QELDialogBoxOwner() {
  HWND dialog = g.dialog.load();
  return dialog ? dialog : g.owner;
}

const char* QELDialogCaption() {
  return g.caption;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELDialogInit(void* instance, void* owner, uintptr_t parameter,
                                                 int32_t showCommand, uint32_t closeWhenDone,
                                                 QELDialogWorkFn work, QELDialogCommandFn command) {
  if (g.dialog.load()) return 0;  // one dialog per process
  g.instance = static_cast<HINSTANCE>(instance);
  g.owner = static_cast<HWND>(owner);
  g.parameter = parameter;
  g.closeWhenDone = closeWhenDone != 0;
  g.work = work;
  g.command = command;
  g.result = 0;
  g.finished = true;  // no work yet: a close request ends the dialog

  WNDCLASSA wc = {};
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = QELDialogProc;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = g.instance;
  wc.hIcon = LoadIconA(g.instance, "Vexa");
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "QELClass";
  RegisterClassA(&wc);  // already registered by an earlier run: fine

  HWND dialog = CreateDialogParamA(g.instance, "QELDialog", nullptr, nullptr, 0);
  if (!dialog) {
    MessageBoxA(g.owner, "Couldn't create window.", g.caption, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  g.dialog = dialog;
  GetWindowTextA(dialog, g.caption, sizeof g.caption);
  ShowWindow(dialog, showCommand);
  UpdateWindow(dialog);
  SetFocus(dialog);

  g.finished = false;
  HANDLE worker = CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr);
  if (!worker) {
    Worker(nullptr);  // no thread: the work runs here, the pump follows
  }

  // Until the dialog has ended. A quit message while the dialog still exists
  // was posted by the host (its owner window closed): the dialog ends, and the
  // quit is put back for the host's own loop once the work is done.
  MSG msg;
  bool hostQuit = false;
  int quitCode = 0;
  for (;;) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      if (HWND d = g.dialog.load()) {
        hostQuit = true;
        quitCode = static_cast<int>(msg.wParam);
        DestroyWindow(d);  // posts our own quit message
        continue;
      }
      break;
    }
    DispatchDialogMessage(msg);
  }
  // The work may still run (a command callback let the dialog end): wait for
  // it, keeping this thread's windows answering meanwhile.
  while (worker) {
    DWORD w = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
    if (w != WAIT_OBJECT_0 + 1) break;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        hostQuit = true;
        quitCode = static_cast<int>(msg.wParam);
        continue;
      }
      DispatchDialogMessage(msg);
    }
  }
  if (worker) CloseHandle(worker);
  if (hostQuit) PostQuitMessage(quitCode);
  return g.result;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELDialogAsk(const char* text, uint32_t flags) {
  int r = MessageBoxA(static_cast<HWND>(QELDialogBoxOwner()), text ? text : "", g.caption,
                      BoxFlags(AskChoice(flags)) | MB_ICONQUESTION);
  return r == IDYES ? 1 : r == IDNO ? 0 : 2;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELDialogMessage(const char* text, uint32_t flags) {
  int r = MessageBoxA(static_cast<HWND>(QELDialogBoxOwner()), text ? text : "", g.caption,
                      BoxFlags(MessageChoice(flags)) | MB_ICONINFORMATION);
  return r == IDOK ? 0 : 2;
}

VEXA_EXTERN_C uintptr_t VEXA_WINAPI QELDialogSetTimer(QELDialogTimerFn timer,
                                                      uint32_t milliseconds) {
  g.timer = timer;
  HWND dialog = g.dialog.load();
  if (!dialog) return 0;
  if (GetWindowThreadProcessId(dialog, nullptr) == GetCurrentThreadId()) {
    return SetTimer(dialog, kTimerId, milliseconds, nullptr);
  }
  DWORD_PTR r = 0;
  SendMessageTimeoutA(dialog, kSetTimerMessage, milliseconds, 0, SMTO_NORMAL, 5000, &r);
  return r;
}

VEXA_EXTERN_C QELDialogFilterFn VEXA_WINAPI QELDialogSetFilter(QELDialogFilterFn filter) {
  g.filter = filter;
  return filter;
}
