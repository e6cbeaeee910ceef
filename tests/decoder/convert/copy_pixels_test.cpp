/*
 * Checks VexaCopyToPixels against the reference model::ModelCopy and against fixed expectations.
 * Most tests fill a TestDest with kFill, copy into it, then compare the whole buffer, front and
 * back guards included, with the model or look for bytes that changed where they must not. The
 * pixel format sits in the flags' low four bits and the scale mode at bit 28 and up. Tests that
 * switch to the plain converter with UseVector finish with UseVector(true), so the tests after
 * them start on the vector path.
 */
#include "decoder/convert/copy_pixels.h"

#include <gtest/gtest.h>

#include <cstring>

#include "convert_fixture.h"
#include "decoder/convert/rows.h"

namespace {

// Source rectangle in frame pixels: origin x, y and size w by h.
struct Rect {
  uint32_t x, y, w, h;
};

// Destination bytes per source pixel. Modes 3, 4 and 5 write each pixel twice across, so a 4-byte
// format takes 8.
uint32_t DestBytesPerPixel(uint32_t format, uint32_t mode) {
  uint32_t b = VexaPixelFormatBytes(format);
  return (mode == 3 || mode == 4 || mode == 5) ? 2 * b : b;
}

// Destination rows for h source rows starting at y. Mode 6 first counts the half-height rows the
// span touches, then doubles them: y = 1, h = 20 gives 21/2 - 1/2 + 1 = 11, so 22 rows. Modes 0, 3
// and 7 keep h, and every other mode doubles it.
uint32_t DestRows(uint32_t mode, uint32_t y, uint32_t h) {
  if (mode == 6) h = (y + h) / 2 - y / 2 + 1;
  return (mode == 0 || mode == 3 || mode == 7) ? h : 2 * h;
}

// Copies with the converters and with the model into equal buffers and
// compares them whole, guard bytes included.
void ExpectMatchesModel(const TestFrame& f, uint32_t flags, Rect r, bool bottomUp, bool vector,
                        uint32_t dx, uint32_t dy) {
  const uint32_t format = flags & 15, mode = VexaScaleModeOf(flags);
  // Room for the dx offset, the possibly doubled row and about six spare bytes, rounded down to
  // even, so a converter writing past the row changes bytes the comparison sees. For example, dx =
  // 3 with a 4-byte format and w = 13 in mode 0 gives (12 + 52 + 7) & ~1 = 70.
  const uint32_t pitch =
      (dx * VexaPixelFormatBytes(format) + r.w * DestBytesPerPixel(format, mode) + 7) & ~1u;
  // Two or three spare rows past dy and the destination rows, likewise kept even.
  const uint32_t height = (dy + DestRows(mode, r.y, r.h) + 3) & ~1u;
  // A negative pitch makes the destination bottom-up. Format 15 gets the third argument, as the
  // YV12 tests do.
  TestDest got(bottomUp ? -int32_t(pitch) : int32_t(pitch), height, format == 15);
  // want starts as an exact copy of the filled buffer, so the model writes only what the converter
  // should.
  TestDest want = got;
  VexaCopySource src = SourceOf(f);
  // kVexaCopyEverything asks for the whole rectangle, whatever a changed map would say.
  ASSERT_EQ(
      VexaCopyToPixels(src, got.Dest(dx, dy), r.x, r.y, r.w, r.h, flags | kVexaCopyEverything), 0u);
  model::Copy c{format,
                mode,
                (flags & kVexaCopyGrey) != 0,
                (flags & kVexaCopySwapChroma) != 0,
                (flags & kVexaCopyAlphaAsPicture) != 0,
                vector,
                r.x,
                r.y,
                r.w,
                r.h,
                got.pitch,
                height,
                dx,
                dy};
  model::ModelCopy(f.m, c, want.bytes, kGuard);
  // The scan stops at the first unequal byte. Subtracting kGuard makes the reported offset
  // relative to the destination's start, so it is negative inside the front guard.
  if (got.bytes != want.bytes) {
    size_t i = 0;
    while (got.bytes[i] == want.bytes[i]) ++i;
    FAIL() << "format " << format << " mode " << mode << " flags " << std::hex << flags << std::dec
           << " vector " << vector << " rect " << r.x << "," << r.y << " " << r.w << "x" << r.h
           << " bottomUp " << bottomUp << ": first difference at byte "
           << int64_t(i) - int64_t(kGuard) << " got " << int(got.bytes[i]) << " want "
           << int(want.bytes[i]);
  }
}

TEST(CopyPixels, EveryFormatModeAndFlagMatchesTheModel) {
  // Odd and even sizes: one frame has an alpha plane and one has none.
  const TestFrame frames[] = {MakeFrame(53, 22, true, 1), MakeFrame(40, 17, false, 2)};
  // Whole frame, odd origins, a single column and a single row.
  const Rect rects[] = {{0, 0, 53, 22}, {1, 1, 51, 20}, {3, 2, 13, 5}, {5, 3, 1, 2},
                        {6, 1, 2, 3},   {7, 4, 20, 1},  {2, 0, 33, 9}};
  // No flags, grey with swapped chroma, alpha as picture, and swapped chroma alone.
  const uint32_t flagSets[] = {0, kVexaCopyGrey | kVexaCopySwapChroma, kVexaCopyAlphaAsPicture,
                               kVexaCopySwapChroma};
  for (bool vector : {false, true}) {
    if (!UseVector(vector)) continue;
    for (const TestFrame& f : frames)
      for (uint32_t format = 0; format < 16; ++format)
        for (uint32_t mode = 0; mode < 8; ++mode)
          for (uint32_t fs = 0; fs < 4; ++fs)
            for (size_t k = 0; k < std::size(rects); ++k) {
              Rect r = rects[k];
              // Clip to the frame. On the 40x17 frame the first rectangle becomes 40x17, while {2,
              // 0, 33, 9} stays 33 wide.
              r.w = std::min(r.w, f.m.width - r.x);
              r.h = std::min(r.h, f.m.height - r.y);
              // Bottom-up alternates with the parity of k + fs, and is never used for format 15,
              // which refuses a negative pitch.
              bool bottomUp = format != 15 && (k + fs) % 2 == 1;
              // Only the third rectangle lands at a destination offset, 3 pixels in and 1 row
              // down.
              uint32_t dx = k == 2 ? 3 : 0, dy = k == 2 ? 1 : 0;
              ExpectMatchesModel(f, format | mode << 28 | flagSets[fs], r, bottomUp, vector, dx,
                                 dy);
              // A failure in the helper is fatal; stop the whole sweep instead of repeating it
              // thousands of times.
              if (HasFatalFailure()) return;
            }
  }
  UseVector(true);
}

TEST(CopyPixels, ChangedAreasEqualTheWholeCopyAndLeaveTheRestUntouched) {
  // An alpha-plane frame and a 6x4 changed map, with about one entry in three marked changed.
  const TestFrame f = MakeFrame(70, 50, true, 3);
  const uint32_t mapPitch = 6;
  std::mt19937 rng(9);
  std::vector<uint8_t> map(mapPitch * 4);
  for (auto& b : map) b = (rng() % 3) == 0;
  for (bool vector : {false, true}) {
    if (!UseVector(vector)) continue;
    for (uint32_t format = 0; format < 16; ++format)
      for (uint32_t mode = 0; mode < 7; ++mode)
        for (Rect r : {Rect{0, 0, 70, 50}, Rect{3, 5, 60, 40}, Rect{16, 16, 33, 17}}) {
          const uint32_t flags = format | mode << 28;
          // No destination offset here: the row plus 9 spare bytes, rounded to even.
          const uint32_t pitch = (r.w * DestBytesPerPixel(format, mode) + 9) & ~1u;
          const uint32_t height = DestRows(mode, r.y, r.h) + 2;
          TestDest whole(int32_t(pitch), height, format == 15), part = whole, want = whole;
          VexaCopySource src = SourceOf(f);
          src.changedMap = map.data();
          src.mapPitch = mapPitch;
          src.quarterBlockCount = 5;
          src.planeResult = 5;  // at least a quarter unchanged: only changed areas
          // Reference copy of the whole rectangle, ignoring the map.
          VexaCopyToPixels(src, whole.Dest(0, 0), r.x, r.y, r.w, r.h, flags | kVexaCopyEverything);
          // Without kVexaCopyEverything, only areas the map marks are written.
          VexaCopyToPixels(src, part.Dest(0, 0), r.x, r.y, r.w, r.h, flags);
          // Each byte the partial copy changed must equal the whole copy; every other byte still
          // holds kFill.
          for (size_t i = 0; i < part.bytes.size(); ++i)
            ASSERT_TRUE(part.bytes[i] == kFill || part.bytes[i] == whole.bytes[i])
                << "format " << format << " mode " << mode << " byte " << i;
          // The model also gets the map and its pitch, so it predicts exactly which areas are
          // written.
          model::Copy c{format, mode, false,          false,  false, vector, r.x,        r.y,
                        r.w,    r.h,  int32_t(pitch), height, 0,     0,      map.data(), mapPitch};
          model::ModelCopy(f.m, c, want.bytes, kGuard);
          // Format 15 is checked only by the comparisons before and after this one.
          if (format != 15) {
            ASSERT_EQ(part.bytes, want.bytes) << "format " << format << " mode " << mode;
          }
          // Below a quarter unchanged, the same call copies everything.
          src.planeResult = 4;
          TestDest all(int32_t(pitch), height, format == 15);
          VexaCopyToPixels(src, all.Dest(0, 0), r.x, r.y, r.w, r.h, flags);
          // Below the threshold the result is byte for byte the whole copy.
          ASSERT_EQ(all.bytes, whole.bytes);
        }
  }
  UseVector(true);
}

TEST(CopyPixels, GoldenColoursOfThePlainAndVectorArithmetic) {
  EXPECT_EQ(kVexaChromaTable[255], 51);
  EXPECT_EQ(kVexaChromaTable[0], -52);
  EXPECT_EQ(kVexaLumaTable[15], 0);
  EXPECT_EQ(kVexaLumaTable[235], 255);
  struct Case {
    uint8_t y, u, v;
    bool vector;
    uint8_t b, g, r;
  } cases[] = {
      {16, 128, 128, false, 0, 1, 0},  // indexes -1, 1, -2
      {235, 128, 128, false, 254, 255, 253},
      {0, 0, 128, false, 0, 53, 0},          // blue index 5 x (-52) - 1 = -261, clamped
      {128, 128, 255, false, 129, 29, 255},  // T[255] = 51: red 130 + 204 - 2, green 130 - 102 + 1
      {16, 128, 128, true, 0, 1, 0},
  };
  // Each case fills a 2x2 frame with one colour and checks only the first BGR32 pixel, whose
  // fourth byte stays 0.
  for (const Case& c : cases) {
    if (!UseVector(c.vector)) continue;
    TestFrame f = MakeFrame(2, 2, false, 0);
    std::fill(f.y.begin(), f.y.end(), c.y);
    std::fill(f.u.begin(), f.u.end(), c.u);
    std::fill(f.v.begin(), f.v.end(), c.v);
    // Pitch 8 holds exactly two 4-byte pixels.
    TestDest d(8, 2, false);
    VexaCopyToPixels(SourceOf(f), d.Dest(0, 0), 0, 0, 2, 2, kVexaBgr32);
    const uint8_t* p = d.Base();
    EXPECT_EQ(p[0], c.b) << int(c.y) << " " << c.vector;
    EXPECT_EQ(p[1], c.g) << int(c.y);
    EXPECT_EQ(p[2], c.r) << int(c.y);
    EXPECT_EQ(p[3], 0);
  }
  UseVector(true);
}

TEST(CopyPixels, Rgb565NeverSetsTheLowGreenBitInThePlainConverter) {
  UseVector(false);
  TestFrame f = MakeFrame(64, 64, false, 5);
  TestDest d(128, 64, false);
  VexaCopyToPixels(SourceOf(f), d.Dest(0, 0), 0, 0, 64, 64, kVexaRgb565);
  // Bit 5 is the lowest bit of the 6-bit green field in 565.
  for (size_t i = 0; i < 64 * 64; ++i) {
    uint16_t px;
    std::memcpy(&px, d.Base() + 2 * i, 2);
    ASSERT_EQ(px & 0x20, 0) << i;
  }
  UseVector(true);
}

TEST(CopyPixels, LonePixelAtOddXTakesItsPairsChroma) {
  // Width 4 gives two chroma pairs. Pixel 1 belongs to pair 0, so copied alone it must take the
  // neutral v[0], not the red v[1].
  TestFrame f = MakeFrame(4, 2, false, 0);
  std::fill(f.y.begin(), f.y.end(), 100);
  f.v[0] = 128, f.v[1] = 255;  // pair 0 neutral, pair 1 red
  std::fill(f.u.begin(), f.u.end(), 128);
  f.m.v = f.v;
  TestDest d(16, 1, false);
  VexaCopyToPixels(SourceOf(f), d.Dest(0, 0), 1, 0, 1, 1, kVexaRgb32);
  TestDest e(16, 1, false);
  VexaCopyToPixels(SourceOf(f), e.Dest(0, 0), 0, 0, 2, 1, kVexaRgb32);
  // Pixel 1 of the two-pixel copy starts at byte 4.
  EXPECT_EQ(std::memcmp(d.Base(), e.Base() + 4, 4), 0)
      << "pixel 1 alone equals pixel 1 of its pair";
  // A single pixel writes only 4 bytes.
  EXPECT_EQ(d.Base()[4], kFill);
}

TEST(CopyPixels, Yv12OddRowsCopyNoChroma) {
  TestFrame f = MakeFrame(8, 4, false, 6);
  TestDest d(8, 4, true);
  VexaCopyToPixels(SourceOf(f), d.Dest(0, 0), 0, 1, 8, 1, kVexaYv12);
  // Bytes from 32 on lie past the 8-by-4 luma plane and stay kFill.
  for (size_t i = 32; i < d.Size(); ++i) ASSERT_EQ(d.Base()[i], kFill) << i;
  // Source row 1, which starts at f.y[8], lands in the destination's first row.
  EXPECT_EQ(std::memcmp(d.Base(), &f.y[8], 8), 0);
}

TEST(CopyPixels, NegativePitchWritesTheFirstRowLast) {
  TestFrame f = MakeFrame(8, 4, false, 7);
  // Palette8 is one byte per pixel, 8 bytes per row.
  TestDest d(-8, 4, false);
  VexaCopyToPixels(SourceOf(f), d.Dest(0, 0), 0, 0, 8, 4, kVexaPalette8);
  TestDest up(8, 4, false);
  VexaCopyToPixels(SourceOf(f), up.Dest(0, 0), 0, 0, 8, 4, kVexaPalette8);
  // Source row r sits at row 3 - r of the bottom-up buffer's memory.
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(std::memcmp(d.Base() + (3 - r) * 8, up.Base() + r * 8, 8), 0) << r;
}

TEST(CopyPixels, RefusesAndClipsWhatTheDestinationCannotHold) {
  TestFrame f = MakeFrame(32, 16, false, 8);
  VexaCopySource src = SourceOf(f);
  {  // YV12 bottom-up: refused, nothing written
    TestDest d(-32, 16, true);
    // Refused: returns 0 and leaves every byte, guards included, at kFill.
    EXPECT_EQ(VexaCopyToPixels(src, d.Dest(0, 0), 0, 0, 32, 16, kVexaYv12), 0u);
    for (uint8_t b : d.bytes) ASSERT_EQ(b, kFill);
  }
  struct Case {
    int32_t pitch;
    uint32_t height, dx, dy;
    uint64_t bufferBytes;
    uint32_t format, mode;
  } cases[] = {
      {40, 10, 0, 0, 0, kVexaBgr32, 0},             // narrower and shorter than the frame
      {64, 16, 10, 3, 0, kVexaRgb565, 0},           // offset: clipped at the row's end
      {128, 16, 0, 0, 128 * 5 + 7, kVexaBgr32, 0},  // a smaller buffer than pitch x height
      {-64, 9, 0, 2, 0, kVexaRgb565, 4},            // doubled both ways, bottom-up
      {48, 9, 5, 5, 0, kVexaYv12, 1},
      {16, 8, 20, 0, 0, kVexaBgr24, 0},  // starts beyond the row: nothing
      {16, 8, 0, 8, 0, kVexaBgr24, 0},   // starts below the buffer: nothing
      {33, 31, 1, 1, 0, kVexaYv12, 2},   // odd pitch, interlaced
  };
  for (const Case& c : cases) {
    TestDest d(c.pitch, c.height, c.format == kVexaYv12);
    VexaCopyDestination dest = d.Dest(c.dx, c.dy);
    // A nonzero bufferBytes caps the writable size below pitch x height. 0 leaves the limit at the
    // TestDest's own size.
    dest.bufferBytes = c.bufferBytes;
    // Always asks for the whole 32x16 frame, more than most of these destinations hold.
    VexaCopyToPixels(src, dest, 0, 0, 32, 16, c.format | c.mode << 28);
    size_t limit = c.bufferBytes ? size_t(c.bufferBytes) : d.Size();
    // Nothing may change before the buffer or past the limit. Bytes inside may or may not be
    // written.
    for (size_t i = 0; i < d.bytes.size(); ++i)
      if (i < kGuard || i >= kGuard + limit) {
        ASSERT_EQ(d.bytes[i], kFill) << c.pitch << " " << i;
      }
  }
}

TEST(CopyPixels, SourceRectangleIsClippedToTheFrame) {
  TestFrame f = MakeFrame(16, 8, false, 9);
  VexaCopySource src = SourceOf(f);
  TestDest a(64, 8, false), b(64, 8, false);
  // The 100x100 request from (8, 4) shrinks to the 8x4 that remains of the 16x8 frame.
  EXPECT_EQ(VexaCopyToPixels(src, a.Dest(0, 0), 8, 4, 100, 100, kVexaBgr32), 0u);
  VexaCopyToPixels(src, b.Dest(0, 0), 8, 4, 8, 4, kVexaBgr32);
  EXPECT_EQ(a.bytes, b.bytes);
  TestDest c(64, 8, false);
  // x = 16 is the frame's right edge, so nothing remains and nothing is written.
  EXPECT_EQ(VexaCopyToPixels(src, c.Dest(0, 0), 16, 0, 4, 4, kVexaBgr32), 0u);
  for (uint8_t v : c.bytes) ASSERT_EQ(v, kFill);
}

TEST(CopyPixels, DisplayCoordinatesOfADoubledMovieMapToTheDecodedPicture) {
  TestFrame f = MakeFrame(16, 8, false, 10);
  VexaCopySource src = SourceOf(f);
  // The movie's display size is twice the decoded 16x8 picture, with mode 4 in its flags.
  src.width = 32, src.height = 16;
  src.movieFlags = 4u << 28;  // the movie's own mode is added
  TestDest a(128, 16, false), b(128, 16, false);
  VexaCopyToPixels(src, a.Dest(0, 0), 0, 0, 32, 16, kVexaBgr32);
  src.width = 16, src.height = 8, src.movieFlags = 0;
  // Expected to equal a copy of the decoded size with mode 4 asked for directly. Pitch 128 holds
  // 32 pixels of 4 bytes.
  VexaCopyToPixels(src, b.Dest(0, 0), 0, 0, 16, 8, kVexaBgr32 | 4u << 28);
  EXPECT_EQ(a.bytes, b.bytes);
}

// Counts each hook's calls, keeps the flags the lateness hook saw, and holds the answer it gives.
struct HookLog {
  uint32_t lateAnswer = kVexaCopyOnTime;
  int lateCalls = 0, topUps = 0, busyOn = 0, busyOff = 0;
  uint32_t lastFlags = 0;
};

TEST(CopyPixels, LatenessTopUpBusyAndLastFlagsGoThroughTheHooks) {
  TestFrame f = MakeFrame(16, 8, true, 11);
  HookLog log;
  uint32_t lastCopy = 0;
  VexaCopySource src = SourceOf(f);
  src.lastCopyFlags = &lastCopy;
  // Grey plus an extra bit, 0x100, that the copy must not pass on.
  src.movieFlags = kVexaCopyGrey | 0x100;
  src.hooks.context = &log;
  src.hooks.lateness = [](void* c, uint32_t fl) {
    auto* l = static_cast<HookLog*>(c);
    ++l->lateCalls;
    l->lastFlags = fl;
    return l->lateAnswer;
  };
  src.hooks.topUp = [](void* c, uint32_t) { ++static_cast<HookLog*>(c)->topUps; };
  src.hooks.setBusy = [](void* c, bool on) {
    ++(on ? static_cast<HookLog*>(c)->busyOn : static_cast<HookLog*>(c)->busyOff);
  };

  TestDest d(64, 8, false);
  log.lateAnswer = kVexaCopyLateSkip;
  // A skip answer returns 1, writes nothing, does no top-up and leaves lastCopy unchanged.
  EXPECT_EQ(VexaCopyToPixels(src, d.Dest(0, 0), 0, 0, 16, 8, kVexaBgra32), 1u);
  for (uint8_t b : d.bytes) ASSERT_EQ(b, kFill);
  EXPECT_EQ(log.topUps, 0);
  EXPECT_EQ(lastCopy, 0u);
  src.skipped = true;  // the movie records the skip: a second copy also returns 1
  // With skipped set, the lateness hook is not asked again, so lateCalls stays 1.
  EXPECT_EQ(VexaCopyToPixels(src, d.Dest(0, 0), 0, 0, 16, 8, kVexaBgra32), 1u);
  EXPECT_EQ(log.lateCalls, 1);
  src.skipped = false;

  log.lateAnswer = kVexaCopyLate;
  // Late but not skipped: still returns 1, but it copies and tops up once.
  EXPECT_EQ(VexaCopyToPixels(src, d.Dest(0, 0), 0, 0, 16, 8, kVexaBgra32), 1u);
  EXPECT_NE(d.Base()[0], kFill);
  EXPECT_EQ(log.topUps, 1);
  EXPECT_EQ(lastCopy, kVexaBgra32 | kVexaCopyGrey) << "movie grey added, other movie bits not";
  // The lateness hook saw the same combined flags.
  EXPECT_EQ(log.lastFlags, lastCopy);

  log.lateAnswer = kVexaCopyOnTime;
  // On time returns 0, and kVexaCopyNoReadAhead prevents a further top-up.
  EXPECT_EQ(VexaCopyToPixels(src, d.Dest(0, 0), 0, 0, 16, 8, kVexaBgra32 | kVexaCopyNoReadAhead),
            0u);
  EXPECT_EQ(log.topUps, 1);
  // Over the four copies, busy was switched on three times and off three times.
  EXPECT_EQ(log.busyOn, 3);
  EXPECT_EQ(log.busyOff, 3);
}

TEST(CopyPixels, AlphaAsPictureWithoutAnAlphaPlaneActsAsClear) {
  TestFrame f = MakeFrame(16, 8, false, 12);
  TestDest a(64, 8, false), b(64, 8, false);
  // Without an alpha plane, asking for alpha as picture gives the plain BGRA bytes.
  VexaCopyToPixels(SourceOf(f), a.Dest(0, 0), 0, 0, 16, 8, kVexaBgra32 | kVexaCopyAlphaAsPicture);
  VexaCopyToPixels(SourceOf(f), b.Dest(0, 0), 0, 0, 16, 8, kVexaBgra32);
  EXPECT_EQ(a.bytes, b.bytes);
}

TEST(CopyPixels, NoPlanesNoDestinationOrNoVideoCopyNothing) {
  TestFrame f = MakeFrame(16, 8, false, 13);
  VexaCopySource src = SourceOf(f);
  TestDest d(64, 8, false);
  VexaCopySource none = src;
  // Null planes or null pixels: each returns 0 and writes nothing.
  none.planes = nullptr;
  EXPECT_EQ(VexaCopyToPixels(none, d.Dest(0, 0), 0, 0, 16, 8, kVexaBgr32), 0u);
  VexaCopyDestination nowhere = d.Dest(0, 0);
  nowhere.pixels = nullptr;
  EXPECT_EQ(VexaCopyToPixels(src, nowhere, 0, 0, 16, 8, kVexaBgr32), 0u);
  for (uint8_t b : d.bytes) ASSERT_EQ(b, kFill);
}

}  // namespace
