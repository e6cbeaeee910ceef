// The display surface on the real Win32 bindings (run under wine64 in Xvfb):
// every style opens or fails with its text, and a converted frame copied into
// the DIB section, the off-screen surface and the primary surface reads back
// from the screen equal to the converted pixels, at 1x and 2x.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert_fixture.h"
#include "decoder/display/display.h"
#include "decoder/display/shared.h"
#include "screen_capture.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ERASEBKGND) return 1;
  return DefWindowProcA(w, m, wp, lp);
}

void Pump() {
  MSG m;
  for (int i = 0; i < 20; ++i) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(5);
  }
}

// A top-most pop-up window whose client area is width x height at (40, 40).
struct TestWindow {
  HWND hwnd = nullptr;
  TestWindow(uint32_t width, uint32_t height) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "VexaDisplayTest";
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(WS_EX_TOPMOST, "VexaDisplayTest", "", WS_POPUP | WS_VISIBLE, 40, 40,
                           int(width), int(height), nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Pump();
  }
  ~TestWindow() {
    DestroyWindow(hwnd);
    Pump();
  }
};

// The frame converted to BGR32 by the copy to pixels, as the reference.
std::vector<uint32_t> Converted(const TestFrame& f) {
  std::vector<uint32_t> px(kWidth * kHeight);
  VexaCopyDestination d{
      reinterpret_cast<uint8_t*>(px.data()), int32_t(kWidth * 4), kHeight, 0, 0, px.size() * 4};
  VexaCopyToPixels(SourceOf(f), d, 0, 0, kWidth, kHeight, kVexaBgr32 | kVexaCopyEverything);
  for (uint32_t& p : px) p &= 0xFFFFFF;
  return px;
}

// Locks the display, copies the frame into it and unlocks.
void CopyInto(VexaDisplay* d, const TestFrame& f) {
  ASSERT_EQ(VexaDisplayLock(d), 1u);
  VexaCopyDestination dst{d->lockedPointer, d->lockedPitch, kHeight, 0, 0, d->lockedBytes};
  VexaCopyToPixels(SourceOf(f), dst, 0, 0, kWidth, kHeight, d->displayFlags);
  VexaDisplayUnlock(d);
}

// Pixels of the picture shown at scale that differ from the converted ones.
// filtered: a stretching blit may blend neighbours (wine's DirectDraw does),
// so each channel need only lie within its source pixel's 3x3 neighbourhood.
size_t Mismatches(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                  uint32_t scale, bool filtered) {
  size_t bad = 0;
  for (uint32_t y = 0; y < kHeight * scale; ++y)
    for (uint32_t x = 0; x < kWidth * scale; ++x) {
      uint32_t g = got[y * kWidth * scale + x], sx = x / scale, sy = y / scale;
      if (!filtered) {
        bad += g != want[sy * kWidth + sx];
        continue;
      }
      for (int shift = 0; shift < 24; shift += 8) {
        int lo = 255, hi = 0, v = int(g >> shift & 255);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int px = std::clamp(int(sx) + dx, 0, int(kWidth) - 1);
            int py = std::clamp(int(sy) + dy, 0, int(kHeight) - 1);
            int c = int(want[py * kWidth + px] >> shift & 255);
            lo = std::min(lo, c), hi = std::max(hi, c);
          }
        if (v < lo || v > hi) {
          ++bad;
          break;
        }
      }
    }
  return bad;
}

// The folder of this program's JUnit report (GTEST_OUTPUT=xml:FOLDER/NAME.xml),
// with its separator; empty when there is none.
std::string ReportFolder() {
  const char* o = std::getenv("GTEST_OUTPUT");
  std::string path = o && std::strncmp(o, "xml:", 4) == 0 ? o + 4 : "";
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Writes 32-bit BGR words as a binary PPM; its name, or "" when it cannot.
std::string WritePicture(const std::string& name, const std::vector<uint32_t>& px, int width,
                         int height) {
  const std::string path = ReportFolder() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (uint32_t p : px) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                  static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  return std::fclose(f) == 0 ? path : "";
}

// The visible top-level windows over a rectangle of the screen, one a line:
// what else was on the display when a read-back failed.
struct WindowsFound {
  RECT area;
  std::string text;
};

BOOL CALLBACK NoteWindowOver(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<WindowsFound*>(lp);
  RECT r{}, both{};
  if (!IsWindowVisible(w) || !GetWindowRect(w, &r) || !IntersectRect(&both, &r, &f->area))
    return TRUE;
  char cls[64] = "", title[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, title, sizeof title);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  f->text += "  window \"" + std::string(title) + "\" of class " + cls + ", process " +
             std::to_string(pid) + (pid == GetCurrentProcessId() ? " (this one)" : "") + ", at " +
             std::to_string(r.left) + "," + std::to_string(r.top) + " to " +
             std::to_string(r.right) + "," + std::to_string(r.bottom) + "\n";
  return TRUE;
}

std::string WindowsOver(RECT area) {
  WindowsFound found{area, ""};
  EnumWindows(NoteWindowOver, reinterpret_cast<LPARAM>(&found));
  return found.text.empty() ? "  no window\n" : found.text;
}

// Blits the whole picture and reads the screen back until it shows (a new
// window may still be mapping on a loaded machine), for 20 s at least. The
// primary surface has no picture of its own to blit: its copy writes the
// screen, and a window mapped after it paints over that, so with recopy the
// frame is copied again before each read-back. When
// it never does, the picture captured and the one expected are saved beside
// the test's report, and the windows over that part of the screen are named.
void ExpectShown(VexaDisplay* d, HWND window, int x, int y, uint32_t scale, bool filtered,
                 const std::vector<uint32_t>& want, const TestFrame* recopy = nullptr) {
  const int width = int(kWidth * scale), height = int(kHeight * scale);
  size_t bad = 0;
  std::vector<uint32_t> got;
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (recopy) CopyInto(d, *recopy);
    VexaDisplayBlitRects(d, nullptr, 0);
    GdiFlush();
    Pump();
    got = vexatest::CaptureScreen(window, x, y, width, height);
    bad = Mismatches(got, want, scale, filtered);
    if (!bad) break;
  }
  if (bad == 0) return;
  std::vector<uint32_t> expected(got.size());
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px)
      expected[size_t(py) * width + px] = want[(py / scale) * kWidth + px / scale];
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string tag = test + "-" + std::to_string(scale) + "x";
  const std::string captured = WritePicture(tag + "-captured.ppm", got, width, height);
  const std::string wanted = WritePicture(tag + "-expected.ppm", expected, width, height);
  POINT at{x, y};
  if (window) ClientToScreen(window, &at);
  ADD_FAILURE() << bad << " pixels differ at " << scale << "x, of " << width * height
                << "; the screen read back: " << (captured.empty() ? "not saved" : captured)
                << ", the picture expected: " << (wanted.empty() ? "not saved" : wanted)
                << "\nthe windows over it:\n"
                << WindowsOver(RECT{at.x, at.y, at.x + width, at.y + height});
}

struct DisplayWine : ::testing::Test {
  TestFrame frame = MakeFrame(kWidth, kHeight, false, 7);
  std::vector<uint32_t> want = Converted(frame);
  void TearDown() override {
    EXPECT_EQ(VexaDisplayState().directDrawUsers, 0u);
    EXPECT_EQ(VexaDisplayState().gdiUsers, 0u);
  }
};

TEST_F(DisplayWine, EveryStyleOpensOrFailsWithItsText) {
  TestWindow w(kWidth, kHeight);
  // What each style gives under wine's DirectDraw in Xvfb, unscaled and
  // scaled: a lockable 32-bit primary that cannot stretch, overlays of each
  // kind that exist but cannot scale, every off-screen surface with blit
  // scaling; style 0 is the default DIB section and 11 is none of ours.
  const char* const kNone = "No capable blitting style available.";
  struct Outcome {
    const char* unscaled;  // the style's name, or the error text of a failed open
    const char* scaled;
  };
  const Outcome kOutcomes[12] = {
      {"DIB Section", "DIB Section"},
      {"DirectDraw primary surface", kNone},
      {"DIB Section", "DIB Section"},
      {"DirectDraw YV12 overlay", kNone},
      {"DirectDraw YUY2 overlay", kNone},
      {"DirectDraw UYVY overlay", kNone},
      {"DirectDraw YV12 off-screen surface", "DirectDraw YV12 off-screen surface"},
      {"DirectDraw YUY2 off-screen surface", "DirectDraw YUY2 off-screen surface"},
      {"DirectDraw UYVY off-screen surface", "DirectDraw UYVY off-screen surface"},
      {"DirectDraw RGB off-screen video surface", "DirectDraw RGB off-screen video surface"},
      {"DirectDraw RGB off-screen system surface", "DirectDraw RGB off-screen system surface"},
      {kNone, kNone},
  };
  // One use of DirectDraw held across the loop, so the object is made once.
  VexaDisplay* held = VexaDisplayOpen(w.hwnd, kWidth, kHeight, 10);
  ASSERT_NE(held, nullptr) << VexaDisplayGetErrorText();
  for (uint32_t style = 0; style <= 11; ++style) {
    for (uint32_t scale : {0u, 0x88000000u}) {
      SCOPED_TRACE("style " + std::to_string(style) + (scale ? " scaled" : " unscaled"));
      const char* want = scale ? kOutcomes[style].scaled : kOutcomes[style].unscaled;
      VexaDisplay* d = VexaDisplayOpen(w.hwnd, kWidth, kHeight, style | scale);
      if (d) {
        EXPECT_STREQ(VexaDisplayStyleName(d), want);
        EXPECT_STREQ(VexaDisplayGetErrorText(), "");
        if (VexaDisplayLock(d)) VexaDisplayUnlock(d);
        EXPECT_EQ(VexaDisplayClear(d), (d->displayFlags & 15) == 3 || d->style >= 3 ? 1u : 0u);
      } else {
        EXPECT_STREQ(VexaDisplayGetErrorText(), want);
      }
      VexaDisplayClose(d);
    }
  }
  VexaDisplayClose(held);
  // Wine has a lockable 32-bit primary and every blit scaling: these open.
  for (uint32_t style : {1u, 2u, 9u, 10u}) {
    VexaDisplay* d = VexaDisplayOpen(w.hwnd, kWidth, kHeight, style);
    EXPECT_NE(d, nullptr) << style << ": " << VexaDisplayGetErrorText();
    VexaDisplayClose(d);
  }
  EXPECT_EQ(VexaDisplayOpen(w.hwnd, kWidth, kHeight, 11), nullptr);
  EXPECT_STREQ(VexaDisplayGetErrorText(), "No capable blitting style available.");
  EXPECT_EQ(VexaDisplayOpen(w.hwnd, kWidth, kHeight, 1 | 0x80000000u), nullptr);
  EXPECT_STREQ(VexaDisplayGetErrorText(), "No capable blitting style available.");
}

TEST_F(DisplayWine, DibSectionShowsTheFrameAt1xAnd2x) {
  for (uint32_t scale : {1u, 2u}) {
    TestWindow w(kWidth * scale, kHeight * scale);
    VexaDisplay* d = VexaDisplayOpen(w.hwnd, kWidth, kHeight, 2 | (scale > 1 ? 0x88000000u : 0));
    ASSERT_NE(d, nullptr) << VexaDisplayGetErrorText();
    ASSERT_EQ(d->displayFlags & 15, uint32_t(kVexaBgr32));
    ASSERT_EQ(VexaDisplaySetScale(d, kWidth * scale, kHeight * scale), 1u);
    CopyInto(d, frame);
    // The DIB holds the converted pixels.
    for (uint32_t y = 0; y < kHeight; ++y)
      ASSERT_EQ(std::memcmp(d->dib.bits + y * d->dib.pitch, &want[y * kWidth], kWidth * 4), 0)
          << "row " << y;
    ExpectShown(d, w.hwnd, 0, 0, scale, false, want);
    VexaDisplayClose(d);
  }
}

TEST_F(DisplayWine, OffscreenSurfaceShowsTheFrameAt1xAnd2x) {
  for (uint32_t style : {9u, 10u}) {
    for (uint32_t scale : {1u, 2u}) {
      SCOPED_TRACE("style " + std::to_string(style) + " scale " + std::to_string(scale));
      TestWindow w(kWidth * scale, kHeight * scale);
      VexaDisplay* d =
          VexaDisplayOpen(w.hwnd, kWidth, kHeight, style | (scale > 1 ? 0x88000000u : 0));
      ASSERT_NE(d, nullptr) << VexaDisplayGetErrorText();
      ASSERT_EQ(d->displayFlags & 15, uint32_t(kVexaBgr32));
      ASSERT_EQ(VexaDisplaySetScale(d, kWidth * scale, kHeight * scale), 1u);
      CopyInto(d, frame);
      ExpectShown(d, w.hwnd, 0, 0, scale, scale > 1, want);
      VexaDisplayClose(d);
    }
  }
}

TEST_F(DisplayWine, PrimarySurfaceShowsTheFrame) {
  TestWindow w(kWidth, kHeight);
  VexaDisplay* d = VexaDisplayOpen(w.hwnd, kWidth, kHeight, 1);
  ASSERT_NE(d, nullptr) << VexaDisplayGetErrorText();
  EXPECT_EQ(d->videoScreenX, 40);
  ExpectShown(d, nullptr, 40, 40, 1, false, want, &frame);
  // Moved partly off the screen: nothing is written, the next copy is full.
  SetWindowPos(w.hwnd, nullptr, -10, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Pump();
  VexaDisplayWindowMoved(d, 0, 0);
  EXPECT_EQ(VexaDisplayLock(d), 0u);
  EXPECT_NE(d->displayFlags & kVexaDisplayFullCopy, 0u);
  VexaDisplayClose(d);
}

// The overlay styles under wine: our side holds the frame (the surface locks
// with its own pitch and receives the converted pixels, packed or planar),
// while wine's DirectDraw reports no visible overlay and never puts one on
// the screen, which shows only the colour key there.
TEST_F(DisplayWine, OverlaySurfaceHoldsTheConvertedFrame) {
  TestWindow w(kWidth, kHeight);
  for (uint32_t style : {3u, 4u, 5u}) {
    SCOPED_TRACE(style);
    VexaDisplay* d = VexaDisplayOpen(w.hwnd, kWidth, kHeight, style);
    ASSERT_NE(d, nullptr) << VexaDisplayGetErrorText();
    const uint32_t format = d->displayFlags & 15;
    CopyInto(d, frame);
    ASSERT_EQ(VexaDisplayLock(d), 1u);
    const int32_t pitch = d->lockedPitch;
    ASSERT_GE(pitch, int32_t(format == kVexaYv12 ? kWidth : 2 * kWidth));
    std::vector<uint8_t> want(size_t(pitch) * kHeight * 2, 0);
    VexaCopyDestination to{want.data(), pitch, kHeight, 0, 0, want.size()};
    VexaCopyToPixels(SourceOf(frame), to, 0, 0, kWidth, kHeight, format | kVexaCopyEverything);
    // Rows of each plane: packed pixels, or Y then the two chroma planes.
    struct Plane {
      size_t offset, pitch, rows, bytes;
    };
    std::vector<Plane> planes;
    if (format == kVexaYv12) {
      const size_t chroma = size_t(pitch) * kHeight, half = size_t(pitch) / 2;
      planes = {{0, size_t(pitch), kHeight, kWidth},
                {chroma, half, kHeight / 2, kWidth / 2},
                {chroma + half * (kHeight / 2), half, kHeight / 2, kWidth / 2}};
    } else {
      planes = {{0, size_t(pitch), kHeight, 2 * kWidth}};
    }
    for (const Plane& p : planes)
      for (size_t y = 0; y < p.rows; ++y)
        ASSERT_EQ(std::memcmp(d->lockedPointer + p.offset + y * p.pitch,
                              want.data() + p.offset + y * p.pitch, p.bytes),
                  0)
            << "plane at " << p.offset << " row " << y;
    VexaDisplayUnlock(d);
    VexaDisplayClose(d);
  }
}

}  // namespace

namespace {

int CursorCount() {
  ShowCursor(TRUE);
  return ShowCursor(FALSE);
}

TEST(DisplayWineCursor, SoftwareCursorTestLeavesScreenAndCursorAsTheyWere) {
  TestWindow w(kWidth, kHeight);
  POINT p;
  ASSERT_TRUE(GetCursorPos(&p));
  HDC screen = GetDC(nullptr);
  COLORREF before = GetPixel(screen, p.x, p.y);
  const int count = CursorCount();
  HCURSOR cursor = GetCursor();
  VexaDisplay* d = VexaDisplayOpen(w.hwnd, kWidth, kHeight, 1);
  ASSERT_NE(d, nullptr) << VexaDisplayGetErrorText();
  EXPECT_LE(d->hideCursor, 1u);
  EXPECT_EQ(CursorCount(), count);
  EXPECT_EQ(GetCursor(), cursor);
  EXPECT_EQ(GetPixel(screen, p.x, p.y), before);
  // The result is remembered: a second surface finds it without a new test.
  VexaDisplay* again = VexaDisplayOpen(w.hwnd, kWidth, kHeight, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->hideCursor, d->hideCursor);
  // Locking hides the cursor only over the picture and shows it again.
  if (d->hideCursor) {
    SetCursorPos(40 + 8, 40 + 8);
    ASSERT_EQ(VexaDisplayLock(d), 1u);
    EXPECT_LT(CursorCount(), 0);
    VexaDisplayUnlock(d);
    EXPECT_EQ(CursorCount(), count);
  }
  VexaDisplayClose(again);
  VexaDisplayClose(d);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(VexaDisplayState().directDrawUsers, 0u);
}

}  // namespace
