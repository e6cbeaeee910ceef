// The GDI binding: display-settings changes, the screen's size and depth,
// the DIB section in a memory DC, and StretchBlt to the window.
#include <windows.h>

#include "common/memory.h"
#include "decoder/display/platform_ops.h"

namespace {

// BITMAPINFO laid out for BI_BITFIELDS, with the three colour masks directly after the header.
struct DibHeader {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};

bool Change(uint32_t width, uint32_t height, uint32_t bits) {
  DEVMODEA m{};
  m.dmSize = sizeof m;
  m.dmPelsWidth = width, m.dmPelsHeight = height;
  m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  // A zero depth leaves the bit count out of dmFields, so only the resolution changes.
  if (bits) m.dmBitsPerPel = bits, m.dmFields |= DM_BITSPERPEL;
  // CDS_FULLSCREEN makes the change temporary rather than stored in the registry.
  return ChangeDisplaySettingsA(&m, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

void Restore() {
  // A null mode returns the display to its registry settings, which undoes Change.
  ChangeDisplaySettingsA(nullptr, 0);
}

// The depth is bits per pixel times planes.
void Screen(uint32_t* width, uint32_t* height, uint32_t* bits) {
  HDC dc = GetDC(nullptr);
  *width = uint32_t(GetDeviceCaps(dc, HORZRES));
  *height = uint32_t(GetDeviceCaps(dc, VERTRES));
  *bits = uint32_t(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES));
  ReleaseDC(nullptr, dc);
}

// Asks GDI for the bit fields of a 1x1 bitmap compatible with the display.
bool Display565() {
  HDC dc = GetDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(dc, 1, 1);
  DibHeader h{};
  h.header.biSize = sizeof h.header;
  bool is565 = false;
  // The first GetDIBits has no bit buffer and a zero bit count, so it only fills in the header.
  // When that header reports BI_BITFIELDS, the second call writes the three masks after it.
  if (b && GetDIBits(dc, b, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS) &&
      h.header.biCompression == BI_BITFIELDS) {
    GetDIBits(dc, b, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS);
    // A red mask of 0xF800 counts as 5-6-5. Any other mask, or a display without bit fields, gives
    // false.
    is565 = h.masks[0] == 0xF800;
  }
  if (b) DeleteObject(b);
  ReleaseDC(nullptr, dc);
  return is565;
}

void ReleaseDib(VexaDibSection* d) {
  // The previous bitmap goes back into the DC before the section is deleted, because GDI does not
  // delete a bitmap still selected into a DC. A partly built section is accepted, and *d ends
  // zeroed.
  if (d->memoryDc && d->previousBitmap)
    SelectObject(static_cast<HDC>(d->memoryDc), static_cast<HGDIOBJ>(d->previousBitmap));
  if (d->bitmap) DeleteObject(static_cast<HGDIOBJ>(d->bitmap));
  if (d->memoryDc) DeleteDC(static_cast<HDC>(d->memoryDc));
  utilfree(d->header);
  *d = {};
}

bool CreateDib(void* window, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
               const uint32_t masks[3], VexaDibSection* d) {
  *d = {};
  HDC windowDc = GetDC(static_cast<HWND>(window));
  HDC memory = CreateCompatibleDC(windowDc);
  // The window DC is needed only to make a compatible memory DC, so it is released at once.
  ReleaseDC(static_cast<HWND>(window), windowDc);
  auto* h = static_cast<DibHeader*>(utilmalloc(sizeof(DibHeader)));
  d->memoryDc = memory;
  d->header = h;
  if (!memory || !h) {
    ReleaseDib(d);
    return false;
  }
  *h = {};
  h->header.biSize = sizeof h->header;
  h->header.biWidth = LONG(width);
  h->header.biHeight = -LONG(height);  // top-down
  h->header.biPlanes = 1;
  // E.g. 2 bytes per pixel gives 16 bits.
  h->header.biBitCount = WORD(8 * bytesPerPixel);
  // At 3 bytes per pixel the format is plain BI_RGB, and the masks copied below go unused.
  h->header.biCompression = bytesPerPixel == 3 ? BI_RGB : BI_BITFIELDS;
  for (int i = 0; i < 3; ++i) h->masks[i] = masks[i];
  void* bits = nullptr;
  HBITMAP b =
      CreateDIBSection(memory, reinterpret_cast<BITMAPINFO*>(h), DIB_RGB_COLORS, &bits, nullptr, 0);
  // A null bitmap or a null bits pointer both count as failure, and everything built so far is
  // freed.
  if (!b || !bits) {
    if (b) DeleteObject(b);
    ReleaseDib(d);
    return false;
  }
  d->bitmap = b;
  d->bits = static_cast<uint8_t*>(bits);
  // Selecting the section into the memory DC lets Stretch copy from it; the bitmap it displaces is
  // kept for ReleaseDib.
  d->previousBitmap = SelectObject(memory, b);
  return true;
}

void Stretch(void* window, const VexaDibSection& d, const VexaRect& to, const VexaRect& from) {
  HWND w = static_cast<HWND>(window);
  HDC dc = GetDC(w);
  // COLORONCOLOR drops rows and columns when shrinking instead of blending them.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top,
             static_cast<HDC>(d.memoryDc), from.left, from.top, from.right - from.left,
             from.bottom - from.top, SRCCOPY);
  ReleaseDC(w, dc);
}

// Positional initializer; it must follow the field order of VexaGdiOps.
const VexaGdiOps kOps{Change, Restore, Screen, Display565, CreateDib, ReleaseDib, Stretch};

}  // namespace

const VexaGdiOps* VexaGdiBinding() {
  return &kOps;
}
