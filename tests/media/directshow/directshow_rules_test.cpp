// The DirectShow reader's arithmetic and the sink's type matching.
#include <gtest/gtest.h>

#include "ds_fake_graph.h"
#include "media/directshow/ds_rules.h"
#include "media/directshow/media_reader_filter.h"

namespace {

using namespace vexa::ds;

// Codes 1 to 8 must give a rate and true. Code 0 and codes 9 to 15 must return false and leave
// both outputs at the zero they start with.
TEST(DirectShowRules, MpegFrameRateTable) {
  const uint32_t expected[16][2] = {
      {0, 0},  {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001},
      {60, 1}, {0, 0},        {0, 0},  {0, 0},  {0, 0},        {0, 0},  {0, 0},  {0, 0}};
  for (uint32_t code = 0; code < 16; ++code) {
    uint32_t n = 0, d = 0;
    EXPECT_EQ(MpegFrameRate(code, &n, &d), expected[code][0] != 0) << code;
    EXPECT_EQ(n, expected[code][0]) << code;
    EXPECT_EQ(d, expected[code][1]) << code;
  }
}

TEST(DirectShowRules, FrameTimesAndCounts) {
  struct Case {
    uint32_t index, num, den;
    int64_t duration;
    uint32_t frames;
    int64_t time;
  };
  // Times are in 100 ns units, so index 1 at 25/1 is 1/25 s, or 400000. With a duration and frame
  // count, the later time wins: index 10 gives 4000000 by rate but 10 × 200000000 / 250 = 8000000
  // by proportion.
  const Case cases[] = {
      {0, 25, 1, 100000000, 250, 0},
      {1, 25, 1, 100000000, 250, 400000},
      {3, 30000, 1001, 0, 1, 1001000},                      // 3 x 1001 / 30000 s in 100 ns
      {10, 25, 1, 200000000, 250, 8000000},                 // the proportional time is later
      {5, 0, 0, 50000000, 10, 25000000},                    // no rate: the proportional time only
      {4000000000u, 1, 0xFFFFFFFFu, 0, 1, INT64_MAX / 10},  // beyond 64 bits: cut
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameTime(c.index, c.num, c.den, c.duration, c.frames), c.time) << c.index;

  EXPECT_EQ(FramesOfDuration(100000000, 25, 1), 250u);  // 10 s at 25/1
  // Counts round down but never below one: 10 s at 30000/1001 is 299.7 frames, so 299, while 0 and
  // 1000 units still give 1.
  EXPECT_EQ(FramesOfDuration(100000000, 30000, 1001), 299u);
  EXPECT_EQ(FramesOfDuration(0, 25, 1), 1u);
  EXPECT_EQ(FramesOfDuration(1000, 25, 1), 1u);
  // The product ~0 × ~0 overflows 64 bits yet must divide back to ~0, and a zero divisor must give
  // ~0.
  EXPECT_EQ(MulDiv(~0ull, ~0ull, ~0ull), ~0ull);
  EXPECT_EQ(MulDiv(uint64_t(1) << 40, uint64_t(1) << 40, uint64_t(1) << 50), uint64_t(1) << 30);
  EXPECT_EQ(MulDiv(5, 7, 0), ~0ull);
}

TEST(DirectShowSink, AcceptsOnlyTheRegisteredTypes) {
  MediaReaderFilter filter;
  // The test expects eight registered video types, index 7 being ARGB32, and a null type refused.
  for (const MediaType& t : AcceptedVideoTypes()) ASSERT_EQ(filter.AddAcceptedType(&t), kOk);
  EXPECT_EQ(filter.AddAcceptedType(nullptr), kPointerError);
  struct Case {
    const char* what;
    MediaType type;
    int32_t result;
  };
  MediaType yuy2 = test::VideoType(kSubtypeRGB24, 4, 4, 16, 0);
  // Only data1 is overwritten, so the subtype leaves the accepted list while the format block
  // stays valid.
  yuy2.subtype.data1 = 0x32595559;
  MediaType rgb24Info2 = test::VideoType(kSubtypeRGB24, 4, 4, 24, 0);
  rgb24Info2.formatType = kFormatMPEG2Video;
  const Case cases[] = {
      {"RGB24 with VIDEOINFO", test::VideoType(kSubtypeRGB24, 4, 4, 24, 0), kOk},
      {"ARGB32", test::VideoType(kSubtypeARGB32, 4, 4, 32, 0), kOk},
      {"a subtype outside the list", yuy2, kTypeNotAccepted},
      {"another format type", rgb24Info2, kTypeNotAccepted},
      {"sound", test::SoundType(2, 44100, 16), kTypeNotAccepted},
  };
  for (const Case& c : cases) EXPECT_EQ(filter.CheckMediaType(c.type), c.result) << c.what;

  MediaType copy;
  EXPECT_EQ(filter.GetAcceptedType(7, &copy), kOk);
  EXPECT_EQ(copy.subtype, kSubtypeARGB32);
  EXPECT_EQ(copy.formatType, kGuidNull);  // no format block: cleared in the copy
  EXPECT_EQ(filter.GetAcceptedType(8, &copy), kNoMoreItems);
  EXPECT_EQ(filter.GetAcceptedType(-1, &copy), kInvalidArgument);
  EXPECT_EQ(filter.GetAcceptedType(0, nullptr), kPointerError);
  // No SetMediaType has been made, so there is no connected type to copy.
  EXPECT_EQ(filter.GetConnectedType(&copy), kNotConnected);
}

TEST(DirectShowSink, TypeMatching) {
  MediaType any;
  any.formatType = kFormatVideoInfo;  // major and subtype GUID_NULL match anything
  MediaType offered = test::VideoType(kSubtypeRGB8, 2, 2, 8, 0);
  EXPECT_TRUE(MediaReaderFilter::TypeMatches(any, offered));
  // An entry with a format block stands only for itself.
  EXPECT_FALSE(MediaReaderFilter::TypeMatches(offered, test::VideoType(kSubtypeRGB8, 2, 2, 8, 0)));
  EXPECT_TRUE(MediaReaderFilter::TypeMatches(offered, offered));
  // Entries whose major type is GUID_NULL are skipped when checking.
  MediaReaderFilter filter;
  filter.AddAcceptedType(&any);
  EXPECT_EQ(filter.CheckMediaType(offered), kTypeNotAccepted);
}

}  // namespace
