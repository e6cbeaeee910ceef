// The host dialog runner through qelutil.dll under wine, with this program's
// own template: the work beside the dialog, its result, the Done state, close
// requests that go to the host, the questions and messages over the dialog,
// the timer and the filter, the status window on either thread, an owner
// closed during the work and a missing template.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "box_answerer.h"
#include "qelutil.h"
#include "temp_dir.h"

using vexatest::BoxAnswerer;
using vexatest::WaitUntil;
using vexatest::WindowText;

namespace {

// QELDialogInit takes its template from this module; MissingTemplate passes qelutil.dll instead so
// that creation fails.
HINSTANCE Instance() {
  return GetModuleHandleA(nullptr);
}

// What the callbacks saw; each test resets it.
struct Host {
  static inline std::vector<uint32_t> commands;    // dialog thread; read after the run
  static inline std::atomic<int> commandCount{0};  // read by the worker meanwhile
  static inline std::atomic<bool> workEnded{false};
  static inline std::atomic<HWND> dialog{nullptr};
  static inline std::atomic<int> timerCalls{0}, filteredTimers{0}, reports{0};
  static inline std::string report;
  static inline uintptr_t parameter = 0;
  // Called from SetUp, since the static members keep their values from one test to the next.
  static void Reset() {
    commands.clear();
    commandCount = 0;
    workEnded = false;
    dialog = nullptr;
    timerCalls = 0;
    filteredTimers = 0;
    reports = 0;
    report.clear();
    parameter = 0;
  }
};

uint32_t VEXA_WINAPI KeepOpen(uint32_t command, void*) {
  Host::commands.push_back(command);
  ++Host::commandCount;
  return Host::workEnded ? 0 : 1;  // a finished job may end, a running one stays
}

// Returns 0 for every command, so the first close request ends the dialog at once.
uint32_t VEXA_WINAPI EndAtOnce(uint32_t command, void*) {
  Host::commands.push_back(command);
  ++Host::commandCount;
  return 0;
}

class HostDialog : public ::testing::Test {
 protected:
  void SetUp() override { Host::Reset(); }
  // Clears the filter so it cannot catch the next test's messages, and drains the queue so
  // leftover posts or a quit message do not reach it.
  void TearDown() override {
    QELDialogSetFilter(nullptr);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Declared before boxes, so the watchdog is built first and destroyed last, still guarding the
  // answerer's join.
  vexatest::Watchdog watchdog{60};
  BoxAnswerer boxes;
};

// Work callback: gets QELDialogInit's parameter and the dialog's handle, and runs while the dialog
// is visible, as its checks show.
uint32_t VEXA_WINAPI ReturnSeven(uintptr_t parameter, void* dialog) {
  Host::parameter = parameter;
  Host::dialog = static_cast<HWND>(dialog);
  EXPECT_EQ(WindowText(static_cast<HWND>(dialog)), "Test Tool");
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(dialog)));
  // Set before returning, so any close request after this point may end the dialog.
  Host::workEnded = true;
  return 7;
}

// The work's 7 becomes Init's result; the dialog is already destroyed when Init returns, and
// neither a host command nor a box was needed.
TEST_F(HostDialog, WorkResultClosesTheDialog) {
  EXPECT_EQ(QELDialogInit(Instance(), nullptr, 42, SW_SHOWNORMAL, 0, ReturnSeven, KeepOpen), 7u);
  EXPECT_EQ(Host::parameter, 42u);
  EXPECT_FALSE(IsWindow(Host::dialog));
  EXPECT_TRUE(Host::commands.empty());
  EXPECT_EQ(boxes.Count(), 0u);
}

// Host command 1000 opens and closes a status window on the dialog's own
// thread: its end must not end the dialog.
uint32_t VEXA_WINAPI StatusOnDialogThread(uint32_t command, void* dialog) {
  if (command != 1000) return KeepOpen(command, dialog);
  StatusInit(Instance(), nullptr, 1);
  EXPECT_EQ(StatusOpen("Inner", "", nullptr), 1u);
  StatusSet("inner work");
  StatusClose(0);
  // Recorded only after the status window is closed, so the worker's wait for a command also waits
  // for the inner window's end.
  Host::commands.push_back(command);
  ++Host::commandCount;
  return 1;
}

uint32_t VEXA_WINAPI FailAfterInnerStatus(uintptr_t, void* dialog) {
  Host::dialog = static_cast<HWND>(dialog);
  // Posted to the dialog's thread, which hands it to the host callback as command 1000.
  PostMessageA(static_cast<HWND>(dialog), WM_COMMAND, 1000, 0);
  EXPECT_TRUE(WaitUntil([] { return Host::commandCount > 0; }));
  Host::workEnded = true;
  // A zero result is the failure case: the dialog stays, showing Done, until the user closes it.
  return 0;
}

TEST_F(HostDialog, FailedWorkLeavesDoneUntilClosed) {
  // Plays the user: waits for the dialog's Done caption and button text, then closes it.
  std::thread user([] {
    if (!WaitUntil([] { return Host::dialog.load() != nullptr; })) return;
    HWND d = Host::dialog;
    bool done = WaitUntil([d] {
      return WindowText(d) == "Test Tool - Done!" && WindowText(GetDlgItem(d, IDCANCEL)) == "&Done";
    });
    EXPECT_TRUE(done);
    PostMessageA(d, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(QELDialogInit(Instance(), nullptr, 0, SW_SHOWNORMAL, 0, FailAfterInnerStatus,
                          StatusOnDialogThread),
            0u);
  user.join();
  EXPECT_EQ(Host::commands,
            std::vector<uint32_t>{1000});  // the close of a finished job asks nothing
  EXPECT_FALSE(IsWindow(Host::dialog));
  MSG msg;
  // Neither the inner status window's end nor the dialog's left a quit message for the caller.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

uint32_t VEXA_WINAPI CloseWhileWorking(uintptr_t, void* dialog) {
  HWND d = static_cast<HWND>(dialog);
  Host::dialog = d;
  PostMessageA(d, WM_CLOSE, 0, 0);  // the user's close box while the work runs
  // The close reaches KeepOpen as IDCANCEL, which returns 1 because the work has not ended.
  EXPECT_TRUE(WaitUntil([] { return Host::commandCount == 1; }));
  // Gives the dialog time to be destroyed if the close had ended it.
  Sleep(20);
  EXPECT_TRUE(IsWindow(d));  // the host kept it
  Host::workEnded = true;
  return 0;
}

TEST_F(HostDialog, CloseDuringWorkGoesToTheHost) {
  std::thread user([] {
    if (!WaitUntil([] { return Host::dialog.load() != nullptr; })) return;
    HWND d = Host::dialog;
    if (WaitUntil([d] { return WindowText(d) == "Test Tool - Done!"; })) {
      PostMessageA(d, WM_COMMAND, IDCANCEL, 0);  // "&Done"
    }
  });
  EXPECT_EQ(QELDialogInit(Instance(), nullptr, 0, SW_SHOWNORMAL, 0, CloseWhileWorking, KeepOpen),
            0u);
  user.join();
  // The first IDCANCEL is the close box during the work; the second is the Done press, which
  // KeepOpen lets end the dialog since workEnded is then true.
  EXPECT_EQ(Host::commands, (std::vector<uint32_t>{IDCANCEL, IDCANCEL}));
}

uint32_t VEXA_WINAPI OutliveTheDialog(uintptr_t, void* dialog) {
  HWND d = static_cast<HWND>(dialog);
  // EndAtOnce returns 0 to this, so the dialog is destroyed while the work still runs.
  PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(WaitUntil([d] { return !IsWindow(d); }));
  Sleep(50);
  // The dialog is gone; the questions fall back to no owner and still work.
  EXPECT_EQ(QELDialogMessage("After the dialog.", 0), 0u);
  Host::workEnded = true;
  return 5;
}

// Init returns only after the work's 5, although the dialog went long before; the one box, from
// the work's message, has no owner.
TEST_F(HostDialog, InitWaitsForTheWorkWhenTheHostEndsTheDialog) {
  EXPECT_EQ(QELDialogInit(Instance(), nullptr, 0, SW_SHOWNORMAL, 0, OutliveTheDialog, EndAtOnce),
            5u);
  EXPECT_TRUE(Host::workEnded);
  EXPECT_EQ(Host::commands, std::vector<uint32_t>{IDCANCEL});
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Seen()[0].owner, nullptr);
}

// Path of a file that exists, so overwrite asks its question.
std::string existing;
std::vector<uint32_t> answers;

// Filter for the dialog's messages: counts WM_TIMER, and takes the text of a WM_COPYDATA report
// tagged 0x1234 without the terminating zero that cbData counts.
intptr_t VEXA_WINAPI RecordReport(void*, uint32_t message, uintptr_t, intptr_t lParam) {
  if (message == WM_TIMER) ++Host::filteredTimers;
  if (message != WM_COPYDATA) return 0;
  auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
  if (cds->dwData == 0x1234) {
    Host::report.assign(static_cast<const char*>(cds->lpData), cds->cbData - 1);
    ++Host::reports;
  }
  return 1;
}

uint32_t VEXA_WINAPI AskEverything(uintptr_t parameter, void* dialog) {
  BoxAnswerer& boxes = *reinterpret_cast<BoxAnswerer*>(parameter);
  // Each answer is queued before the call whose box it answers; a call with none queued gets its
  // default button pressed.
  boxes.Answer(IDCANCEL);
  // Flags 0x22 give Yes, No and Cancel with Cancel the default; Cancel is pressed and the call
  // returns 2.
  answers.push_back(QELDialogAsk("Keep all?", 0x22));
  boxes.Answer(IDYES);
  answers.push_back(QELDialogAsk("Keep?", 0));
  answers.push_back(QELDialogMessage("Note.", 0));
  boxes.Answer(IDCANCEL);
  answers.push_back(QELDialogMessage("Go on?", 0x22));
  boxes.Answer(IDYES);
  answers.push_back(overwrite(existing.c_str(), 1));
  // The status window on the worker thread reports to the dialog.
  StatusInit(Instance(), dialog, 1);
  EXPECT_EQ(StatusOpen("Writing", "out.vxa", nullptr), 1u);
  StatusSet("Frame 1");
  StatusClose(0);
  return 1;
}

TEST_F(HostDialog, QuestionsMessagesAndReportsOverTheDialog) {
  vexatest::TempDir dir;
  existing = dir.File("out.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(existing, "x", 1));
  answers.clear();
  QELDialogSetFilter(RecordReport);
  EXPECT_EQ(QELDialogInit(Instance(), nullptr, reinterpret_cast<uintptr_t>(&boxes), SW_SHOWNORMAL,
                          0, AskEverything, KeepOpen),
            1u);
  // Cancel gives 2, Yes 1 and OK 0, as the boxes above were answered.
  EXPECT_EQ(answers, (std::vector<uint32_t>{2, 1, 0, 2, 1}));
  auto seen = boxes.Seen();
  ASSERT_EQ(seen.size(), 5u);
  struct Expect {
    std::string text;
    bool yes, no, cancel, ok;
    int defaultId;
  } expected[] = {
      {"Keep all?", true, true, true, false, IDCANCEL},
      {"Keep?", true, true, false, false, IDNO},
      {"Note.", false, false, false, true, IDOK},
      {"Go on?", false, false, true, true, IDCANCEL},
      {"File " + existing + " exists, overwrite?", true, true, false, false, IDNO},
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].text, expected[i].text) << i;
    EXPECT_EQ(seen[i].title, "Test Tool") << i;
    EXPECT_EQ(seen[i].yes, expected[i].yes) << i;
    EXPECT_EQ(seen[i].no, expected[i].no) << i;
    EXPECT_EQ(seen[i].cancel, expected[i].cancel) << i;
    EXPECT_EQ(seen[i].ok, expected[i].ok) << i;
    EXPECT_EQ(seen[i].defaultId, expected[i].defaultId) << i;
    EXPECT_NE(seen[i].owner, nullptr) << i;
  }
  EXPECT_EQ(Host::reports, 1);
  EXPECT_EQ(Host::report, "Writing - out.vxa\r\n  Frame 1");
}

void VEXA_WINAPI CountTimer(void*) {
  ++Host::timerCalls;
}

uint32_t VEXA_WINAPI WaitForTimer(uintptr_t, void*) {
  EXPECT_NE(QELDialogSetTimer(CountTimer, 10), 0u);  // from the worker thread
  EXPECT_TRUE(WaitUntil([] { return Host::timerCalls >= 3; }));
  return 1;
}

TEST_F(HostDialog, TimerAndFilter) {
  QELDialogSetFilter(RecordReport);
  // Setting a filter returns the one set before, here the same RecordReport.
  EXPECT_EQ(QELDialogSetFilter(RecordReport), RecordReport);
  EXPECT_EQ(QELDialogInit(Instance(), nullptr, 0, SW_SHOWNORMAL, 0, WaitForTimer, KeepOpen), 1u);
  EXPECT_GE(Host::timerCalls, 3);
  // The timer's WM_TIMER messages pass through the filter too.
  EXPECT_GE(Host::filteredTimers, 3);
  QELDialogSetTimer(nullptr, 10);  // no dialog: no timer
}

// Posts quit 3 when the owner goes, so the test can see that the dialog's end keeps the host's
// quit message.
LRESULT CALLBACK OwnerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) PostQuitMessage(3);
  return DefWindowProcA(h, msg, wp, lp);
}

std::atomic<HWND> ownerWindow{nullptr};

uint32_t VEXA_WINAPI CloseTheOwner(uintptr_t, void* dialog) {
  HWND d = static_cast<HWND>(dialog);
  RECT o, r;
  GetWindowRect(ownerWindow, &o);
  GetWindowRect(d, &r);
  // A wide owner: the dialog is centred on it.
  EXPECT_NEAR((r.left + r.right) / 2, (o.left + o.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (o.top + o.bottom) / 2, 1);
  // Closing the owner destroys the dialog it owns, while this work still runs on to return 9.
  PostMessageA(ownerWindow, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([d] { return !IsWindow(d); }));
  return 9;
}

TEST_F(HostDialog, OwnerClosedDuringWorkEndsTheDialog) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = Instance();
  wc.lpszClassName = "VexaTestDialogOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, wc.lpszClassName, "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                               100, 900, 600, nullptr, nullptr, Instance(), nullptr);
  ASSERT_NE(owner, nullptr);
  ownerWindow = owner;
  EXPECT_EQ(QELDialogInit(Instance(), owner, 0, SW_SHOWNORMAL, 0, CloseTheOwner, KeepOpen), 9u);
  EXPECT_FALSE(IsWindow(owner));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // the host's quit, kept
  EXPECT_EQ(msg.wParam, 3u);
}

uint32_t VEXA_WINAPI NeverRuns(uintptr_t, void*) {
  ADD_FAILURE() << "work ran without a dialog";
  return 1;
}

TEST_F(HostDialog, MissingTemplate) {
  // qelutil.dll holds no such template, so the dialog cannot be made: the work never starts, one
  // error box is answered with its OK, and Init returns 0.
  EXPECT_EQ(QELDialogInit(GetModuleHandleA("qelutil.dll"), nullptr, 0, SW_SHOWNORMAL, 0, NeverRuns,
                          KeepOpen),
            0u);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text, "Couldn't create window.");
  EXPECT_TRUE(boxes.Seen()[0].ok);
}

}  // namespace
