/*
 * Copies a screen rectangle into a memory bitmap with BitBlt, then reads it back through GetDIBits
 * as 32-bit rows, top row first. The GDI objects are released after the read.
 */
#include "screen_capture.h"

#if defined(_WIN32)
namespace vexatest {

std::vector<uint32_t> CaptureScreen(HWND window, int x, int y, int width, int height) {
  HDC dc = GetDC(window);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP b = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(mem, b);
  BitBlt(mem, 0, 0, width, height, dc, x, y, SRCCOPY);
  // The bitmap is deselected first, because GetDIBits needs a bitmap that is not selected into a
  // device context.
  SelectObject(mem, old);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  // A negative height asks for rows top first.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(size_t(width) * height);
  GetDIBits(mem, b, 0, UINT(height), pixels.data(), &bi, DIB_RGB_COLORS);
  DeleteObject(b);
  DeleteDC(mem);
  ReleaseDC(window, dc);
  // The top byte of a 32-bit BI_RGB pixel carries no colour; clearing it leaves blue, green and
  // red only.
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

}  // namespace vexatest
#endif
