/*
 * Stands in for DirectDraw, GDI and window operations by keeping every piece of state in one
 * FakeDisplayWorld, which the file-scope pointer w reaches. The FakeDisplayPlatform constructor
 * allocates the world, points w at it and installs the three operation tables through
 * VexaDisplaySetPlatform. From then on, each display call lands in one of these functions, which
 * reads the world's settings and appends to its counters and records. The destructor uninstalls
 * the tables before clearing w and deleting the world. Because w is a single pointer, it reaches
 * the world of the most recent constructor, and destroying any instance clears it.
 */
#include "fake_display_platform.h"

#include <algorithm>

namespace {

// Null outside a FakeDisplayPlatform's lifetime; every operation below dereferences it without a
// check.
FakeDisplayWorld* w = nullptr;

// Rows are padded to 16 bytes: width 33 at 2 bytes gives 66 bytes, which rounds to a pitch of 80.
// The memory is filled with 0xEE so that bytes the display never writes stay recognisable.
FakeSurface* NewSurface(VexaSurfaceKind kind, uint32_t width, uint32_t height, uint32_t fourcc,
                        uint32_t bytes) {
  auto s = std::make_unique<FakeSurface>();
  s->kind = kind, s->width = width, s->height = height, s->fourcc = fourcc;
  s->pitch = int32_t((width * bytes + 15) & ~15u);
  uint64_t size = uint64_t(s->pitch) * height;
  // For YV12 the two chroma planes add half of the luma size, so a 64x48 surface with pitch 64
  // holds 3072 + 1536 bytes.
  if (fourcc == 0x32315659) size += size / 2;  // YV12 chroma planes
  s->memory.assign(size, 0xEE);
  FakeSurface* raw = s.get();
  // The world owns every surface ever made, so a released surface's memory and counters can still
  // be inspected until the world is deleted.
  w->surfaces.push_back(std::move(s));
  ++w->surfacesAlive;
  return raw;
}

bool DdCreate() {
  if (!w->ddAvailable) return false;
  ++w->ddCreates;
  return true;
}
void DdRelease() {
  ++w->ddReleases;
}
bool DdLevel(void*, bool exclusive) {
  w->exclusiveLevel = exclusive;
  return true;
}
bool DdSetMode(uint32_t width, uint32_t height, uint32_t bits) {
  // Every requested depth is recorded before the check, so failed attempts show up in the order
  // the display tried them.
  w->ddModeTries.push_back(bits);
  if (std::find(w->ddAcceptedBits.begin(), w->ddAcceptedBits.end(), bits) ==
      w->ddAcceptedBits.end())
    return false;
  w->screenWidth = width, w->screenHeight = height, w->screenBits = bits;
  return true;
}
bool DdMode(uint32_t* width, uint32_t* height, uint32_t* bits) {
  *width = w->screenWidth, *height = w->screenHeight, *bits = w->screenBits;
  return true;
}
uint32_t DdCaps() {
  return w->fxCaps;
}
void* DdCreateSurface(VexaSurfaceKind kind, uint32_t width, uint32_t height, uint32_t fourcc) {
  if (w->createSurfacesFail) return nullptr;
  // The primary ignores the requested size and takes the current screen size and primaryFormat. It
  // also takes its lock answer from primaryLock, so a test can make only the primary refuse to
  // lock.
  if (kind == kVexaSurfacePrimary) {
    FakeSurface* s =
        NewSurface(kind, w->screenWidth, w->screenHeight, 0, w->primaryFormat.bits / 8);
    s->format = w->primaryFormat;
    s->lockResult = w->primaryLock;
    w->primary = s;
    return s;
  }
  if (kind == kVexaSurfaceOverlay && !w->overlaysExist) return nullptr;
  // YV12 gets 1 byte per pixel for its luma rows, any other fourcc gets 2, and an RGB surface
  // takes the primary's depth.
  uint32_t bytes = fourcc == 0x32315659 ? 1 : fourcc ? 2 : w->primaryFormat.bits / 8;
  FakeSurface* s = NewSurface(kind, width, height, fourcc, bytes);
  s->format = fourcc ? VexaSurfaceFormat{fourcc, 0, 0, 0, 0, 0} : w->primaryFormat;
  return s;
}
void DdReleaseSurface(void* s) {
  // Only the live count drops; the FakeSurface itself stays in the world's list.
  if (s) --w->surfacesAlive;
}
bool DdFormat(void* s, VexaSurfaceFormat* f) {
  *f = static_cast<FakeSurface*>(s)->format;
  return true;
}
VexaLockResult DdLock(void* handle, VexaSurfaceLock* l) {
  auto* s = static_cast<FakeSurface*>(handle);
  // Every attempt is counted, including failed ones, and a lost surface answers kVexaLockLost
  // before its configured lockResult is consulted.
  ++s->locks;
  if (s->lost) return kVexaLockLost;
  if (s->lockResult != kVexaLockOk) return s->lockResult;
  s->locked = true;
  *l = {s->memory.data(), s->pitch, s->width, s->height};
  return kVexaLockOk;
}
void DdUnlock(void* handle) {
  auto* s = static_cast<FakeSurface*>(handle);
  ++s->unlocks;
  s->locked = false;
}
bool DdRestore(void* handle) {
  auto* s = static_cast<FakeSurface*>(handle);
  ++s->restores;
  // Restoring always succeeds and clears the lost flag, so the next lock uses lockResult again.
  s->lost = false;
  return true;
}
bool DdBlit(void*, const VexaRect& to, void*, const VexaRect& from) {
  w->blits.push_back({to, from});
  return true;
}
bool DdFill(void*, const VexaRect& to, uint32_t color) {
  w->fills.push_back({to, color});
  return true;
}
bool DdOverlay(void*, const VexaRect* from, void*, const VexaRect* to, uint32_t key, bool show) {
  w->overlayUpdates.push_back({show, from ? *from : VexaRect{}, to ? *to : VexaRect{}, key});
  return true;
}
void* DdClipper() {
  ++w->clippersAlive;
  // The counter's address serves as a non-null clipper handle; no clipper object exists.
  return &w->clippersAlive;
}
void DdReleaseClipper(void*) {
  --w->clippersAlive;
}
bool DdClipperWindow(void*, void*) {
  return true;
}
void DdSetClipper(void*, void* clipper) {
  // Only a non-null clipper counts as a set, so detaching one is not recorded.
  w->clipperSets += clipper ? 1 : 0;
}

// Initialised by position, so the functions must appear in the order of VexaDirectDrawOps'
// members.
const VexaDirectDrawOps kDd{DdCreate,  DdRelease,        DdLevel,          DdSetMode,   DdMode,
                            DdCaps,    DdCreateSurface,  DdReleaseSurface, DdFormat,    DdLock,
                            DdUnlock,  DdRestore,        DdBlit,           DdFill,      DdOverlay,
                            DdClipper, DdReleaseClipper, DdClipperWindow,  DdSetClipper};

bool GdiChange(uint32_t width, uint32_t height, uint32_t bits) {
  w->gdiModeTries.push_back(bits);
  // A depth of 0 is a size-only change: it is governed by gdiSizeAlone, and screenBits is left as
  // it was.
  if (bits == 0) {
    if (!w->gdiSizeAlone) return false;
    w->screenWidth = width, w->screenHeight = height;
    return true;
  }
  if (std::find(w->gdiAcceptedBits.begin(), w->gdiAcceptedBits.end(), bits) ==
      w->gdiAcceptedBits.end())
    return false;
  w->screenWidth = width, w->screenHeight = height, w->screenBits = bits;
  return true;
}
void GdiRestore() {
  ++w->gdiRestores;
}
void GdiScreen(uint32_t* width, uint32_t* height, uint32_t* bits) {
  *width = w->screenWidth, *height = w->screenHeight, *bits = w->screenBits;
}
bool Gdi565() {
  return w->display565;
}
bool GdiCreateDib(void*, uint32_t width, uint32_t height, uint32_t bytes, const uint32_t masks[3],
                  VexaDibSection* dib) {
  if (w->dibFails) return false;
  w->dibWidth = width, w->dibBytesPerPixel = bytes;
  std::copy(masks, masks + 3, w->dibMasks);
  w->dibMemory.assign(size_t(width) * bytes * height, 0xEE);
  *dib = {&w->dibMemory, w->dibMemory.data(), 0, &w->dibWidth, &w->dibBytesPerPixel, nullptr};
  ++w->dibsAlive;
  return true;
}
void GdiReleaseDib(VexaDibSection* dib) {
  // The struct is zeroed after a release, so releasing it a second time leaves dibsAlive
  // unchanged.
  if (dib->bitmap) --w->dibsAlive;
  *dib = {};
}
void GdiStretch(void*, const VexaDibSection&, const VexaRect& to, const VexaRect& from) {
  w->stretchBlits.push_back({to, from});
}

const VexaGdiOps kGdi{GdiChange,    GdiRestore,    GdiScreen, Gdi565,
                      GdiCreateDib, GdiReleaseDib, GdiStretch};

void WinRect(void*, VexaRect* r) {
  *r = w->windowRect;
}
void WinOrigin(void*, int32_t* x, int32_t* y) {
  *x = w->clientX, *y = w->clientY;
}
void WinSize(void*, uint32_t* width, uint32_t* height) {
  *width = w->clientWidth, *height = w->clientHeight;
}
bool WinIconic(void*) {
  return w->iconic;
}
bool WinVisible(void*) {
  return w->visible;
}
bool WinCursor(VexaRect* r) {
  *r = w->cursor;
  return true;
}
int32_t WinShow(bool show) {
  // Behaves like ShowCursor's counter: it returns the count after the step, so a result below zero
  // means the cursor is hidden.
  return show ? ++w->cursorCount : --w->cursorCount;
}
uint32_t WinSoftware(void*, const VexaDirectDrawOps&, void*) {
  return w->softwareCursor;
}

const VexaWindowOps kWin{WinRect,    WinOrigin, WinSize, WinIconic,
                         WinVisible, WinCursor, WinShow, WinSoftware};

// Has static storage because VexaDisplaySetPlatform receives its address, which must stay valid
// while the platform is installed.
VexaDisplayPlatform g_fake;

}  // namespace

FakeDisplayPlatform::FakeDisplayPlatform() : world(*new FakeDisplayWorld) {
  // w is set before the platform is installed, so any operation called during installation already
  // finds the world.
  w = &world;
  g_fake = {&kDd, &kGdi, &kWin};
  VexaDisplaySetPlatform(&g_fake);
}

FakeDisplayPlatform::~FakeDisplayPlatform() {
  // The platform is uninstalled first, so no operation can run against the world while it is being
  // freed.
  VexaDisplaySetPlatform(nullptr);
  w = nullptr;
  delete &world;
}
