// The display surface over a fake DirectDraw, GDI and window manager: which
// style opens or fails with which text, the shared DirectDraw use and mode
// changes, locking (lost surfaces, full copies, never outside the surface),
// blits, scaling and the picture's position.
#include <gtest/gtest.h>

#include <string>

#include "decoder/display/shared.h"
#include "fake_display_platform.h"

namespace {

constexpr uint32_t kAnyScale = 0xFF000000u;
void* const kWindow = reinterpret_cast<void*>(0x1234);

struct DisplayTest : ::testing::Test {
  FakeDisplayPlatform fake;
  FakeDisplayWorld& w = fake.world;
  void TearDown() override {
    EXPECT_EQ(VexaDisplayState().directDrawUsers, 0u);
    EXPECT_EQ(VexaDisplayState().gdiUsers, 0u);
    EXPECT_EQ(w.surfacesAlive, 0);
    EXPECT_EQ(w.dibsAlive, 0);
    EXPECT_EQ(w.clippersAlive, 0);
  }
  std::string Fails(uint32_t flags, uint32_t width = 320, uint32_t height = 240) {
    VexaDisplay* d = VexaDisplayOpen(kWindow, width, height, flags);
    EXPECT_EQ(d, nullptr) << "flags " << std::hex << flags;
    VexaDisplayClose(d);
    return VexaDisplayGetErrorText();
  }
};

TEST_F(DisplayTest, DibSectionPerScreenDepth) {
  struct Case {
    uint32_t bits;
    bool is565;
    uint32_t format, headerWidth;
  };
  for (const Case& c : {Case{32, false, 3, 320}, Case{24, false, 1, 320}, Case{16, true, 10, 320},
                        Case{16, false, 9, 320}}) {
    w.screenBits = c.bits;
    w.display565 = c.is565;
    VexaDisplay* d = VexaDisplayOpen(kWindow, 320, 240, 0);
    ASSERT_NE(d, nullptr) << c.bits;
    EXPECT_EQ(d->displayFlags & ~kVexaDisplayFullCopy, c.format);
    EXPECT_EQ(d->scaleMask, 0xFF000000u);
    EXPECT_EQ(w.dibWidth, c.headerWidth);
    EXPECT_EQ(d->dib.pitch, 320 * c.bits / 8);
    EXPECT_STREQ(VexaDisplayStyleName(d), "DIB Section");
    EXPECT_EQ(w.ddCreates, 0) << "style 0 never tries DirectDraw";
    VexaDisplayClose(d);
  }
  w.screenBits = 32;
  VexaDisplay* d = VexaDisplayOpen(kWindow, 320, 240, 2 | kVexaScaleWidthIntStretch);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->displayFlags, 3u | kVexaDisplayScaledWhole | kVexaDisplayFullCopy);
  // Frame and client offsets from the window: 8x30 of frame, client at (4, 26).
  EXPECT_EQ(d->frameWidth, 8u);
  EXPECT_EQ(d->frameHeight, 30u);
  EXPECT_EQ(d->clientOffsetX, 4);
  EXPECT_EQ(d->clientOffsetY, 26);
  EXPECT_EQ(d->windowWidth, 328u);
  EXPECT_EQ(d->videoScreenX, 104);
  VexaDisplayClose(d);
}

TEST_F(DisplayTest, OpenFailuresAndTheirTexts) {
  EXPECT_EQ(VexaDisplayOpen(kWindow, 0, 240, 2), nullptr);
  w.screenBits = 8;
  EXPECT_EQ(Fails(0), "256 color mode not supported.");
  EXPECT_EQ(w.ddCreates, 0);
  w.screenBits = 32;
  w.dibFails = true;
  EXPECT_EQ(Fails(2), "Unable to create DIBSection.");
  w.ddAvailable = false;
  EXPECT_EQ(Fails(1), "DirectDraw is not available");
  EXPECT_EQ(Fails(9), "DirectDraw is not available");
  w.ddAvailable = true;
  // The primary cannot be locked: no other style is tried.
  w.primaryLock = kVexaLockCannot;
  EXPECT_EQ(Fails(1), "No capable blitting style available.");
  w.primaryLock = kVexaLockOk;
  // Any scale kind excludes the primary surface (its mask is 0).
  EXPECT_EQ(Fails(1 | kVexaScaleHeightIntStretch), "No capable blitting style available.");
  // Overlays cannot scale without overlay capabilities.
  EXPECT_EQ(Fails(4 | kVexaScaleWidthIntStretch), "No capable blitting style available.");
  w.overlaysExist = false;
  EXPECT_EQ(Fails(3), "No capable blitting style available.");
  EXPECT_EQ(Fails(11), "No capable blitting style available.");
  EXPECT_EQ(Fails(31), "No capable blitting style available.");
  // An 8-bit display: the primary and RGB off-screen formats are refused.
  w.screenBits = 8;
  w.primaryFormat = {0, 8, 0, 0, 0, 0};
  EXPECT_EQ(Fails(1), "256 color mode not supported.");
  EXPECT_EQ(Fails(10), "256 color mode not supported.");
  // A format outside the table.
  w.screenBits = 16;
  w.primaryFormat = {0, 16, 0x1F, 0x7E0, 0xF800, 0};
  EXPECT_EQ(Fails(1), "Video mode not supported.");
  EXPECT_EQ(Fails(9), "Video mode not supported.");
  EXPECT_EQ(w.ddCreates, w.ddReleases);
}

TEST_F(DisplayTest, DirectDrawStyles) {
  w.fxCaps = 0x0003FEC1;  // blits scale every way, overlays not at all
  struct Case {
    uint32_t style, scale, flags, scaleMask;
    bool overlay, offscreen;
    const char* name;
  };
  const Case cases[] = {
      {1, 0, 3 | kVexaDisplayShowsItself, 0, false, false, "DirectDraw primary surface"},
      {3, 0, 15 | kVexaDisplayShowsItself, 0, true, false, "DirectDraw YV12 overlay"},
      {4, 0, 13 | kVexaDisplayShowsItself, 0, true, false, "DirectDraw YUY2 overlay"},
      {5, 0, 14 | kVexaDisplayShowsItself, 0, true, false, "DirectDraw UYVY overlay"},
      {6, 0, 15, kAnyScale, false, true, "DirectDraw YV12 off-screen surface"},
      {7, kAnyScale, 13 | kVexaDisplayScaledWhole, kAnyScale, false, true,
       "DirectDraw YUY2 off-screen surface"},
      {8, 0, 14, kAnyScale, false, true, "DirectDraw UYVY off-screen surface"},
      {9, kVexaScaleWidthIntStretch, 3 | kVexaDisplayScaledWhole, kAnyScale, false, true,
       "DirectDraw RGB off-screen video surface"},
      {10, 0, 3, kAnyScale, false, true, "DirectDraw RGB off-screen system surface"},
  };
  for (const Case& c : cases) {
    VexaDisplay* d = VexaDisplayOpen(kWindow, 320, 240, c.style | c.scale);
    ASSERT_NE(d, nullptr) << c.name << ": " << VexaDisplayGetErrorText();
    EXPECT_STREQ(VexaDisplayStyleName(d), c.name);
    EXPECT_EQ(d->displayFlags & ~kVexaDisplayFullCopy, c.flags) << c.name;
    EXPECT_EQ(d->scaleMask, c.scaleMask) << c.name;
    EXPECT_EQ(d->overlay, uint32_t(c.overlay));
    EXPECT_EQ(d->offscreen, uint32_t(c.offscreen));
    EXPECT_EQ(d->clipper != nullptr, c.overlay || c.offscreen);
    EXPECT_EQ(d->usesDirectDraw, 1u);
    if (c.style != 1) {
      // The new surface starts black.
      FakeSurface* s = fake.Surface(d->surface);
      EXPECT_EQ(s->memory[0], c.style == 4 || c.style == 7   ? 0
                              : c.style == 5 || c.style == 8 ? 0x80
                              : c.style == 3 || c.style == 6 ? 16
                                                             : 0)
          << c.name;
    }
    VexaDisplayClose(d);
  }
}

TEST_F(DisplayTest, SharedDirectDrawIsCountedAndTheDibJoinsIt) {
  VexaDisplay* a = VexaDisplayOpen(kWindow, 320, 240, 9);
  VexaDisplay* b = VexaDisplayOpen(kWindow, 160, 120, 1);
  // While DirectDraw is in use, a DIB section takes a use of it, not of GDI.
  VexaDisplay* c = VexaDisplayOpen(kWindow, 160, 120, 2);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(w.ddCreates, 1);
  EXPECT_EQ(VexaDisplayState().directDrawUsers, 3u);
  EXPECT_EQ(c->usesDirectDraw, 1u);
  EXPECT_EQ(c->changedMode, 0u);
  VexaDisplayClose(a);
  VexaDisplayClose(c);
  EXPECT_EQ(w.ddReleases, 0);
  VexaDisplayClose(b);
  EXPECT_EQ(w.ddReleases, 1);
  VexaDisplayClose(nullptr);
}

TEST_F(DisplayTest, DirectDrawModeChange) {
  // Depth code 2 on a display that takes only 16 bits: 32 and 24 fail.
  w.ddAcceptedBits = {16};
  VexaSetDisplayMode(640, 480, 2);
  VexaDisplay* d = VexaDisplayOpen(kWindow, 320, 240, 9 | kVexaDisplayOpenChangeMode);
  w.primaryFormat = {0, 16, 0xF800, 0x7E0, 0x1F, 0};
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(w.exclusiveLevel);
  EXPECT_EQ(w.ddModeTries, (std::vector<uint32_t>{32, 24, 16}));
  EXPECT_EQ(d->screenWidth, 640u);
  EXPECT_EQ(d->screenDepth, 16u);
  VexaDisplayClose(d);
  // The request is used once.
  w.ddModeTries.clear();
  d = VexaDisplayOpen(kWindow, 320, 240, 9 | kVexaDisplayOpenChangeMode);
  EXPECT_FALSE(w.exclusiveLevel);
  EXPECT_TRUE(w.ddModeTries.empty());
  VexaDisplayClose(d);
  // An incomplete request changes nothing.
  VexaSetDisplayMode(640, 0, 32);
  d = VexaDisplayOpen(kWindow, 320, 240, 9 | kVexaDisplayOpenChangeMode);
  EXPECT_FALSE(w.exclusiveLevel);
  EXPECT_TRUE(w.ddModeTries.empty());
  VexaDisplayClose(d);
}

TEST_F(DisplayTest, GdiModeChange) {
  // A depth that is set but reads back otherwise is undone; none exact:
  // the size alone is set. The last user restores the display.
  w.gdiAcceptedBits = {};
  VexaSetDisplayMode(640, 480, 3);
  VexaDisplay* a = VexaDisplayOpen(kWindow, 320, 240, kVexaDisplayOpenChangeMode);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(w.gdiModeTries, (std::vector<uint32_t>{32, 24, 0}));
  EXPECT_EQ(a->changedMode, 1u);
  EXPECT_EQ(a->screenWidth, 640u);
  VexaDisplay* b = VexaDisplayOpen(kWindow, 320, 240, 2);
  VexaDisplayClose(a);
  EXPECT_EQ(w.gdiRestores, 0);
  VexaDisplayClose(b);
  EXPECT_EQ(w.gdiRestores, 1);
  // Exact depth: stop there.
  w.gdiModeTries.clear();
  w.gdiAcceptedBits = {24};
  VexaSetDisplayMode(800, 600, 1);
  a = VexaDisplayOpen(kWindow, 320, 240, kVexaDisplayOpenChangeMode);
  EXPECT_EQ(w.gdiModeTries, (std::vector<uint32_t>{16, 32, 24}));
  EXPECT_EQ(a->displayFlags & 15, 1u);
  VexaDisplayClose(a);
  EXPECT_EQ(w.gdiRestores, 2);
  // No mode change asked: nothing changed, nothing restored.
  w.gdiModeTries.clear();
  VexaSetDisplayMode(800, 600, 32);
  a = VexaDisplayOpen(kWindow, 320, 240, 0);
  VexaDisplayClose(a);
  EXPECT_TRUE(w.gdiModeTries.empty());
  EXPECT_EQ(w.gdiRestores, 2);
}

TEST_F(DisplayTest, FailedLockMeansFullCopyUntilUnlock) {
  VexaDisplay* d = VexaDisplayOpen(kWindow, 320, 240, 9);
  ASSERT_NE(d, nullptr);
  FakeSurface* s = fake.Surface(d->surface);
  VexaDisplayUnlock(d);
  EXPECT_EQ(d->displayFlags & kVexaDisplayFullCopy, 0u);
  s->lockResult = kVexaLockFailed;
  EXPECT_EQ(VexaDisplayLock(d), 0u);
  EXPECT_NE(d->displayFlags & kVexaDisplayFullCopy, 0u);
  s->lockResult = kVexaLockOk;
  ASSERT_EQ(VexaDisplayLock(d), 1u);
  EXPECT_NE(d->displayFlags & kVexaDisplayFullCopy, 0u) << "the copy in between is a full copy";
  EXPECT_EQ(d->lockedPointer, s->memory.data());
  EXPECT_EQ(d->lockedPitch, s->pitch);
  EXPECT_EQ(d->lockedBytes, uint64_t(s->pitch) * 240);
  VexaDisplayUnlock(d);
  EXPECT_EQ(d->displayFlags & kVexaDisplayFullCopy, 0u);
  EXPECT_EQ(d->lockedPointer, nullptr);
  EXPECT_FALSE(s->locked);
  // A lost surface is restored and locked again, and is a full copy.
  s->lost = true;
  ASSERT_EQ(VexaDisplayLock(d), 1u);
  EXPECT_EQ(s->restores, 1);
  EXPECT_NE(d->displayFlags & kVexaDisplayFullCopy, 0u);
  VexaDisplayUnlock(d);
  // While iconic nothing is locked.
  w.iconic = true;
  VexaDisplayWindowMoved(d, 0, 0);
  int locks = s->locks;
  EXPECT_EQ(VexaDisplayLock(d), 0u);
  EXPECT_EQ(s->locks, locks);
  VexaDisplayClose(d);
}

TEST_F(DisplayTest, PrimaryIsNeverWrittenOutsideTheScreen) {
  w.screenWidth = 800, w.screenHeight = 600;
  VexaDisplay* d = VexaDisplayOpen(kWindow, 320, 240, 1);
  ASSERT_NE(d, nullptr);
  FakeSurface* s = w.primary;
  ASSERT_EQ(VexaDisplayLock(d), 1u);
  EXPECT_EQ(d->lockedPointer, s->memory.data() + 76 * s->pitch + 104 * 4);
  EXPECT_LE(d->lockedBytes, s->memory.size() - (76 * s->pitch + 104 * 4));
  VexaDisplayUnlock(d);
  // Window positions that put the picture partly or wholly off the screen.
  struct Move {
    int32_t clientX, clientY;
    bool locks;
  };
  for (const Move& m :
       {Move{-1, 0, false}, Move{0, -1, false}, Move{481, 0, false}, Move{480, 360, true},
        Move{480, 361, false}, Move{-5000, 9000, false}, Move{0, 0, true}}) {
    w.clientX = m.clientX, w.clientY = m.clientY;
    VexaDisplayWindowMoved(d, 0, 0);
    EXPECT_EQ(VexaDisplayLock(d), uint32_t(m.locks)) << m.clientX << "," << m.clientY;
    if (m.locks) {
      const uint8_t* end = s->memory.data() + s->memory.size();
      EXPECT_LE(d->lockedPointer + int64_t(239) * d->lockedPitch + 320 * 4, end);
      EXPECT_GE(d->lockedPointer, s->memory.data());
      VexaDisplayUnlock(d);
      EXPECT_EQ(VexaDisplayClear(d), 1u);  // the fake's memory is exact: ASan sees any overrun
    } else {
      EXPECT_NE(d->displayFlags & kVexaDisplayFullCopy, 0u);
      EXPECT_EQ(VexaDisplayClear(d), 0u);
    }
    EXPECT_FALSE(s->locked);
  }
  // The alignment keeps the picture on the screen while the window moves.
  int32_t x = 700, y = 500;
  VexaDisplayAlignPosition(d, &x, &y);
  EXPECT_EQ(x + d->clientOffsetX + 320, 800);
  EXPECT_EQ(y + d->clientOffsetY + 240, 600);
  VexaDisplayAlignPosition(d, nullptr, nullptr);
  VexaDisplayClose(d);
  // A video larger than the screen is never written.
  d = VexaDisplayOpen(kWindow, 1024, 240, 1);
  ASSERT_NE(d, nullptr);
  w.clientX = w.clientY = 0;
  VexaDisplayWindowMoved(d, 0, 0);
  EXPECT_EQ(VexaDisplayLock(d), 0u);
  VexaDisplayClose(d);
}

TEST_F(DisplayTest, SoftwareCursorIsHiddenOverThePicture) {
  w.softwareCursor = 1;
  w.cursorCount = 2;  // shown twice over: three hide steps make it negative
  VexaDisplay* d = VexaDisplayOpen(kWindow, 320, 240, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->hideCursor, 1u);
  w.cursor = {200, 100, 232, 132};
  ASSERT_EQ(VexaDisplayLock(d), 1u);
  EXPECT_EQ(w.cursorCount, -1);
  EXPECT_EQ(d->hiddenCount, 3u);
  VexaDisplayUnlock(d);
  EXPECT_EQ(w.cursorCount, 2);
  // Away from the picture the cursor stays.
  w.cursor = {0, 0, 32, 32};
  ASSERT_EQ(VexaDisplayLock(d), 1u);
  EXPECT_EQ(w.cursorCount, 2);
  VexaDisplayUnlock(d);
  // A failed lock shows it again at once.
  w.cursor = {200, 100, 232, 132};
  w.primary->lockResult = kVexaLockFailed;
  EXPECT_EQ(VexaDisplayLock(d), 0u);
  EXPECT_EQ(w.cursorCount, 2);
  VexaDisplayClose(d);
}

TEST_F(DisplayTest, SetScale) {
  w.fxCaps = 0x8000 | 0x20000;  // integer stretch only
  VexaDisplay* d = VexaDisplayOpen(kWindow, 320, 240, 9);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->scaleMask, 0x88000000u);
  EXPECT_EQ(VexaDisplaySetScale(d, 640, 480), 1u);
  EXPECT_EQ(d->destWidth, 640u);
  EXPECT_EQ(d->windowWidth, 648u);
  EXPECT_EQ(d->windowHeight, 510u);
  EXPECT_EQ(VexaDisplaySetScale(d, 600, 450), 0u);
  EXPECT_EQ(d->destWidth, 640u);
  EXPECT_EQ(d->destHeight, 480u);
  // Width accepted, height refused.
  EXPECT_EQ(VexaDisplaySetScale(d, 960, 250), 0u);
  EXPECT_EQ(d->destWidth, 960u);
  EXPECT_EQ(d->destHeight, 480u);
  // 0 asks for the screen size (800x600 is no integer multiple).
  EXPECT_EQ(VexaDisplaySetScale(d, 0, 0), 0u);
  w.screenWidth = 960, w.screenHeight = 720;
  VexaDisplayClose(d);
  d = VexaDisplayOpen(kWindow, 320, 240, 9);
  EXPECT_EQ(VexaDisplaySetScale(d, 0, 0), 1u);
  EXPECT_EQ(d->destWidth, 960u);
  EXPECT_EQ(d->destHeight, 720u);
  VexaDisplayClose(d);
}

TEST_F(DisplayTest, BlitsPerStyle) {
  w.fxCaps = 0x0003FEC1;
  const VexaChangedRect rects[2] = {{0, 0, 16, 16}, {304, 224, 32, 32}};
  // Off-screen: scaled to the destination size at the picture's screen position.
  VexaDisplay* d = VexaDisplayOpen(kWindow, 320, 240, 9 | kVexaScaleWidthIntStretch);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(VexaDisplaySetScale(d, 640, 480), 1u);
  VexaDisplayBlitRects(d, rects, 2);
  ASSERT_EQ(w.blits.size(), 2u);
  EXPECT_EQ(w.blits[1].from.right, 320);  // clipped to the video
  EXPECT_EQ(w.blits[1].to.left, 104 + 608);
  EXPECT_EQ(w.blits[1].to.bottom, 76 + 480);
  VexaDisplayBlitRects(d, rects, 0);
  EXPECT_EQ(w.blits.size(), 2u);
  VexaDisplayBlitRects(d, nullptr, 0);
  ASSERT_EQ(w.blits.size(), 3u);
  EXPECT_EQ(w.blits[2].to.right - w.blits[2].to.left, 640);
  EXPECT_EQ(w.clipperSets, 2);
  VexaDisplayClose(d);
  // Overlay: the first unlock shows it; blits fill the colour key.
  d = VexaDisplayOpen(kWindow, 320, 240, 4);
  ASSERT_NE(d, nullptr);
  ASSERT_FALSE(w.overlayUpdates.empty());
  EXPECT_FALSE(w.overlayUpdates.back().show);
  ASSERT_EQ(VexaDisplayLock(d), 1u);
  VexaDisplayUnlock(d);
  EXPECT_TRUE(w.overlayUpdates.back().show);
  EXPECT_EQ(w.overlayUpdates.back().key, 0x10001u);
  EXPECT_EQ(w.overlayUpdates.back().to.left, 104);
  VexaDisplayBlitRects(d, nullptr, 0);
  ASSERT_EQ(w.fills.size(), 1u);
  EXPECT_EQ(w.fills[0].second, 0x10001u);
  EXPECT_EQ(w.fills[0].first.right, 104 + 320);
  w.visible = false;
  VexaDisplayWindowMoved(d, 0, 0);
  EXPECT_FALSE(w.overlayUpdates.back().show);
  VexaDisplayClose(d);
  // DIB section: at the picture's client position.
  d = VexaDisplayOpen(kWindow, 320, 240, 2);
  ASSERT_NE(d, nullptr);
  VexaDisplayWindowMoved(d, 10, 20);
  VexaDisplayBlitRects(d, rects, 1);
  ASSERT_EQ(w.stretchBlits.size(), 1u);
  EXPECT_EQ(w.stretchBlits[0].to.left, 10);
  EXPECT_EQ(w.stretchBlits[0].to.top, 20);
  EXPECT_EQ(w.stretchBlits[0].to.right, 26);
  ASSERT_EQ(VexaDisplayLock(d), 1u);
  EXPECT_EQ(d->lockedPointer, d->dib.bits);
  VexaDisplayUnlock(d);
  EXPECT_EQ(VexaDisplayClear(d), 1u);
  EXPECT_EQ(w.dibMemory[0], 0);
  VexaDisplayClose(d);
  // Primary: nothing to blit.
  d = VexaDisplayOpen(kWindow, 320, 240, 1);
  VexaDisplayBlitRects(d, nullptr, 0);
  EXPECT_EQ(w.blits.size(), 3u);
  VexaDisplayClose(d);
}

}  // namespace
