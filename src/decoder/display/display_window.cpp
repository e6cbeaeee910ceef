// The window-manager binding: window and client geometry, the cursor's show
// counter, and the software-cursor test.
#include <windows.h>

#include "decoder/display/platform_ops.h"

namespace {

HWND H(void* w) {
  return static_cast<HWND>(w);
}

// The GetWindowRect result is not checked; if it fails, r receives the zeroed rectangle.
void WindowRect(void* w, VexaRect* r) {
  RECT rc{};
  GetWindowRect(H(w), &rc);
  *r = {rc.left, rc.top, rc.right, rc.bottom};
}

void ClientOrigin(void* w, int32_t* x, int32_t* y) {
  POINT p{0, 0};
  // Converting the client point (0,0) gives the client area's top-left corner in screen
  // coordinates.
  ClientToScreen(H(w), &p);
  *x = p.x, *y = p.y;
}

void ClientSize(void* w, uint32_t* width, uint32_t* height) {
  RECT rc{};
  GetClientRect(H(w), &rc);
  *width = uint32_t(rc.right - rc.left), *height = uint32_t(rc.bottom - rc.top);
}

bool Iconic(void* w) {
  return IsIconic(H(w)) != 0;
}
bool Visible(void* w) {
  return IsWindowVisible(H(w)) != 0;
}

bool CursorRect(VexaRect* r) {
  // The cursor size is read once, on the first call, and reused after that.
  static int cx = GetSystemMetrics(SM_CXCURSOR), cy = GetSystemMetrics(SM_CYCURSOR);
  if (!GetSystemMetrics(SM_MOUSEPRESENT)) return false;
  POINT p;
  // The rectangle starts at the cursor position and spans one system cursor size; no mouse, or a
  // failed position read, gives false.
  if (!GetCursorPos(&p)) return false;
  *r = {p.x, p.y, p.x + cx, p.y + cy};
  return true;
}

int32_t Show(bool show) {
  // Returns ShowCursor's new display count; the cursor is drawn only while that count is 0 or
  // above.
  return ShowCursor(show ? TRUE : FALSE);
}

// The test window validates paints without drawing and claims background erases, so it puts
// nothing on the screen under the cursor.
LRESULT CALLBACK TestWindowProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      return 0;
    default:
      return DefWindowProcA(w, message, wp, lp);
  }
}

// Hides the cursor until its count is negative; returns the steps taken.
int HideFully() {
  int steps = 0;
  while (ShowCursor(FALSE) >= 0 && steps < 64) ++steps;
  // ShowCursor runs once more than steps counts, for the call that ends the loop, hence the +1.
  // That is at most 65 calls if the count never goes negative.
  return steps + 1;
}

// Result of the last SoftwareCursor test, reused while the class cursor, the primary's memory
// address and the depth stay the same.
struct LastTest {
  HCURSOR cursor = nullptr;
  void* memory = nullptr;
  uint32_t bits = 0;
  uint32_t result = 0;
  bool valid = false;
} g_last;

// Whether the cursor is drawn into screen memory: a byte written under the
// hotspot while the test cursor shows is gone once the cursor is hidden
// again when the cursor's save-under painted it over.
uint32_t SoftwareCursor(void* window, const VexaDirectDrawOps& dd, void* primary) {
  if (!GetSystemMetrics(SM_MOUSEPRESENT)) return 0;
  VexaSurfaceLock l{};
  // The first lock only learns the primary's memory address and size; it is undone at once, and
  // the surface is locked again for the write.
  VexaLockResult r = dd.lock(primary, &l);
  if (r == kVexaLockLost && dd.restore(primary)) r = dd.lock(primary, &l);
  if (r != kVexaLockOk) return 0;
  dd.unlock(primary);
  VexaSurfaceFormat f{};
  // Fourcc formats report 0 bits, so they stop here too, as do depths below one byte per pixel.
  if (!dd.surfaceFormat(primary, &f) || f.bits < 8) return 0;
  // The test uses the class cursor of the caller's window.
  HCURSOR cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(H(window), GCLP_HCURSOR));
  if (g_last.valid && g_last.cursor == cursor && g_last.memory == l.memory && g_last.bits == f.bits)
    return g_last.result;

  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.style = CS_NOCLOSE;
  wc.lpfnWndProc = TestWindowProc;
  wc.hInstance = instance;
  wc.hCursor = cursor;
  wc.lpszClassName = "MouseTypeWind";
  RegisterClassA(&wc);
  POINT p{};
  GetCursorPos(&p);
  // A visible topmost 32x32 popup centred on the cursor, so the cursor drawn over it is that class
  // cursor.
  HWND test = CreateWindowExA(WS_EX_TOPMOST, "MouseTypeWind", "", WS_POPUP | WS_VISIBLE, p.x - 16,
                              p.y - 16, 32, 32, nullptr, nullptr, instance, nullptr);
  MSG m;
  // One pending message is dispatched so the new window can paint and the cursor can take its
  // shape.
  if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);

  uint32_t result = 0;
  HDC screen = GetDC(nullptr);
  // The cursor is hidden so GetPixel reads the true screen pixel under the hotspot, then shown
  // again with the test cursor.
  int hidden = HideFully();
  COLORREF before = GetPixel(screen, p.x, p.y);
  HCURSOR previous = SetCursor(cursor);
  for (int i = 0; i < hidden; ++i) ShowCursor(TRUE);
  // Only a hotspot on the surface is written.
  if (test && p.x >= 0 && p.y >= 0 && uint32_t(p.x) < l.width && uint32_t(p.y) < l.height &&
      dd.lock(primary, &l) == kVexaLockOk) {
    // Only the first byte of the pixel is written, straight into surface memory: 0xFF when the
    // pixel read as black, else 0.
    l.memory[int64_t(p.y) * l.pitch + int64_t(p.x) * (f.bits / 8)] = before == 0 ? 0xFF : 0;
    dd.unlock(primary);
    hidden = HideFully();
    COLORREF after = GetPixel(screen, p.x, p.y);
    // A changed pixel means the write stayed on screen after the cursor was hidden, so the old
    // colour is put back and the result is 0. An unchanged pixel means hiding the cursor painted
    // its saved background over the write, which gives 1.
    if (after != before) {
      SetPixel(screen, p.x, p.y, before);
    } else {
      result = 1;
    }
    for (int i = 0; i < hidden; ++i) ShowCursor(TRUE);
  }
  ReleaseDC(nullptr, screen);
  if (test) DestroyWindow(test);
  // The class and window are removed on every test; only the result survives, in g_last.
  UnregisterClassA("MouseTypeWind", instance);
  SetCursor(previous);
  g_last = {cursor, l.memory, f.bits, result, true};
  return result;
}

const VexaWindowOps kOps{WindowRect, ClientOrigin, ClientSize, Iconic,
                         Visible,    CursorRect,   Show,       SoftwareCursor};

}  // namespace

const VexaWindowOps* VexaWindowBinding() {
  return &kOps;
}
