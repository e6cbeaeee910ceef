// Test-side helpers for window tests under wine: a thread that finds the
// message boxes of this process, records them and presses a button, so no box
// is ever left waiting; a watchdog that ends a hung test program; and a wait
// for a condition with a deadline.
#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexatest {

struct SeenBox {
  std::string title, text;
  int defaultId = 0;
  bool yes = false, no = false, cancel = false, ok = false;
  HWND owner = nullptr;
};

class BoxAnswerer {
 public:
  BoxAnswerer();
  ~BoxAnswerer();
  // The button pressed in the next box; without a queued answer the box's
  // default button is pressed.
  void Answer(int id);
  std::vector<SeenBox> Seen();
  size_t Count();
  // Waits until n boxes have been answered (false after the deadline).
  bool WaitFor(size_t n, DWORD ms = 10000);

 private:
  void Run();
  void Handle(HWND box);
  std::mutex mutex_;  // guards answers_, seen_, handled_
  std::deque<int> answers_;
  std::vector<SeenBox> seen_;
  std::vector<HWND> handled_;  // boxes answered and not yet gone
  bool stop_ = false;
  std::thread thread_;
};

// Ends the process with exit code 3 when it is still alive after `seconds`.
class Watchdog {
 public:
  explicit Watchdog(DWORD seconds);
  ~Watchdog();

 private:
  HANDLE done_;
  std::thread thread_;
};

// Polls the condition every few milliseconds; false after the deadline.
bool WaitUntil(const std::function<bool()>& condition, DWORD ms = 10000);
std::string WindowText(HWND window);

}  // namespace vexatest
