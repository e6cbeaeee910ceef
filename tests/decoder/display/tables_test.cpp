// The display surface's portable tables: style names, surface pixel formats,
// scale masks, colour key, depth codes, DIB layout, scale kinds, blit
// rectangles, overlay clipping, alignment and clear patterns.
#include <gtest/gtest.h>

#include <vector>

#include "decoder/display/clear.h"
#include "decoder/display/formats.h"
#include "decoder/display/geometry.h"

namespace {

// Only styles 1 through 10 have names; 0 and 11 both give null. The RGB off-screen style 9 has no
// fourcc and reports 0.
TEST(DisplayTables, StyleNames) {
  EXPECT_EQ(VexaBlitStyleName(0), nullptr);
  EXPECT_STREQ(VexaBlitStyleName(1), "DirectDraw primary surface");
  EXPECT_STREQ(VexaBlitStyleName(2), "DIB Section");
  EXPECT_STREQ(VexaBlitStyleName(5), "DirectDraw UYVY overlay");
  EXPECT_STREQ(VexaBlitStyleName(6), "DirectDraw YV12 off-screen surface");
  EXPECT_STREQ(VexaBlitStyleName(10), "DirectDraw RGB off-screen system surface");
  EXPECT_EQ(VexaBlitStyleName(11), nullptr);
  EXPECT_EQ(VexaBlitStyleFourcc(4), VexaFourcc('Y', 'U', 'Y', '2'));
  EXPECT_EQ(VexaBlitStyleFourcc(6), VexaFourcc('Y', 'V', '1', '2'));
  EXPECT_EQ(VexaBlitStyleFourcc(9), 0u);
}

// A non-zero fourcc decides the format whatever the masks are, and a fourcc outside YUY2, UYVY and
// YV12 is unsupported. Without a fourcc, 8 bits gives 0 whatever the masks. For 16 bits, both the
// masks and the alpha mask have to match a known layout, and the 555 masks under a depth of 15 are
// unsupported.
TEST(DisplayTables, SurfacePixelFormats) {
  struct Case {
    VexaSurfaceFormat f;
    uint32_t format;
  };
  const uint32_t X = kVexaFormatUnsupported;
  const Case cases[] = {
      {{VexaFourcc('Y', 'U', 'Y', '2'), 16, 0, 0, 0, 0}, 13},
      {{VexaFourcc('U', 'Y', 'V', 'Y'), 16, 0, 0, 0, 0}, 14},
      {{VexaFourcc('Y', 'V', '1', '2'), 12, 0, 0, 0, 0}, 15},
      {{VexaFourcc('I', '4', '2', '0'), 12, 0, 0, 0, 0}, X},
      {{0, 8, 0, 0, 0, 0}, 0},
      {{0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, 1},
      {{0, 24, 0xFF, 0xFF00, 0xFF0000, 0}, 2},
      {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, 3},
      {{0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, 4},
      {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 5},
      {{0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 6},
      {{0, 16, 0xF800, 0x7E0, 0x1F, 0}, 10},
      {{0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}, 8},
      {{0, 16, 0x7C00, 0x3E0, 0x1F, 0}, 9},
      {{0, 16, 0xFC00, 0x3E0, 0x1F, 0}, 11},
      {{0, 16, 0xFC00, 0x3F0, 0xF, 0}, 12},
      {{0, 16, 0xF00, 0xF0, 0xF, 0xF000}, 7},
      {{0, 16, 0xF00, 0xF0, 0xF, 0}, X},     // 4444 without alpha
      {{0, 16, 0x1F, 0x7E0, 0xF800, 0}, X},  // 565 the other way round
      {{0, 15, 0x7C00, 0x3E0, 0x1F, 0}, X},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VexaSurfacePixelFormat(c.f), c.format)
        << "bits " << c.f.bits << " red " << std::hex << c.f.red << " fourcc " << c.f.fourcc;
}

TEST(DisplayTables, ScaleMasksFromCaps) {
  EXPECT_EQ(VexaScaleMasksFromCaps(0).overlay, 0u);
  // As measured under wine: every blit stretch and shrink, no overlay scaling.
  VexaScaleMasks wine = VexaScaleMasksFromCaps(0x0003FEC1);
  EXPECT_EQ(wine.offscreen, 0xFF000000u);
  EXPECT_EQ(wine.overlay, 0u);
  struct Case {
    uint32_t caps, overlay, offscreen;
  };
  // Each case sets one capability bit and expects it to show up in only one of the two masks, with
  // the other mask zero.
  const Case cases[] = {
      {0x800000, 0xC0000000u, 0}, {0x1000000, 0x80000000u, 0}, {0x80000, 0x30000000, 0},
      {0x100000, 0x20000000, 0},  {0x2000000, 0x0C000000, 0},  {0x4000000, 0x08000000, 0},
      {0x200000, 0x03000000, 0},  {0x400000, 0x02000000, 0},   {0x4000, 0, 0xC0000000u},
      {0x8000, 0, 0x80000000u},   {0x400, 0, 0x30000000},      {0x800, 0, 0x20000000},
      {0x10000, 0, 0x0C000000},   {0x20000, 0, 0x08000000},    {0x1000, 0, 0x03000000},
      {0x2000, 0, 0x02000000},
  };
  for (const Case& c : cases) {
    VexaScaleMasks m = VexaScaleMasksFromCaps(c.caps);
    EXPECT_EQ(m.overlay, c.overlay) << std::hex << c.caps;
    EXPECT_EQ(m.offscreen, c.offscreen) << std::hex << c.caps;
  }
}

TEST(DisplayTables, OverlayColorKey) {
  // The 16- and 32-bit keys here are the lowest bit of the red mask plus the lowest bit of the
  // blue mask: 0x800 | 0x1 gives 0x801, and 0x10000 | 0x1 gives 0x10001.
  EXPECT_EQ(VexaOverlayColorKey(8, {0, 8, 0, 0, 0, 0}), 253u);
  EXPECT_EQ(VexaOverlayColorKey(16, {0, 16, 0xF800, 0x7E0, 0x1F, 0}), 0x801u);
  EXPECT_EQ(VexaOverlayColorKey(32, {0, 32, 0xFF0000, 0xFF00, 0xFF, 0}), 0x10001u);
}

TEST(DisplayTables, DepthSequences) {
  struct Case {
    uint32_t code;
    std::vector<uint32_t> depths;
  };
  // The codes 8, 16, 24 and 32 give that single depth, and 1, 2 and 3 give ordered fallbacks. Any
  // other code gives an empty sequence, and the longest list has three entries, which is why d
  // holds three.
  const Case cases[] = {{8, {8}},          {16, {16}},    {24, {24}}, {32, {32}}, {1, {16, 32, 24}},
                        {2, {32, 24, 16}}, {3, {32, 24}}, {0, {}},    {4, {}},    {15, {}}};
  for (const Case& c : cases) {
    uint32_t d[3];
    uint32_t n = VexaDepthSequence(c.code, d);
    EXPECT_EQ(std::vector<uint32_t>(d, d + n), c.depths) << "code " << c.code;
  }
}

TEST(DisplayTables, DibLayout) {
  struct Case {
    uint32_t width, bpp;
    bool is565;
    uint32_t headerWidth, pitch, red, format;
  };
  // The header width is rounded up until a row's bytes are a multiple of 32. So 321 x 4 = 1284
  // becomes 1312, or 328 pixels, and 1 x 3 = 3 becomes 96, or 32 pixels. At 16 bits, is565 chooses
  // between 0xF800 and 0x7C00 for the red mask.
  const Case cases[] = {
      {320, 4, false, 320, 1280, 0xFF0000, 3}, {321, 4, false, 328, 1312, 0xFF0000, 3},
      {1, 3, false, 32, 96, 0xFF0000, 1},      {33, 3, false, 64, 192, 0xFF0000, 1},
      {17, 2, true, 32, 64, 0xF800, 10},       {16, 2, false, 16, 32, 0x7C00, 9},
  };
  for (const Case& c : cases) {
    VexaDibLayout d = VexaDibLayoutFor(c.width, c.bpp, c.is565);
    EXPECT_EQ(d.width, c.headerWidth) << c.width << "x" << c.bpp;
    EXPECT_EQ(d.pitch, c.pitch) << c.width << "x" << c.bpp;
    EXPECT_EQ(d.pitch % 32, 0u);
    EXPECT_EQ(d.masks[0], c.red);
    EXPECT_EQ(d.pixelFormat, c.format);
  }
}

TEST(DisplayGeometry, ScaleKinds) {
  struct Case {
    uint32_t video, size, kind;
  };
  // In these cases the 2x and 3x sizes share one kind while 600 gets another, and an exact half
  // (160) differs from other shrinks (200, or 7 to 3). A size of 0 gives all bits set.
  const Case cases[] = {
      {320, 320, 0},          {320, 640, 0x80000000u}, {320, 960, 0x80000000u},
      {320, 160, 0x20000000}, {320, 600, 0x40000000},  {320, 200, 0x10000000},
      {320, 0, 0xFFFFFFFFu},  {7, 3, 0x10000000},
  };
  for (const Case& c : cases) EXPECT_EQ(VexaScaleKind(c.video, c.size), c.kind) << c.size;
}

TEST(DisplayGeometry, BlitRectanglesScaleAndPlace) {
  // 2x: rectangle (16,32)-(48,64) of a 320x240 video at (100, 50).
  VexaRect r = VexaScaleRect({16, 32, 48, 64}, 100, 50, 320, 240, 640, 480);
  // Each coordinate is doubled and offset: 16 x 2 + 100 = 132, 32 x 2 + 50 = 114, 48 x 2 + 100 =
  // 196 and 64 x 2 + 50 = 178.
  EXPECT_EQ(r.left, 132);
  EXPECT_EQ(r.top, 114);
  EXPECT_EQ(r.right, 196);
  EXPECT_EQ(r.bottom, 178);
  // Large sizes do not wrap in 32 bits.
  r = VexaScaleRect({0, 0, 60000, 60000}, 0, 0, 60000, 60000, 70000, 70000);
  // The product 60000 x 70000 = 4.2e9 is larger than a signed 32-bit integer can hold.
  EXPECT_EQ(r.right, 70000);
  VexaRect c;
  // The input is x, y, width, height: the right edge is -8 + 40 = 32, and the bottom 230 + 40 =
  // 270 is cut to 240.
  EXPECT_TRUE(VexaClipToVideo({-8, 230, 40, 40}, 320, 240, &c));
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.bottom, 240);
  EXPECT_EQ(c.right, 32);
  // A rectangle that starts at the right edge, or one with zero width, leaves nothing to draw.
  EXPECT_FALSE(VexaClipToVideo({320, 0, 16, 16}, 320, 240, &c));
  EXPECT_FALSE(VexaClipToVideo({0, 0, 0, 16}, 320, 240, &c));
}

TEST(DisplayGeometry, OverlayClippedToScreen) {
  VexaRect from, to;
  // 320x240 at 2x, 100 pixels off the left and 40 past the bottom of 800x600.
  ASSERT_TRUE(VexaClipOverlay(-100, 400, 640, 480, 320, 240, 800, 600, &from, &to));
  EXPECT_EQ(to.left, 0);
  EXPECT_EQ(to.bottom, 600);
  // At 2x, the 100 screen pixels cut on the left are 50 source pixels. The 140 source rows cut at
  // the bottom match the screen's bottom edge of 400 + 480 = 880 being cut to 600.
  EXPECT_EQ(from.left, 50);  // the source is cut by the same share
  EXPECT_EQ(from.bottom, 240 - 140);
  EXPECT_FALSE(VexaClipOverlay(800, 0, 320, 240, 320, 240, 800, 600, &from, &to));
  // The second case ends exactly at x = 0, so no column is on the screen.
  EXPECT_FALSE(VexaClipOverlay(-320, 0, 320, 240, 320, 240, 800, 600, &from, &to));
}

TEST(DisplayGeometry, AlignScreenX) {
  struct Case {
    int32_t x;
    bool primary;
    uint32_t screen, video, bpp;
    int32_t result;
  };
  // Without primary, x is only rounded up, so -5 becomes -4. With primary, x is also held within 0
  // and screen minus video: 900 becomes 1024 - 320 = 704.
  const Case cases[] = {
      {5, false, 1024, 320, 3, 8},
      {5, false, 1024, 320, 4, 6},
      {5, false, 1024, 320, 2, 8},
      {8, false, 1024, 320, 3, 8},
      {-5, false, 1024, 320, 4, -4},
      {-5, true, 1024, 320, 4, 0},
      {900, true, 1024, 320, 4, 704},
      {900, false, 1024, 320, 4, 900},
      // Rounding up would pass the screen edge: the primary steps back.
      {701, true, 1021, 320, 3, 696},
      {700, true, 1021, 320, 3, 696},
      {50, true, 300, 320, 4, 0},  // wider than the screen
  };
  for (const Case& c : cases) {
    int32_t x = VexaAlignScreenX(c.x, c.primary, c.screen, c.video, c.bpp);
    EXPECT_EQ(x, c.result) << c.x << " primary " << c.primary << " bpp " << c.bpp;
    // Checks the rule behind the cases: a primary-surface position always leaves the whole video
    // on the screen when it fits.
    if (c.primary && c.video <= c.screen) {
      EXPECT_LE(int64_t(x) + c.video, int64_t(c.screen));
    }
  }
  // Y is not rounded. For the primary it is only held within 0 and 768 - 240 = 528, and otherwise
  // it is returned unchanged.
  EXPECT_EQ(VexaAlignScreenY(700, true, 768, 240), 528);
  EXPECT_EQ(VexaAlignScreenY(-3, true, 768, 240), 0);
  EXPECT_EQ(VexaAlignScreenY(-3, false, 768, 240), -3);
}

std::vector<uint8_t> Cleared(uint32_t format, uint32_t width, uint32_t rows, int32_t pitch,
                             uint32_t bpp, bool* cleared) {
  // The buffer is pre-filled with 0xEE and made twice the pitch x rows plus 64, so YV12 chroma
  // planes fit after the luma and every byte left untouched stays visible.
  std::vector<uint8_t> buf(size_t(pitch) * rows * 2 + 64, 0xEE);
  *cleared = VexaClearPixels(buf.data(), pitch, width, rows, format, bpp);
  return buf;
}

TEST(DisplayClear, PatternsPerFormat) {
  bool cleared;
  // 32-bit: zero bytes of width x 4 per row, the rest of the pitch kept.
  auto b = Cleared(3, 3, 2, 16, 4, &cleared);
  EXPECT_TRUE(cleared);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12), std::vector<uint8_t>(12, 0));
  EXPECT_EQ(b[12], 0xEE);
  EXPECT_EQ(b[16], 0);
  EXPECT_EQ(b[32], 0xEE);
  // YUY2 with an odd width: two pairs, then 0x8000 alone.
  b = Cleared(13, 5, 1, 16, 2, &cleared);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12),
            (std::vector<uint8_t>{0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0xEE, 0xEE}));
  b = Cleared(14, 3, 1, 8, 2, &cleared);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8),
            (std::vector<uint8_t>{0x80, 0, 0x80, 0, 0x80, 0, 0xEE, 0xEE}));
  // YV12 4x2 at pitch 8: luma 16, then two chroma rows of 2 bytes at pitch 4.
  b = Cleared(15, 4, 2, 8, 1, &cleared);
  EXPECT_EQ(
      std::vector<uint8_t>(b.begin(), b.begin() + 24),
      (std::vector<uint8_t>{16,   16,   16,   16,   0xEE, 0xEE, 0xEE, 0xEE, 16,  16,  16,   16,
                            0xEE, 0xEE, 0xEE, 0xEE, 128,  128,  0xEE, 0xEE, 128, 128, 0xEE, 0xEE}));
  // According to the pixel-format table, these codes are the ones with red and blue swapped or
  // with an alpha mask. They report no clear and leave the buffer untouched.
  for (uint32_t format : {2u, 4u, 5u, 6u, 7u, 8u}) {
    b = Cleared(format, 4, 2, 16, 4, &cleared);
    EXPECT_FALSE(cleared) << format;
    EXPECT_EQ(b[0], 0xEE) << format;
  }
  for (uint32_t format : {0u, 1u, 9u, 10u, 11u, 12u}) {
    // The bytes per pixel follow each format: 1 for 8-bit, 3 for 24-bit and 2 for the 16-bit
    // formats.
    b = Cleared(format, 4, 1, 16, format == 1 ? 3 : format == 0 ? 1 : 2, &cleared);
    EXPECT_TRUE(cleared) << format;
  }
}

}  // namespace
