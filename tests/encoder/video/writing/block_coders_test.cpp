// The Run and Pattern coders and the block helpers at their edges: runs that
// reach position 63, grouping within a tolerance, half-and-half patterns and
// the halving of two middle values.
#include "encoder/video/writing/block_coders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder/video/tables.h"
#include "encoder/video/kernels/block_helpers.h"

namespace {

struct Streams {
  std::vector<uint8_t> colorValues = std::vector<uint8_t>(256),
                       runValues = std::vector<uint8_t>(256),
                       patternValues = std::vector<uint8_t>(64), bits = std::vector<uint8_t>(64);
  VexaValueStream colors{}, runs{}, patterns{};
  VexaColorCoding cc{};
  VexaBitWriter w;
  Streams() {
    colors.values = colorValues.data();
    runs.values = runValues.data();
    patterns.values = patternValues.data();
    VexaBitWriterInit(w, bits.data(), 64);
  }
};

TEST(RunBlock, RunsReachingPosition63StageALastColourWithoutARun) {
  // Along scan 0: positions 0-62 one colour (runs of 16, 16, 16, 15), 63 another.
  uint8_t samples[64];
  for (int i = 0; i < 64; ++i) samples[VexaRunScans[0][i]] = i < 63 ? 5 : 7;
  Streams s;
  uint8_t coded[64];
  VexaCodeRunBlock(samples, 0, s.colors, s.cc, s.runs, s.w, coded);
  EXPECT_EQ(s.runs.count, 4u);
  EXPECT_EQ(std::vector<uint8_t>(s.runValues.begin(), s.runValues.begin() + 4),
            (std::vector<uint8_t>{15, 15, 15, 14}));
  EXPECT_EQ(s.colors.count, 5u) << "one per equal run and the lone last one";
  EXPECT_EQ(s.colorValues[4], 7);
  EXPECT_EQ(VexaBitWriterCount(s.w), 4u + 4) << "the scan and one bit per run";
  EXPECT_EQ(0, std::memcmp(coded, samples, 64));

  // A literal run at position 62 takes position 63 too: nothing is left over.
  for (int i = 0; i < 64; ++i) samples[VexaRunScans[2][i]] = i < 62 ? 9 : static_cast<uint8_t>(i);
  Streams t;
  VexaCodeRunBlock(samples, 2 * 256, t.colors, t.cc, t.runs, t.w, coded);
  EXPECT_EQ(t.runValues[t.runs.count - 1], 1u);
  EXPECT_EQ(t.colors.count, 4u + 2);
  EXPECT_EQ(0, std::memcmp(coded, samples, 64));
}

TEST(RunBlock, GroupingWithinATolerance) {
  uint8_t v[64], g[64];
  for (int i = 0; i < 64; ++i) v[i] = static_cast<uint8_t>(100 + (i % 4));  // spread 3
  EXPECT_EQ(VexaGroupRuns(v, 0, g), 1u) << "the smallest spread that ended a run";
  EXPECT_EQ(0, std::memcmp(g, v, 64));
  EXPECT_EQ(VexaGroupRuns(v, 3, g), 256u) << "only the 16-value limit ends runs";
  for (int i = 0; i < 64; ++i) EXPECT_EQ(g[i], 101) << "median of 100..103 is (101 + 102) / 2";
}

TEST(PatternBlock, HalfAndHalfKeepsTheLowerColourFirstAndTheRowsAsTheyAre) {
  uint8_t samples[64];
  for (int i = 0; i < 64; ++i) samples[i] = (i % 8) < 4 ? 12 : 240;
  Streams s;
  uint8_t coded[64];
  VexaCodePatternBlock(samples, 12 + 256 * 240, s.colors, s.cc, s.patterns, coded);
  EXPECT_EQ(s.colorValues[0], 12);
  EXPECT_EQ(s.colorValues[1], 240);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(s.patternValues[y], 0xF0);
  // 33 samples nearer the upper colour: the rows inverted, the upper colour first.
  samples[0] = 250;
  Streams t;
  VexaCodePatternBlock(samples, 12 + 256 * 240, t.colors, t.cc, t.patterns, coded);
  EXPECT_EQ(t.colorValues[0], 240);
  EXPECT_EQ(t.patternValues[0], 0x0E);
  EXPECT_EQ(coded[0], 240);
}

TEST(BlockHelpers, HalvingTakesTheMeanOfTheTwoMiddleValues) {
  uint8_t area[256], half[64];
  for (int i = 0; i < 256; ++i) area[i] = static_cast<uint8_t>((i % 16) * 10 + (i / 16) % 2);
  VexaHalveBlock(area, 16, half);
  // Group (x, 2y): 20x, 20x + 10, 20x + 1, 20x + 11: middles 20x + 1 and 20x + 10.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(half[i], (20 * (i % 8) * 2 + 11) / 2) << i;
}

}  // namespace
