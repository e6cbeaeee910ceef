/*
 * Runs a background thread that finds this process's visible dialog-class windows, records each
 * one's title, text, buttons, default and owner, and posts a button click so no box stays open.
 * Run polls every 5 ms and hands each new box to Handle, which uses the oldest queued answer or
 * else the box's default. answers_, seen_ and handled_ are shared with the test thread under
 * mutex_. The watchdog thread waits on an event that its destructor sets, and ends the process if
 * the time runs out first.
 */
#include "box_answerer.h"

#include <algorithm>
#include <cstdio>

namespace vexatest {

// Uses a 2-second send time-out so a hung window cannot stall the answerer; on failure or time-out
// the text is empty, and longer texts stop at 2047 characters.
std::string WindowText(HWND window) {
  char text[2048] = {};
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                           SMTO_NORMAL, 2000, &got)) {
    return std::string();
  }
  return text;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD ms) {
  DWORD start = GetTickCount();
  while (!condition()) {
    // Unsigned subtraction stays right across the tick counter's wrap.
    if (GetTickCount() - start > ms) return false;
    Sleep(5);
  }
  return true;
}

// thread_ is declared last, so the mutex and the lists exist before Run starts.
BoxAnswerer::BoxAnswerer() : thread_([this] { Run(); }) {}

BoxAnswerer::~BoxAnswerer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  thread_.join();
}

void BoxAnswerer::Answer(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(id);
}

std::vector<SeenBox> BoxAnswerer::Seen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

size_t BoxAnswerer::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_.size();
}

bool BoxAnswerer::WaitFor(size_t n, DWORD ms) {
  return WaitUntil([&] { return Count() >= n; }, ms);
}

void BoxAnswerer::Handle(HWND box) {
  SeenBox seen;
  seen.title = WindowText(box);
  // The text is the static control with the longest text (the icon has none).
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[32];
    GetClassNameA(c, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") != 0) continue;
    std::string t = WindowText(c);
    if (t.size() > seen.text.size()) seen.text = t;
  }
  // The default button is the one with the default push-button style.
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // Tests each child's button-type bits; if several match, the last one wins.
    if ((GetWindowLongA(c, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) seen.defaultId = GetDlgCtrlID(c);
  }
  seen.yes = GetDlgItem(box, IDYES) != nullptr;
  seen.no = GetDlgItem(box, IDNO) != nullptr;
  seen.cancel = GetDlgItem(box, IDCANCEL) != nullptr;
  seen.ok = GetDlgItem(box, IDOK) != nullptr;
  seen.owner = GetWindow(box, GW_OWNER);
  int id = seen.defaultId ? seen.defaultId : IDOK;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!answers_.empty()) {
      id = answers_.front();
      answers_.pop_front();
    }
    seen_.push_back(seen);
    handled_.push_back(box);
  }
  // Posted, not sent, so this thread never waits on the box's own thread.
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

void BoxAnswerer::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      // Drops closed boxes, so a later window that reuses a handle value is answered again.
      handled_.erase(
          std::remove_if(handled_.begin(), handled_.end(), [](HWND h) { return !IsWindow(h); }),
          handled_.end());
    }
    std::vector<HWND> boxes;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          char cls[16];
          if (pid == GetCurrentProcessId() && IsWindowVisible(h) &&
              GetClassNameA(h, cls, sizeof cls) && lstrcmpA(cls, "#32770") == 0) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    for (HWND box : boxes) {
      bool known;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        known = std::find(handled_.begin(), handled_.end(), box) != handled_.end();
      }
      // Handle takes mutex_ itself, so the lookup's lock is released first; std::mutex is not
      // recursive.
      if (!known) Handle(box);
    }
    Sleep(5);
  }
}

// done_ is declared before thread_, so the event exists before the wait; it is manual-reset, so
// once set it stays set.
Watchdog::Watchdog(DWORD seconds)
    : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), thread_([this, seconds] {
        if (WaitForSingleObject(done_, seconds * 1000) == WAIT_TIMEOUT) {
          std::fprintf(stderr, "watchdog: test hung, ending the process\n");
          std::fflush(stderr);
          TerminateProcess(GetCurrentProcess(), 3);
        }
      }) {}

// Set, then join, then close: closing first would leave the thread waiting on a closed handle.
Watchdog::~Watchdog() {
  SetEvent(done_);
  thread_.join();
  CloseHandle(done_);
}

}  // namespace vexatest
