/*
 * Implements the header's portable rules as pure functions that share no state. Bounded copy and
 * append end every text inside its area, and the class name and the close report are built from
 * them. Layout, box choices and placement turn system metrics and window rectangles into numbers
 * the window code applies.
 */
#include "utility/status/status_rules.h"

#include <cstring>

namespace vexa::status {

void CopyCut(char* area, size_t bytes, const char* text) {
  if (bytes == 0) return;
  // strnlen stops at bytes - 1, so the terminator always fits: bytes 4 and "hello" leave "hel".
  size_t n = text ? strnlen(text, bytes - 1) : 0;
  std::memcpy(area, text ? text : "", n);
  area[n] = 0;
}

void AppendCut(char* area, size_t bytes, const char* text) {
  if (bytes == 0) return;
  // An area with no terminator within bytes - 1 counts as full, so only a terminator is written at
  // its last byte.
  size_t used = strnlen(area, bytes - 1);
  CopyCut(area + used, bytes - used, text);
}

void FormClassName(uintptr_t instance, char (&name)[kClassNameBytes]) {
  // The 14 bytes include the terminator; the four '0's at indexes 9 to 12 are replaced. Instance
  // ending in hex 3C4D gives "QELSTATUSDMEN".
  std::memcpy(name, "QELSTATUS0000", kClassNameBytes);
  for (int i = 0; i < 4; ++i) {
    name[9 + i] = static_cast<char>('A' + ((instance >> (12 - 4 * i)) & 15));
  }
}

uint32_t BuildReport(const char* caption, const char* subtitle, const char* status,
                     char (&report)[kTextBytes]) {
  // The caption is cut to 255 first; each append then cuts the whole report at 1023.
  CopyCut(report, kCaptionBytes, caption);
  AppendCut(report, kTextBytes, " - ");
  AppendCut(report, kTextBytes, subtitle);
  AppendCut(report, kTextBytes, "\r\n  ");
  AppendCut(report, kTextBytes, status);
  return static_cast<uint32_t>(std::strlen(report) + 1);
}

StatusLayout ComputeStatusLayout(int cxSize, int cyCaption, int screenWidth, int screenHeight) {
  StatusLayout l;
  l.width = cxSize * 32;
  l.height = cyCaption * 7;
  l.x = (screenWidth - l.width) / 2;
  l.y = (screenHeight - l.height) / 2;
  // With cxSize 18 and cyCaption 21: width 576, height 147, button at 252,56 sized 72 by 29.
  l.buttonX = l.width * 7 / 16;
  l.buttonY = 8 * l.height / 21;
  l.buttonWidth = l.width / 8;
  l.buttonHeight = l.height / 5;
  return l;
}

BoxChoice AskChoice(uint32_t flags) {
  uint32_t low = flags & 31;
  BoxButtons buttons = (flags & ~31u) == 0x20 ? BoxButtons::kYesNoCancel : BoxButtons::kYesNo;
  // Flags 0x22: low bits 2 and rest 0x20 give Yes/No/Cancel with the third button as default.
  return {buttons, low == 0 ? 2 : low == 2 ? 3 : 1};
}

BoxChoice MessageChoice(uint32_t flags) {
  BoxButtons buttons = (flags & ~31u) == 0x20 ? BoxButtons::kOkCancel : BoxButtons::kOk;
  return {buttons, (flags & 31) == 2 ? 2 : 1};
}

Point PlaceDialog(const Rect& owner, const Rect& dialog, int screenWidth, int screenHeight) {
  int ow = owner.right - owner.left, oh = owner.bottom - owner.top;
  int dw = dialog.right - dialog.left, dh = dialog.bottom - dialog.top;
  Point p;
  p.y = owner.top + (oh - dh) / 2;
  // More than 1.5 times as wide, in integers: 2 x owner > 3 x dialog.
  p.x = int64_t{2} * ow > int64_t{3} * dw ? owner.left + (ow - dw) / 2 : owner.right - 20;
  // Only the right and bottom edges are clamped. An owner 300 wide and a dialog 250 wide give 600,
  // not more than 750, so x is the owner's right edge minus 20.
  if (p.x + dw > screenWidth) p.x = screenWidth - dw;
  if (p.y + dh > screenHeight) p.y = screenHeight - dh;
  return p;
}

}  // namespace vexa::status
