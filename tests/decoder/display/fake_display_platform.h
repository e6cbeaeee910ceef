// A fake DirectDraw, GDI and window manager for the display surface's tests:
// surfaces are memory, the screen is a primary surface of chosen size and
// format, and every call that changes something is recorded.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoder/display/platform_ops.h"

struct FakeSurface {
  VexaSurfaceKind kind;
  uint32_t width, height, fourcc;
  int32_t pitch;
  std::vector<uint8_t> memory;
  VexaSurfaceFormat format;
  bool lost = false;
  VexaLockResult lockResult = kVexaLockOk;  // what a lock answers when not lost
  int locks = 0, unlocks = 0, restores = 0;
  bool locked = false;
};

struct FakeDisplayWorld {
  // DirectDraw.
  bool ddAvailable = true;
  uint32_t fxCaps = 0;
  uint32_t screenWidth = 800, screenHeight = 600, screenBits = 32;
  VexaSurfaceFormat primaryFormat{0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
  VexaLockResult primaryLock = kVexaLockOk;
  std::vector<uint32_t> ddAcceptedBits{32};  // depths setDisplayMode takes
  bool overlaysExist = true;
  bool createSurfacesFail = false;
  bool exclusiveLevel = false;
  int ddCreates = 0, ddReleases = 0;
  std::vector<uint32_t> ddModeTries;
  // GDI.
  bool display565 = true;
  std::vector<uint32_t> gdiAcceptedBits{32};
  bool gdiSizeAlone = true;            // a change of size alone succeeds
  std::vector<uint32_t> gdiModeTries;  // 0 for a size-alone change
  int gdiRestores = 0;
  bool dibFails = false;
  // Windows.
  VexaRect windowRect{100, 50, 100 + 8 + 320, 50 + 30 + 240};
  int32_t clientX = 104, clientY = 76;
  uint32_t clientWidth = 320, clientHeight = 240;
  bool iconic = false, visible = true;
  VexaRect cursor{-100, -100, -68, -68};
  int32_t cursorCount = 0;
  uint32_t softwareCursor = 0;
  // Records.
  struct Blit {
    VexaRect to, from;
  };
  std::vector<Blit> blits, stretchBlits;
  std::vector<std::pair<VexaRect, uint32_t>> fills;
  struct Overlay {
    bool show;
    VexaRect from, to;
    uint32_t key;
  };
  std::vector<Overlay> overlayUpdates;
  int clippersAlive = 0, clipperSets = 0;
  std::vector<std::unique_ptr<FakeSurface>> surfaces;
  int surfacesAlive = 0, dibsAlive = 0;
  FakeSurface* primary = nullptr;
  std::vector<uint8_t> dibMemory;
  uint32_t dibWidth = 0, dibBytesPerPixel = 0, dibMasks[3] = {};
};

// Installs a fresh world as the display's platform; uninstalls on destruction.
class FakeDisplayPlatform {
 public:
  FakeDisplayPlatform();
  ~FakeDisplayPlatform();
  FakeDisplayWorld& world;
  FakeSurface* Surface(void* handle) { return static_cast<FakeSurface*>(handle); }
};
