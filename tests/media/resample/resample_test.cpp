// The image resampler: contribution tables (aligned ends, mirroring,
// normalisation), the rounding rule, properties over every kernel and size
// pair, and the blocked apply against the reference, byte for byte.
#include "media/resample/resample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace vexa::media;

// Test picture of 4 bytes a pixel held in 32-bit words; base() views those words as bytes, and
// pitch() is width × 4, so rows have no padding between them.
struct Frame {
  uint32_t width, height;
  std::vector<uint32_t> words;
  const uint8_t* base() const { return reinterpret_cast<const uint8_t*>(words.data()); }
  int32_t pitch() const { return int32_t(width * 4); }
};

// Runs the plan with the reference path (plain) or the blocked path into a buffer one word longer
// than newWidth × newHeight, every word preset to 0xDEADBEEF; the extra last word is a guard that
// must still hold its preset after the call, and it is dropped before the result is returned.
std::vector<uint32_t> Apply(ResamplePlan* plan, const Frame& f, bool plain,
                            ResamplePixelReader reader = ResampleRead32) {
  std::vector<uint32_t> out(size_t(plan->newWidth) * plan->newHeight + 1, 0xDEADBEEF);
  auto* d = reinterpret_cast<uint8_t*>(out.data());
  if (plain)
    ResampleApplyPlain(plan, d, int32_t(plan->newWidth * 4), f.base(), f.pitch(), reader);
  else
    ResampleApply(plan, d, int32_t(plan->newWidth * 4), f.base(), f.pitch(), reader);
  EXPECT_EQ(out.back(), 0xDEADBEEF);  // nothing written past the frame
  out.pop_back();
  return out;
}

TEST(Resample, TwoToThreeTriangleLinesUpTheEnds) {
  // The arguments run filter, source height, new width, new height, source width, so this plan
  // turns a 2×1 source into 3×1; each output column gets horizontalStride slots in
  // plan->horizontal, of which horizontalCounts[column] are used.
  ResamplePlan* plan = ResampleCreate(kResampleTriangle, 1, 3, 1, 2);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->horizontalStride, 3u);
  const ResampleContribution* mid = plan->horizontal + plan->horizontalStride;
  double onZero = 0, onOne = 0;
  for (uint32_t k = 0; k < plan->horizontalCounts[1]; ++k)
    (mid[k].index == 0 ? onZero : onOne) += mid[k].weight;
  EXPECT_DOUBLE_EQ(onZero, 0.5);
  EXPECT_DOUBLE_EQ(onOne, 0.5);
  // 10 and 11: the middle is 10.5, and 10.5 + 0.499999 rounds to 11.
  const Frame f{2, 1, {0x0A0A0A0A, 0x0B0B0B0B}};
  // The end pixels copy the end sources exactly, and the middle one, 10.5 on each byte, rounds up
  // to 0x0B.
  EXPECT_EQ(Apply(plan, f, true), (std::vector<uint32_t>{0x0A0A0A0A, 0x0B0B0B0B, 0x0B0B0B0B}));
  ResampleFree(plan);
}

TEST(Resample, MirrorsPositionsOutsideTheSource) {
  ResamplePlan* plan = ResampleCreate(kResampleMitchell, 1, 4, 1, 4);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->horizontalStride, 5u);
  // With a stride of 5, output 0 reaches sources −2..2 and output 3 reaches 1..5; positions past
  // an edge are reflected about the edge pixel without repeating it, so −2 becomes 2 and 5 becomes
  // 1.
  const int32_t first[5] = {2, 1, 0, 1, 2}, last[5] = {1, 2, 3, 2, 1};
  ASSERT_EQ(plan->horizontalCounts[0], 5u);
  ASSERT_EQ(plan->horizontalCounts[3], 5u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(plan->horizontal[k].index, first[k]);
    EXPECT_EQ(plan->horizontal[3 * 5 + k].index, last[k]);
  }
  ResampleFree(plan);
  // A one-pixel source enlarged repeats that pixel.
  plan = ResampleCreate(kResampleMitchell, 1, 9, 4, 1);
  ASSERT_NE(plan, nullptr);
  for (uint32_t v : Apply(plan, Frame{1, 1, {0x80FF4001}}, false)) EXPECT_EQ(v, 0x80FF4001u);
  ResampleFree(plan);
}

// Any fraction above a tiny tolerance rounds up (0.2 gives 1, 10.2 gives 11, 254.4999 gives 255),
// while 1e-7 and whole values stay as they are, and results are clamped to 0..255 (−7 gives 0, 300
// gives 255).
TEST(Resample, RoundingRule) {
  const struct {
    double v;
    int out;
  } cases[] = {{-7, 0},      {0, 0},          {1e-7, 0},        {0.2, 1},
               {10.0, 10},   {10.2, 11},      {10.5000001, 11}, {254.49, 255},
               {254.5, 255}, {254.4999, 255}, {300, 255},       {253.0, 253}};
  for (const auto& c : cases) EXPECT_EQ(ResampleRound(c.v), c.out) << c.v;
}

TEST(Resample, RefusesEmptySizes) {
  // A zero in any one of the four sizes makes the create return null.
  EXPECT_EQ(ResampleCreate(kResampleBox, 0, 1, 1, 1), nullptr);
  EXPECT_EQ(ResampleCreate(kResampleBox, 1, 0, 1, 1), nullptr);
  EXPECT_EQ(ResampleCreate(kResampleBox, 1, 1, 0, 1), nullptr);
  EXPECT_EQ(ResampleCreate(kResampleBox, 1, 1, 1, 0), nullptr);
  // A one-pixel output of a huge row would need a table past 2 GB.
  EXPECT_EQ(ResampleCreate(kResampleMitchell, 1, 1, 1, 0x7FFFFFFF), nullptr);
}

// Sizes cover a single pixel (every tap mirrored onto it), 2, small primes and a power of two.
const uint32_t kSizes[] = {1, 2, 3, 5, 16, 37};

TEST(Resample, ConstantPictureStaysConstant) {
  for (uint32_t filter : {kResampleMitchell, kResampleTriangle, kResampleBox})
    for (uint32_t sw : kSizes)
      for (uint32_t nw : kSizes) {
        // Heights are derived from the widths so that every size pair also varies vertically: sh =
        // sw % 5 + 1 falls in 1..5 and nh = nw % 4 + 2 in 2..5; for example sw 37 gives sh 3, and
        // nw 16 gives nh 2.
        const uint32_t sh = sw % 5 + 1, nh = nw % 4 + 2;
        ResamplePlan* plan = ResampleCreate(filter, sh, nw, nh, sw);
        ASSERT_NE(plan, nullptr);
        for (uint32_t colour : {0x00000000u, 0xFFFFFFFFu, 0x7F01FE80u}) {
          const Frame f{sw, sh, std::vector<uint32_t>(size_t(sw) * sh, colour)};
          // Because each output's weights are normalised to sum to 1, black, white and a mixed
          // colour must survive every kernel and size pair unchanged, with no byte pushed past 0
          // or 255.
          for (uint32_t v : Apply(plan, f, false))
            ASSERT_EQ(v, colour) << "filter " << filter << " " << sw << "x" << sh << " -> " << nw
                                 << "x" << nh;
        }
        ResampleFree(plan);
      }
}

// A pixel reader that keeps the first three bytes of a pixel and returns 0 in the fourth, so both
// apply paths are also checked with a reader other than the default.
uint32_t Read24(const uint8_t* row, uint32_t x) {
  return row[x * 4] | row[x * 4 + 1] << 8 | row[x * 4 + 2] << 16;
}

TEST(Resample, BlockedApplyEqualsReference) {
  // A fixed seed makes the random pictures the same on every run.
  std::mt19937 random(7);
  // Each row is {source width, source height, new width, new height}: halving, doubling, a 3-wide
  // source to 300, a 1×7 source, and 700 to 699.
  const uint32_t pairs[][4] = {{640, 48, 320, 24}, {32, 24, 64, 48}, {37, 5, 16, 11},
                               {3, 200, 300, 2},   {1, 7, 5, 1},     {700, 3, 699, 3}};
  for (uint32_t filter : {kResampleMitchell, kResampleTriangle, kResampleBox})
    for (const auto& s : pairs) {
      Frame f{s[0], s[1], std::vector<uint32_t>(size_t(s[0]) * s[1])};
      for (auto& w : f.words) w = random();
      ResamplePlan* plan = ResampleCreate(filter, s[1], s[2], s[3], s[0]);
      ASSERT_NE(plan, nullptr);
      EXPECT_EQ(Apply(plan, f, false), Apply(plan, f, true))
          << filter << " " << s[0] << "x" << s[1];
      EXPECT_EQ(Apply(plan, f, false, Read24), Apply(plan, f, true, Read24));
      ResampleFree(plan);
    }
}

}  // namespace
