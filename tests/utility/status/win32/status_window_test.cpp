// The status window through qelutil.dll under wine: texts, the close report
// to the owner window, cancelling by button and close box, waiting for Done,
// the system menu, questions and messages (answered by a box answerer), long
// texts, and a quit message that belongs to the host.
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
using vexatest::WindowText;

namespace {

// The host's own window: records the reports and the restore notices.
struct Owner {
  static inline std::vector<std::string> reports;
  static inline std::vector<uint32_t> reportBytes;
  // wParam of each report, which is the status window that sent it.
  static inline std::vector<HWND> senders;
  static inline int restores = 0;
  static inline int quitOnDestroy = -1;
  // Owner's window procedure: keeps each WM_COPYDATA report's text without its terminating zero
  // (empty for zero bytes), its byte count and its sender, and counts message 0x900 as a restore
  // notice.
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
      EXPECT_EQ(cds->dwData, 0x1234u);
      reports.emplace_back(static_cast<const char*>(cds->lpData),
                           cds->cbData ? cds->cbData - 1 : 0);
      reportBytes.push_back(cds->cbData);
      senders.push_back(reinterpret_cast<HWND>(wp));
      return 1;
    }
    if (msg == 0x900) ++restores;
    if (msg == WM_DESTROY && quitOnDestroy >= 0) PostQuitMessage(quitOnDestroy);
    return DefWindowProcA(h, msg, wp, lp);
  }
  // Clears the records, since static members persist across tests; the window is made hidden,
  // without WS_VISIBLE.
  static HWND Make() {
    reports.clear();
    reportBytes.clear();
    senders.clear();
    restores = 0;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VexaTestOwner";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "VexaTestOwner", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                           nullptr, wc.hInstance, nullptr);
  }
};

int hookCalls = 0;
void VEXA_WINAPI Hook() {
  ++hookCalls;
}

HINSTANCE Instance() {
  return GetModuleHandleA(nullptr);
}

// Rebuilds the status window's class name: QELSTATUS plus one letter per four bits of the
// instance's low 16 bits, highest first, each as 'A' plus its value; 0x1234 gives QELSTATUSBCDE.
std::string ClassName() {
  // 14 bytes: nine prefix letters, four letters and the zero that the initializer already
  // supplies.
  char name[14] = "QELSTATUS";
  uintptr_t h = reinterpret_cast<uintptr_t>(Instance());
  for (int i = 0; i < 4; ++i) name[9 + i] = static_cast<char>('A' + ((h >> (12 - 4 * i)) & 15));
  return name;
}

bool Grayed(HWND w, UINT item) {
  // FALSE reads the window's current system menu rather than resetting it.
  return (GetMenuState(GetSystemMenu(w, FALSE), item, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

class StatusWindow : public ::testing::Test {
 protected:
  void SetUp() override { owner = Owner::Make(); }
  // Closes any status window a failed test left open, then drains the queue so no stray post or
  // quit reaches the next test.
  void TearDown() override {
    StatusClose(0);
    DestroyWindow(owner);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  vexatest::Watchdog watchdog{60};
  BoxAnswerer boxes;
  HWND owner = nullptr;
};

TEST_F(StatusWindow, OpenSetAndCloseReportToOwner) {
  // StatusInit returns the instance; until a window opens, StatusSet returns 0 and StatusGetHWND
  // gives the owner.
  EXPECT_EQ(StatusInit(Instance(), owner, 1), Instance());
  EXPECT_EQ(StatusSet("no window yet"), 0u);
  EXPECT_EQ(StatusGetHWND(), owner);
  ASSERT_EQ(StatusOpen("Converting", "clip.vxa", nullptr), 1u);
  HWND w = static_cast<HWND>(StatusGetHWND());
  ASSERT_NE(w, owner);
  // Found by the class name built from the instance and by the caption.
  EXPECT_EQ(FindWindowA(ClassName().c_str(), "Converting"), w);
  HWND button = GetDlgItem(w, IDCANCEL);
  EXPECT_EQ(WindowText(button), "&Cancel");
  EXPECT_EQ(StatusSet("Frame 10 of 20"), 0u);
  EXPECT_EQ(StatusCheck(), 0u);
  EXPECT_EQ(StatusClose(1), 1u);  // no-wait: closed at once, class unregistered
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(StatusGetHWND(), owner);
  ASSERT_EQ(Owner::reports.size(), 1u);
  // The report joins caption, subtitle and last status text with " - " and a CRLF plus two spaces.
  EXPECT_EQ(Owner::reports[0], "Converting - clip.vxa\r\n  Frame 10 of 20");
  // cbData counts the terminating zero.
  EXPECT_EQ(Owner::reportBytes[0], Owner::reports[0].size() + 1);
  EXPECT_EQ(Owner::senders[0], w);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));  // no quit left behind
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(StatusWindow, CancelAsksOnceAndCloseBoxThenDestroys) {
  hookCalls = 0;
  StatusInit(Instance(), owner, 1);
  ASSERT_EQ(StatusOpen("Job", "sub", Hook), 1u);
  HWND w = static_cast<HWND>(StatusGetHWND());
  // The close box, answered No: still open, not cancelled.
  boxes.Answer(IDNO);
  PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_EQ(StatusCheck(), 0u);
  ASSERT_EQ(boxes.Count(), 1u);
  auto seen = boxes.Seen();
  EXPECT_EQ(seen[0].text, "Do you want to cancel?");
  EXPECT_EQ(seen[0].title, "Job");
  // The cancel question defaults to No and is owned by the status window.
  EXPECT_EQ(seen[0].defaultId, IDNO);
  EXPECT_TRUE(seen[0].yes && seen[0].no && !seen[0].cancel);
  EXPECT_EQ(seen[0].owner, w);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(hookCalls, 0);
  // The Cancel button, answered Yes: cancelled, the hook runs once.
  boxes.Answer(IDYES);
  PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(w, IDCANCEL)));
  EXPECT_EQ(StatusCheck(), 0u);
  EXPECT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(StatusDoCancel(), 1u);  // already cancelled: no question
  // A second close destroys without asking; the pump reports the end once.
  PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_NE(StatusCheck(), 0u);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(StatusCheck(), 0u);
  EXPECT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(StatusClose(1), 1u);
  EXPECT_TRUE(Owner::reports.empty());  // the window was gone: nothing to report

  // The next job starts not cancelled.
  ASSERT_EQ(StatusOpen("Job 2", "", Hook), 1u);
  // StatusDoCancel asks again (the third box); No returns 0.
  boxes.Answer(IDNO);
  EXPECT_EQ(StatusDoCancel(), 0u);
  EXPECT_EQ(boxes.Count(), 3u);
  StatusClose(0);
}

TEST_F(StatusWindow, WaitsForDoneOrCloseBox) {
  // Both the Done button and the close box must end the wait; no-wait is clear in StatusInit, so
  // StatusClose(1) blocks until one is pressed.
  for (UINT press : {UINT(WM_COMMAND), UINT(WM_CLOSE)}) {
    StatusInit(Instance(), owner, 0);
    ASSERT_EQ(StatusOpen("Mixing", "two tracks", nullptr), 1u);
    HWND w = static_cast<HWND>(StatusGetHWND());
    StatusSet("Finished.");
    // The press comes from another thread because StatusClose holds this one; the button's text
    // turning to &Done shows the wait has begun.
    std::thread user([w, press] {
      HWND button = GetDlgItem(w, IDCANCEL);
      if (vexatest::WaitUntil([&] { return WindowText(button) == "&Done"; })) {
        // IDCANCEL is the button's id, so the command is the Done press; WM_CLOSE takes no
        // parameters.
        PostMessageA(w, press, press == WM_COMMAND ? IDCANCEL : 0, 0);
      }
    });
    EXPECT_EQ(StatusClose(1), 1u);  // returns once the user pressed
    user.join();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(boxes.Count(), 0u);  // closing a finished job asks nothing
  }
  // One report per pass; each ends with the last status text.
  ASSERT_EQ(Owner::reports.size(), 2u);
  EXPECT_EQ(Owner::reports[1], "Mixing - two tracks\r\n  Finished.");
  // Without wait the window goes at once even with no-wait clear.
  ASSERT_EQ(StatusOpen("Mixing", "", nullptr), 1u);
  HWND w = static_cast<HWND>(StatusGetHWND());
  EXPECT_EQ(StatusClose(0), 1u);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(StatusWindow, MinimiseAndRestoreSwapTheMenuAndNotifyOwner) {
  StatusInit(Instance(), owner, 1);
  ASSERT_EQ(StatusOpen("Job", "", nullptr), 1u);
  HWND w = static_cast<HWND>(StatusGetHWND());
  // Right after opening only Minimise and Move are enabled among these; minimising and restoring
  // swap Minimise and Restore.
  EXPECT_TRUE(Grayed(w, SC_RESTORE));
  EXPECT_TRUE(Grayed(w, SC_SIZE));
  EXPECT_TRUE(Grayed(w, SC_MAXIMIZE));
  EXPECT_FALSE(Grayed(w, SC_MINIMIZE));
  EXPECT_FALSE(Grayed(w, SC_MOVE));
  // Sent, so the menu is updated when SendMessageA returns.
  SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(Grayed(w, SC_RESTORE));
  EXPECT_TRUE(Grayed(w, SC_MINIMIZE));
  EXPECT_EQ(Owner::restores, 0);
  SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(Grayed(w, SC_RESTORE));
  EXPECT_FALSE(Grayed(w, SC_MINIMIZE));
  // Only the restore notifies the owner, with message 0x900.
  EXPECT_EQ(Owner::restores, 1);
  StatusCheck();
}

TEST_F(StatusWindow, QuestionsAndMessagesOverTheWindow) {
  vexatest::TempDir dir;
  std::string name = dir.File("out.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, "x", 1));
  StatusInit(Instance(), owner, 1);
  // Without a window the boxes belong to the owner and have no title.
  boxes.Answer(IDYES);
  // Yes returns 1; StatusAsk with flags 0 defaults to Yes, as the table below records.
  EXPECT_EQ(StatusAsk("Before?", 0), 1u);
  ASSERT_EQ(StatusOpen("Convert", "clip", nullptr), 1u);
  HWND w = static_cast<HWND>(StatusGetHWND());
  boxes.Answer(IDNO);
  EXPECT_EQ(StatusAsk("Go on?", 0), 0u);
  // Nothing queued: the answerer presses OK, the default, and the call returns 0.
  EXPECT_EQ(StatusMessage("Note this.", 0), 0u);
  // StatusMessageTitle uses its own title instead of the window's caption.
  EXPECT_EQ(StatusMessageTitle("Bad input.", "Other", 1), 0u);
  // The file-name checks ask through the status window.
  boxes.Answer(IDYES);
  EXPECT_EQ(overwrite(name.c_str(), 0), 1u);
  boxes.Answer(IDNO);
  EXPECT_EQ(overwrite(name.c_str(), 0), 0u);
  // The same name for input and output brings an OK message and a 0 result.
  EXPECT_EQ(CheckForDup(name.c_str(), name.c_str()), 0u);
  auto seen = boxes.Seen();
  ASSERT_EQ(seen.size(), 7u);
  struct Expect {
    const char* title;
    std::string text;
    int defaultId;
    HWND owner;
  } expected[] = {
      {"", "Before?", IDYES, owner},
      {"Convert", "Go on?", IDYES, w},
      {"Convert", "Note this.", IDOK, w},
      {"Other", "Bad input.", IDOK, w},
      {"Convert", "File " + name + " exists, overwrite?", IDNO, w},
      {"Convert", "File " + name + " exists, overwrite?", IDNO, w},
      {"Convert", "Output filename must be different than the input filename.", IDOK, w},
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].title, expected[i].title) << i;
    EXPECT_EQ(seen[i].text, expected[i].text) << i;
    EXPECT_EQ(seen[i].defaultId, expected[i].defaultId) << i;
    EXPECT_EQ(seen[i].owner, expected[i].owner) << i;
  }
  StatusClose(0);
  ASSERT_EQ(Owner::reports.size(), 1u);
  // Each question's text and its answer become the status text, so the report ends with the last
  // question and " No.".
  EXPECT_EQ(Owner::reports[0], "Convert - clip\r\n  File " + name + " exists, overwrite? No.");
}

TEST_F(StatusWindow, LongTextsAreCut) {
  // Far longer than every limit, so each text is cut.
  std::string caption(600, 'c'), subtitle(3000, 's'), status(5000, 't');
  StatusInit(Instance(), owner, 1);
  ASSERT_EQ(StatusOpen(caption.c_str(), subtitle.c_str(), nullptr), 1u);
  EXPECT_EQ(StatusSet(status.c_str()), 0u);
  boxes.Answer(IDYES);
  EXPECT_EQ(StatusAsk(status.c_str(), 1), 1u);  // the answer is cut too
  auto seen = boxes.Seen();
  ASSERT_EQ(seen.size(), 1u);
  // Box text is cut to 1023 characters and the title to 255.
  EXPECT_EQ(seen[0].text, std::string(1023, 't'));
  EXPECT_EQ(seen[0].title, std::string(255, 'c'));
  StatusClose(0);
  ASSERT_EQ(Owner::reports.size(), 1u);
  // 1024 bytes with the zero: 255 caption characters and " - " make 258, the subtitle fills the
  // remaining 765, and the status text is left out.
  EXPECT_EQ(Owner::reportBytes[0], 1024u);
  EXPECT_EQ(Owner::reports[0].substr(0, 258), std::string(255, 'c') + " - ");
  EXPECT_EQ(Owner::reports[0].substr(258), std::string(1023 - 258, 's'));
}

// A quit posted by the host makes StatusCheck return nonzero but is put back on the queue; the
// window stays until the work closes it.
TEST_F(StatusWindow, HostQuitIsPutBack) {
  StatusInit(Instance(), owner, 1);
  ASSERT_EQ(StatusOpen("Job", "", nullptr), 1u);
  HWND w = static_cast<HWND>(StatusGetHWND());
  PostQuitMessage(5);
  EXPECT_NE(StatusCheck(), 0u);  // the host is ending: stop the work
  EXPECT_TRUE(IsWindow(w));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 5u);
  // With the quit taken, the next pump finds nothing to stop for.
  EXPECT_EQ(StatusCheck(), 0u);
  // The owner closed during the work: the close reports to nobody.
  DestroyWindow(owner);
  // The report has no window to go to, yet the close still returns 1.
  EXPECT_EQ(StatusClose(1), 1u);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(Owner::reports.empty());
}

TEST_F(StatusWindow, OwnerThatTakesNoMessagesDoesNotHoldTheClose) {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> stuck{nullptr};
  // The stuck owner lives on its own thread, which also destroys it, since a window can only be
  // destroyed by the thread that made it.
  std::thread host([&] {
    stuck = CreateWindowExA(0, "VexaTestOwner", "Stuck", 0, 0, 0, 10, 10, nullptr, nullptr,
                            Instance(), nullptr);
    // Waits without pumping messages, so messages sent to this window from other threads get no
    // answer.
    WaitForSingleObject(release, 30000);  // takes no messages meanwhile
    DestroyWindow(stuck);
  });
  ASSERT_TRUE(vexatest::WaitUntil([&] { return stuck.load() != nullptr; }));
  StatusInit(Instance(), stuck, 1);
  ASSERT_EQ(StatusOpen("Job", "", nullptr), 1u);
  EXPECT_EQ(StatusClose(0), 1u);  // returns after the report's time-out
  // Released only after the close, so the close could not have relied on the owner answering.
  SetEvent(release);
  host.join();
  CloseHandle(release);
}

}  // namespace
