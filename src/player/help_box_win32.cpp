// The help box: a dialog like a message box (the information icon, the text,
// an OK button) whose text is set in two columns by help_layout.h and which
// is sized to that text and to the work area, so the whole help fits a
// 1024 x 768 screen with every switch on a line of its own.
#include <cstring>

#include "player/help_layout.h"
#include "player/player_win32.h"
#include "player/switches.h"

namespace {

constexpr WORD kIconId = 20;
constexpr WORD kTextId = 0xFFFF;  // the id a message box gives its text
constexpr DWORD kBoxStyle = DS_MODALFRAME | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION | WS_SYSMENU;
const char kTitle[] = "Vexa Video Player Help";

// The in-memory dialog template: words, items aligned to double words.
struct TemplateWriter {
  alignas(4) WORD words[512];
  size_t at = 0;
  void Word(WORD w) { words[at++] = w; }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const char* ascii) {
    while (*ascii) Word(static_cast<unsigned char>(*ascii++));
    Word(0);
  }
  void Align() {
    if (at & 1) Word(0);
  }
  // Every item is moved into place once the text is measured.
  void Item(DWORD style, WORD id, WORD classAtom, const char* text) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);  // extended style
    for (WORD v : {1, 1, 10, 10}) Word(v);
    Word(id);
    Word(0xFFFF);
    Word(classAtom);
    Text(text);
    Word(0);  // no creation data
  }
};

struct HelpState {
  HFONT font;
  bool ownFont;
  int32_t lineHeight;
  PlayerHelpLayout layout;
};
HelpState g_help;

int32_t MeasureText(const char* text, uint32_t length, void* context) {
  SIZE size{};
  GetTextExtentPoint32A(static_cast<HDC>(context), text, static_cast<int>(length), &size);
  return size.cx;
}

void Place(HWND box, int id, const PlayerRect& r) {
  MoveWindow(GetDlgItem(box, id), r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
}

// Measures and lays the text out, then sizes and centres the box on the
// work area of its monitor. False when the text cannot be laid out.
bool LayOut(HWND box) {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  g_help.font = nullptr;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    g_help.font = CreateFontIndirectA(&metrics.lfMessageFont);
  g_help.ownFont = g_help.font != nullptr;
  if (!g_help.font) g_help.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (int id : {int{kTextId}, IDOK})
    SendDlgItemMessageA(box, id, WM_SETFONT, reinterpret_cast<WPARAM>(g_help.font), FALSE);

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (GetMonitorInfoA(MonitorFromWindow(box, MONITOR_DEFAULTTOPRIMARY), &monitor))
    work = monitor.rcWork;
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, kBoxStyle, FALSE, WS_EX_DLGMODALFRAME);

  HDC dc = GetDC(box);
  HGDIOBJ old = SelectObject(dc, g_help.font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int32_t ave = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 7;
  g_help.lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 16;
  PlayerHelpMetrics m{};
  m.averageChar = ave;
  m.lineHeight = g_help.lineHeight;
  m.iconSize = GetSystemMetrics(SM_CXICON);
  m.buttonWidth = 12 * ave;
  m.buttonHeight = g_help.lineHeight + 8;
  m.margin = (g_help.lineHeight * 3) / 4;
  m.frameWidth = frame.right - frame.left;
  m.frameHeight = frame.bottom - frame.top;
  const int32_t limit = PlayerHelpTextLimit(work.right - work.left, m);
  const bool laidOut = PlayerLayOutHelp(kPlayerHelpText, limit, MeasureText, dc, &g_help.layout);
  SelectObject(dc, old);
  ReleaseDC(box, dc);
  if (!laidOut) return false;

  const PlayerHelpBox parts = PlayerPlaceHelpBox(g_help.layout, m);
  Place(box, kIconId, parts.icon);
  Place(box, kTextId, parts.text);
  Place(box, IDOK, parts.button);
  const int32_t width = parts.clientWidth + m.frameWidth,
                height = parts.clientHeight + m.frameHeight;
  int32_t x = work.left + (work.right - work.left - width) / 2;
  int32_t y = work.top + (work.bottom - work.top - height) / 2;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(box, HWND_TOP, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void DrawHelpText(const DRAWITEMSTRUCT& item) {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ old = SelectObject(item.hDC, g_help.font);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
  const PlayerHelpLayout& l = g_help.layout;
  for (uint32_t i = 0; i < l.count; ++i) {
    const PlayerHelpPiece& p = l.pieces[i];
    TextOutA(item.hDC, p.x, static_cast<int>(p.row) * g_help.lineHeight, kPlayerHelpText + p.start,
             static_cast<int>(p.length));
  }
  SelectObject(item.hDC, old);
}

INT_PTR CALLBACK HelpProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowTextA(box, kTitle);
      SetDlgItemTextA(box, kTextId, kPlayerHelpText);
      SendDlgItemMessageA(box, kIconId, STM_SETICON,
                          reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_INFORMATION)), 0);
      if (!LayOut(box)) {
        EndDialog(box, -1);
        return TRUE;
      }
      MessageBeep(MB_ICONINFORMATION);
      SetFocus(GetDlgItem(box, IDOK));
      return FALSE;
    case WM_DRAWITEM:
      if (wParam != kTextId) return FALSE;
      DrawHelpText(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(box, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      if (g_help.ownFont) DeleteObject(g_help.font);
      g_help.font = nullptr;
      g_help.ownFont = false;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void PlayerShowHelp() {
  static TemplateWriter t;
  t.at = 0;
  t.Dword(kBoxStyle);
  t.Dword(WS_EX_DLGMODALFRAME);
  t.Word(3);  // items
  for (WORD v : {0, 0, 100, 60}) t.Word(v);
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(kTitle);
  t.Item(SS_ICON, kIconId, 0x0082, "");
  t.Item(SS_OWNERDRAW | SS_NOPREFIX, kTextId, 0x0082, "");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 0x0080, "OK");
  const INT_PTR result = DialogBoxIndirectParamA(
      g_playerInstance, reinterpret_cast<const DLGTEMPLATE*>(t.words), nullptr, HelpProc, 0);
  // Without the dialog the text still shows, in a plain message box.
  if (result == -1 || result == 0)
    MessageBoxA(nullptr, kPlayerHelpText, kTitle, MB_OK | MB_ICONINFORMATION);
}
