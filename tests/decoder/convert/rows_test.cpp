#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "convert_fixture.h"
#include "decoder/convert/palette8.h"
#include "decoder/convert/rgb16.h"
#include "decoder/convert/rgb32.h"
#include "decoder/convert/select.h"
#include "decoder/convert/yuv422.h"
#include "kernel_check.h"

namespace {

// Every writer: plain and SSE2 give the same bytes for every length, at every
// alignment of the destination, and neither writes past what it reports.
TEST(RowWriters, PlainAndSse2AreByteForByteEqual) {
  if (!UseVector(true)) GTEST_SKIP() << "no SSE2";
  struct Pair {
    VexaRowWriter plain, sse2;
    uint32_t unit;  // bytes of one intermediate pixel
    const char* name;
  } pairs[] = {
      {VexaRowCopyBytes, VexaRowCopyBytesSse2, 1, "copy"},
      {VexaRowDoublePixels<4>, VexaRowDoublePixelsSse2<4>, 4, "32-bit double"},
      {VexaRowDoublePixels<2>, VexaRowDoublePixelsSse2<2>, 2, "16-bit double"},
      {VexaRowDoublePixels<1>, VexaRowDoublePixelsSse2<1>, 1, "byte double"},
      {VexaRowPack24, VexaRowPack24Sse2, 4, "pack24"},
      {VexaRowPack24Double, VexaRowPack24DoubleSse2, 4, "pack24 double"},
      {VexaRowYuy2Double, VexaRowYuy2DoubleSse2, 2, "yuy2 double"},
      {VexaRowUyvyDouble, VexaRowUyvyDoubleSse2, 2, "uyvy double"},
  };
  std::mt19937 rng(4);
  std::vector<uint8_t> in(600);
  vexatest::FillRandom(rng, in.data(), in.size());
  VexaRowContext ctx{};
  for (const Pair& p : pairs)
    for (uint32_t n = 0; n <= 70; ++n) {
      SCOPED_TRACE(::testing::Message() << p.name << ", " << n << " pixels");
      const uint8_t* start = in.data() + 3;
      const uint8_t* end = start + n * p.unit;
      const size_t written = 2 * (end - start);  // at most twice the intermediate row
      vexatest::GuardedBuffer a(2 * 600, n % 16), b(2 * 600, n % 16);
      const uint8_t* endPlain = p.plain(&ctx, a.data(), start, end);
      const uint8_t* endSse2 = p.sse2(&ctx, b.data(), start, end);
      ASSERT_EQ(endPlain - a.data(), endSse2 - b.data());
      ASSERT_LE(size_t(endPlain - a.data()), written);
      ASSERT_TRUE(vexatest::SameBytes(a, b));
      for (const uint8_t* q = endPlain; q < a.data() + a.size(); ++q)
        ASSERT_EQ(*q, vexatest::kGuardFill) << "past the reported end";
    }
}

// The byte-moving formats (4:2:2 and YV12) give the same bytes with the plain
// and the vector rows, in every scale mode, at odd and even x.
TEST(RowConverters, ByteMovingFormatsArePlainAndSse2Identical) {
  if (!UseVector(true)) GTEST_SKIP() << "no SSE2";
  const TestFrame f = MakeFrame(61, 19, false, 21);
  for (uint32_t format : {kVexaYuy2, kVexaUyvy, kVexaYv12})
    for (uint32_t mode = 0; mode < 8; ++mode)
      for (uint32_t x : {0u, 1u, 6u}) {
        std::vector<uint8_t> out[2];
        for (int vector = 0; vector < 2; ++vector) {
          UseVector(vector != 0);
          TestDest d(256, 48, format == kVexaYv12);
          VexaCopyToPixels(SourceOf(f), d.Dest(0, 0), x, 1, 61 - x, 17, format | mode << 28);
          out[vector] = d.bytes;
        }
        ASSERT_EQ(out[0], out[1]) << format << " " << mode << " " << x;
      }
  UseVector(true);
}

// The doubling 4:2:2 writers repeat each pixel's luma with the pair's chroma.
TEST(RowWriters, Yuv422DoublingPattern) {
  const uint8_t yuy2[6] = {1, 2, 3, 4, 5, 6};  // Y0 U Y1 V, then a lone Y U
  uint8_t out[12];
  VexaRowContext ctx{};
  EXPECT_EQ(VexaRowYuy2Double(&ctx, out, yuy2, yuy2 + 6), out + 12);
  const uint8_t wantYuy2[12] = {1, 2, 1, 4, 3, 2, 3, 4, 5, 6, 5, 6};
  EXPECT_EQ(std::memcmp(out, wantYuy2, 12), 0);
  VexaRowUyvyDouble(&ctx, out, yuy2, yuy2 + 6);
  const uint8_t wantUyvy[12] = {1, 2, 3, 2, 1, 4, 3, 4, 5, 6, 5, 6};
  EXPECT_EQ(std::memcmp(out, wantUyvy, 12), 0);
}

// The vector walk: below 8 pixels as the plain one (a pixel left when count
// and x differ in parity); from 8 on, alignment, groups of 8, the rest left.
TEST(RowConverters, WalkLeavesWhatTheNextCallConverts) {
  if (!UseVector(true)) GTEST_SKIP() << "no SSE2";
  VexaConverterState& st = VexaGlobalConverterState();
  ASSERT_TRUE(VexaSelectConverter(st, kVexaBgr32, false));
  std::vector<uint8_t> luma(64, 100), chroma(32, 128), out(256);
  struct Case {
    uint32_t n, x, left, chromaUsed;
  } cases[] = {{1, 0, 0, 1}, {1, 3, 0, 1},  {5, 0, 1, 2},  {5, 1, 0, 3}, {6, 1, 1, 3},
               {8, 0, 0, 4}, {20, 3, 7, 7}, {16, 0, 0, 8}, {9, 7, 0, 5}};
  for (const Case& c : cases) {
    for (auto conv : {VexaRowRgb32, VexaRowRgb32Sse2}) {
      VexaRowContext ctx{};
      ctx.state = &st;
      std::memcpy(ctx.dither, st.dither, sizeof ctx.dither);
      ctx.luma = luma.data();
      ctx.chroma1 = ctx.chroma2 = chroma.data();
      ctx.dest = out.data();
      uint32_t left = conv(&ctx, c.n, c.x);
      if (conv == VexaRowRgb32Sse2) {
        EXPECT_EQ(left, c.left) << c.n << " " << c.x;
      }
      EXPECT_EQ(size_t(ctx.luma - luma.data()), c.n - left) << c.n << " " << c.x;
      EXPECT_EQ(size_t(ctx.dest - out.data()), 4 * (c.n - left));
      if (conv == VexaRowRgb32Sse2) {
        EXPECT_EQ(size_t(ctx.chroma1 - chroma.data()), c.chromaUsed);
      }
    }
  }
}

}  // namespace
