// The portable rules of the status window and the host dialog runner: bounded
// texts, the class name, the close report, the window layout, the message-box
// choices of the dialog's question and message functions and where the dialog
// is placed. The window code applies them; they are tested without windows.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vexa::status {

// Status text, subtitle and report areas: 1023 characters and the terminator.
constexpr size_t kTextBytes = 1024;
// The caption is cut to 255 characters wherever it is read back.
constexpr size_t kCaptionBytes = 256;
// Identifier of the WM_COPYDATA report sent to the owner at close.
constexpr uint32_t kReportId = 0x1234;
// Message sent to the owner when the status window is restored.
constexpr uint32_t kOwnerRestoreMessage = 0x900;
// Message the dialog's worker posts when the work has ended.
constexpr uint32_t kWorkDoneMessage = 0x8C88;

// Copies text into an area of `bytes`, cut to bytes - 1 characters; null is
// taken as empty.
void CopyCut(char* area, size_t bytes, const char* text);
// Appends text to the zero-terminated text in the area, cut at its end.
void AppendCut(char* area, size_t bytes, const char* text);

// "QELSTATUS" and four letters 'A' + the four lowest hexadecimal digits of the
// instance handle, bits 12-15 first.
constexpr size_t kClassNameBytes = 14;
void FormClassName(uintptr_t instance, char (&name)[kClassNameBytes]);

// The close report: caption (cut to 255) " - " subtitle "\r\n  " status text,
// cut to 1023 characters. Returns the byte count sent, terminator included.
uint32_t BuildReport(const char* caption, const char* subtitle, const char* status,
                     char (&report)[kTextBytes]);

// Window size and Cancel button from the system metrics SM_CXSIZE and
// SM_CYCAPTION; the window is centred on a screen of the given size.
struct StatusLayout {
  int x, y, width, height;
  int buttonX, buttonY, buttonWidth, buttonHeight;
};
StatusLayout ComputeStatusLayout(int cxSize, int cyCaption, int screenWidth, int screenHeight);
// Baselines of the status text and the subtitle in a client area this high.
inline int StatusTextBaseline(int clientHeight) {
  return 8 * clientHeight / 27;
}
inline int SubtitleBaseline(int clientHeight) {
  return 11 * clientHeight / 12;
}

// Message box of the dialog runner's question and message functions.
enum class BoxButtons { kYesNo, kYesNoCancel, kOk, kOkCancel };
struct BoxChoice {
  BoxButtons buttons;
  int defaultButton;  // 1 first, 2 second, 3 third
};
// QELDialogAsk flags: the low 5 bits choose the default (0 the second, 2 the
// third, any other the first); the rest equal to 0x20 adds Cancel.
BoxChoice AskChoice(uint32_t flags);
// QELDialogMessage flags: the low 5 bits equal to 2 make the second button the
// default; the rest equal to 0x20 gives OK and Cancel.
BoxChoice MessageChoice(uint32_t flags);

// Where the dialog goes when it has an owner: centred vertically on the owner;
// centred horizontally when the owner is more than 1.5 times as wide, else its
// left edge 20 pixels left of the owner's right edge; then moved back inside
// the screen at the right and the bottom.
struct Rect {
  int left, top, right, bottom;
};
struct Point {
  int x, y;
};
Point PlaceDialog(const Rect& owner, const Rect& dialog, int screenWidth, int screenHeight);

}  // namespace vexa::status
