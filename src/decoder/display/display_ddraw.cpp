// The DirectDraw binding: DDRAW.DLL and its DirectDrawCreate are loaded at
// run time; the object, surfaces and clippers are the first interfaces.
#include <windows.h>
#include <ddraw.h>

#include "decoder/display/platform_ops.h"

namespace {

using CreateFn = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

// Handle of DDRAW.DLL; Release frees only the object, so the library stays loaded once found.
HMODULE g_library = nullptr;
CreateFn g_create = nullptr;
// Set on the first Create, so the library is looked up only once; after a failed load every later
// Create returns false at once.
bool g_loadTried = false;
// The DirectDraw object that every function here except Create calls through; those functions
// expect it to be set.
IDirectDraw* g_dd = nullptr;

// Surfaces cross the platform_ops interface as untyped pointers; this turns one back into its
// interface.
IDirectDrawSurface* S(void* s) {
  return static_cast<IDirectDrawSurface*>(s);
}

RECT R(const VexaRect& r) {
  return RECT{r.left, r.top, r.right, r.bottom};
}

bool Create() {
  if (!g_loadTried) {
    g_loadTried = true;
    // Keeps the system from showing error dialogs while DDRAW.DLL is looked up, so a missing
    // library fails quietly; the old mode is put back right after.
    UINT old = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    g_library = LoadLibraryA("DDRAW.DLL");
    SetErrorMode(old);
    if (g_library)
      g_create = reinterpret_cast<CreateFn>(
          reinterpret_cast<void*>(GetProcAddress(g_library, "DirectDrawCreate")));
  }
  if (!g_create) return false;
  // The null GUID asks for the default display driver; success needs both DD_OK and a non-null
  // object.
  return g_create(nullptr, &g_dd, nullptr) == DD_OK && g_dd;
}

void Release() {
  if (g_dd) g_dd->Release();
  g_dd = nullptr;
}

bool SetLevel(void* window, bool exclusive) {
  // Exclusive access is requested together with full-screen, as DirectDraw takes the two as a
  // pair; otherwise the window shares the display.
  DWORD flags = exclusive ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL;
  return g_dd->SetCooperativeLevel(static_cast<HWND>(window), flags) == DD_OK;
}

bool SetMode(uint32_t width, uint32_t height, uint32_t bits) {
  return g_dd->SetDisplayMode(width, height, bits) == DD_OK;
}

bool Mode(uint32_t* width, uint32_t* height, uint32_t* bits) {
  DDSURFACEDESC d{};
  // DirectDraw reads dwSize from each description structure, so every structure here is zeroed and
  // sized before use.
  d.dwSize = sizeof d;
  if (g_dd->GetDisplayMode(&d) != DD_OK) return false;
  *width = d.dwWidth, *height = d.dwHeight, *bits = d.ddpfPixelFormat.dwRGBBitCount;
  return true;
}

// Returns only the effects capabilities, or 0 when the query fails, so that no effect bit reads as
// set.
uint32_t Caps() {
  DDCAPS caps{};
  caps.dwSize = sizeof caps;
  if (g_dd->GetCaps(&caps, nullptr) != DD_OK) return 0;
  return caps.dwFXCaps;
}

void* CreateSurface(VexaSurfaceKind kind, uint32_t width, uint32_t height, uint32_t fourcc) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS;
  // The primary surface is the visible screen, so it takes no width, height or pixel format.
  if (kind == kVexaSurfacePrimary) {
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  } else {
    d.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = width, d.dwHeight = height;
    // kVexaSurfaceOffscreenSystem alone asks for system memory. Overlays, and any other
    // non-primary kind, go to video memory.
    d.ddsCaps.dwCaps = kind == kVexaSurfaceOverlay ? DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY
                       : kind == kVexaSurfaceOffscreenSystem
                           ? DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY
                           : DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    // A nonzero fourcc, such as VexaFourcc('Y','U','Y','2'), makes a YUV surface; zero keeps the
    // display's RGB format.
    if (fourcc) {
      d.dwFlags |= DDSD_PIXELFORMAT;
      d.ddpfPixelFormat.dwSize = sizeof d.ddpfPixelFormat;
      d.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
      d.ddpfPixelFormat.dwFourCC = fourcc;
    }
  }
  IDirectDrawSurface* s = nullptr;
  // Null on any failure; the caller owns the returned surface and frees it with ReleaseSurface.
  if (g_dd->CreateSurface(&d, &s, nullptr) != DD_OK) return nullptr;
  return s;
}

void ReleaseSurface(void* s) {
  if (s) S(s)->Release();
}

// A fourcc surface reports only its fourcc, an RGB one its bit count and masks. Alpha stays 0
// unless the format has alpha pixels.
bool Format(void* s, VexaSurfaceFormat* f) {
  DDPIXELFORMAT p{};
  p.dwSize = sizeof p;
  if (S(s)->GetPixelFormat(&p) != DD_OK) return false;
  *f = {};
  if (p.dwFlags & DDPF_FOURCC) {
    f->fourcc = p.dwFourCC;
  } else {
    f->bits = p.dwRGBBitCount;
    f->red = p.dwRBitMask, f->green = p.dwGBitMask, f->blue = p.dwBBitMask;
    if (p.dwFlags & DDPF_ALPHAPIXELS) f->alpha = p.dwRGBAlphaBitMask;
  }
  return true;
}

VexaLockResult Lock(void* s, VexaSurfaceLock* l) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  // Locks the whole surface and waits while the hardware is busy, instead of failing.
  HRESULT hr = S(s)->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
  // Lost and cannot-lock are reported apart from other errors, so callers can restore a lost
  // surface and lock again.
  if (hr == DDERR_SURFACELOST) return kVexaLockLost;
  if (hr == DDERR_CANTLOCKSURFACE) return kVexaLockCannot;
  if (hr != DD_OK) return kVexaLockFailed;
  *l = {static_cast<uint8_t*>(d.lpSurface), int32_t(d.lPitch), d.dwWidth, d.dwHeight};
  return kVexaLockOk;
}

void Unlock(void* s) {
  S(s)->Unlock(nullptr);
}

bool Restore(void* s) {
  return S(s)->Restore() == DD_OK;
}

// Blt stretches or shrinks when the two rectangles differ in size; this is how off-screen pictures
// reach their destination size.
bool Blit(void* destination, const VexaRect& to, void* source, const VexaRect& from) {
  RECT t = R(to), f = R(from);
  return S(destination)->Blt(&t, S(source), &f, DDBLT_WAIT, nullptr) == DD_OK;
}

bool ColorFill(void* destination, const VexaRect& to, uint32_t color) {
  RECT t = R(to);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = color;
  // With DDBLT_COLORFILL there is no source; dwFillColor is written as a raw pixel value of the
  // destination's format.
  return S(destination)->Blt(&t, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx) == DD_OK;
}

bool UpdateOverlay(void* overlay, const VexaRect* from, void* primary, const VexaRect* to,
                   uint32_t key, bool show) {
  // A missing rectangle hides the overlay, just as show == false does.
  if (!show || !from || !to)
    return S(overlay)->UpdateOverlay(nullptr, S(primary), nullptr, DDOVER_HIDE, nullptr) == DD_OK;
  RECT f = R(*from), t = R(*to);
  DDOVERLAYFX fx{};
  fx.dwSize = sizeof fx;
  // Equal low and high values make a one-value key: the overlay shows only where the primary holds
  // exactly key.
  fx.dckDestColorkey.dwColorSpaceLowValue = key;
  fx.dckDestColorkey.dwColorSpaceHighValue = key;
  return S(overlay)->UpdateOverlay(&f, S(primary), &t, DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE, &fx) ==
         DD_OK;
}

void* CreateClipper() {
  IDirectDrawClipper* c = nullptr;
  if (g_dd->CreateClipper(0, &c, nullptr) != DD_OK) return nullptr;
  return c;
}

void ReleaseClipper(void* c) {
  if (c) static_cast<IDirectDrawClipper*>(c)->Release();
}

bool ClipperWindow(void* c, void* window) {
  // SetHWnd makes the clip list follow the window's visible region, so blits through this clipper
  // stay inside the window.
  return static_cast<IDirectDrawClipper*>(c)->SetHWnd(0, static_cast<HWND>(window)) == DD_OK;
}

void SetClipper(void* s, void* c) {
  // Passing null detaches the clipper from the surface.
  S(s)->SetClipper(static_cast<IDirectDrawClipper*>(c));
}

// Positional initializer: the order must match the field order of VexaDirectDrawOps, or calls
// reach the wrong functions.
const VexaDirectDrawOps kOps{
    Create,         Release,       SetLevel,       SetMode,       Mode,      Caps, CreateSurface,
    ReleaseSurface, Format,        Lock,           Unlock,        Restore,   Blit, ColorFill,
    UpdateOverlay,  CreateClipper, ReleaseClipper, ClipperWindow, SetClipper};

}  // namespace

// Returns the one static table, which lives for the whole program.
const VexaDirectDrawOps* VexaDirectDrawBinding() {
  return &kOps;
}
