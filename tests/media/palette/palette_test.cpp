// Colour reduction and palette building: the reduction's goldens, the system
// colour reserve, the slot order, the split search against its definition,
// the nearest-colour search and remap, and the palette range checks.
#include "media/palette/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "media/palette/palette_box.h"

namespace {

using namespace vexa::media;

struct Histogram {
  uint64_t* h = PaletteHistogramCreate();
  ~Histogram() { PaletteHistogramFree(h); }
  void Add(uint32_t r6, uint32_t g6, uint32_t b6, uint64_t n) { h[r6 << 12 | g6 << 6 | b6] += n; }
};

uint32_t gReports = 0;
uint32_t VEXA_WINAPI CountReports(const char*, uint32_t) {
  return ++gReports, 0;
}
uint32_t VEXA_WINAPI CancelThird(const char* text, uint32_t) {
  return std::strncmp(text, "Reducing", 8) == 0 && ++gReports == 3 ? 0x101 : 0x100;
}

TEST(Palette, ThreeColoursToTwoBoxesGolden) {
  Histogram hist;
  hist.Add(0, 0, 0, 1);
  hist.Add(0, 0, 1, 1);
  hist.Add(63, 63, 63, 10);
  std::vector<uint8_t> palette(768, 0);
  const std::vector<uint32_t> usage(256, 0);
  EXPECT_EQ(PaletteReduce(palette.data(), hist.h, 0, 2, 0, 0, usage.data(), nullptr), 2u);
  // The dark pair's mean blue is 1 x 4 / 2; the white box keeps 63 x 4.
  const uint8_t expect[6] = {0, 0, 2, 252, 252, 252};
  EXPECT_EQ(0, std::memcmp(palette.data(), expect, 6));
}

TEST(Palette, ExactlyNColoursComeBackAtSixBits) {
  std::mt19937 random(3);
  for (uint32_t n : {2u, 5u, 17u, 100u}) {
    Histogram hist;
    std::set<uint32_t> keys;
    while (keys.size() < n) keys.insert(random() & (kColourKeys - 1));
    for (uint32_t k : keys) hist.h[k] = 1 + random() % 1000;
    std::vector<uint8_t> palette(768, 0);
    EXPECT_EQ(PaletteReduce(palette.data(), hist.h, 0, n, 0, 0, nullptr, nullptr), n);
    std::set<uint32_t> out;
    for (uint32_t i = 0; i < n; ++i)
      out.insert(ColourKey(palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]));
    EXPECT_EQ(out, keys) << n;
  }
}

TEST(Palette, SystemColoursReserve236) {
  Histogram hist;
  std::mt19937 random(5);
  for (int i = 0; i < 5000; ++i) hist.h[random() & (kColourKeys - 1)] += 1 + random() % 50;
  std::vector<uint8_t> palette(768, 77);
  uint32_t low, high;
  PaletteReserveSystemColours(palette.data(), 0, 256, &low, &high);
  EXPECT_EQ(low, 10u);
  EXPECT_EQ(high, 10u);
  gReports = 0;
  EXPECT_EQ(PaletteReduce(palette.data(), hist.h, 0, 256, low, high, nullptr, CountReports), 236u);
  EXPECT_EQ(gReports, 236u);  // one per step, then "Minimizing palette changes..."
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(0, std::memcmp(&palette[i * 3], kSystemColours[i], 3));
    EXPECT_EQ(0, std::memcmp(&palette[(246 + i) * 3], kSystemColours[10 + i], 3));
  }
  // The system colours' own counters were cleared.
  EXPECT_EQ(hist.h[ColourKey(255, 255, 255)], 0u);
  // A range that ends above 246 reserves its part of the top.
  PaletteReserveSystemColours(palette.data(), 20, 230, &low, &high);
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 4u);
}

TEST(Palette, CancelKeepsTheBoxesMade) {
  Histogram hist;
  for (uint32_t k = 0; k < 4000; ++k) hist.h[k * 61] = k + 1;
  std::vector<uint8_t> palette(768, 0);
  gReports = 0;
  EXPECT_EQ(PaletteReduce(palette.data(), hist.h, 0, 100, 0, 0, nullptr, CancelThird), 3u);
}

TEST(Palette, RangesStayInsideThePalette) {
  Histogram hist;
  for (uint32_t k = 0; k < 3000; ++k) hist.h[k * 83] = 1;
  std::vector<uint8_t> palette(768, 0);  // the sanitizer sees any write past it
  EXPECT_EQ(PaletteReduce(palette.data(), hist.h, 250, 20, 0, 0, nullptr, nullptr), 6u);
  EXPECT_EQ(PaletteReduce(palette.data(), hist.h, 256, 1, 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(PaletteReduce(palette.data(), hist.h, 0, 10, 5, 5, nullptr, nullptr), 0u);
  Histogram empty;
  palette.assign(768, 9);
  EXPECT_EQ(PaletteReduce(palette.data(), empty.h, 0, 256, 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(palette, std::vector<uint8_t>(768, 9));
  uint8_t remap[256];
  BuildPaletteRemap(remap, palette.data(), palette.data(), 250, 100);
  for (uint8_t r : remap) EXPECT_GE(r, 250);
  EXPECT_LE(NearestPaletteIndex(palette.data(), 300, 300, 0, nullptr), 255u);
}

TEST(Palette, SlotsFollowThePreviousFrame) {
  // The current palette holds four colours; the new colours are the same
  // four, shuffled and slightly moved: each returns to its own slot.
  std::vector<uint8_t> palette = {10, 10, 10, 200, 0, 0, 0, 200, 0, 0, 0, 200};
  palette.resize(768, 0);
  const uint8_t fresh[12] = {0, 2, 198, 12, 10, 10, 0, 201, 3, 199, 1, 0};
  std::vector<uint8_t> p = palette;
  PaletteMatchSlots(p.data(), 0, fresh, 4, 4, nullptr);  // no previous frame: smallest costs
  const uint8_t expect[12] = {12, 10, 10, 199, 1, 0, 0, 201, 3, 0, 2, 198};
  EXPECT_EQ(0, std::memcmp(p.data(), expect, 12));
  // Usage turns the order round: the slot the previous frame uses most gets
  // the new colour nearest its old one.
  std::vector<uint8_t> grey(768, 0);
  grey[3] = grey[4] = grey[5] = 40;
  grey[6] = grey[7] = grey[8] = 7;
  const uint8_t two[6] = {20, 20, 20, 200, 200, 200};
  std::vector<uint32_t> usage(256, 0);
  p = grey;
  PaletteMatchSlots(p.data(), 0, two, 2, 2, usage.data());
  EXPECT_EQ(p[0], 20);
  EXPECT_EQ(p[3], 200);
  usage[0] = 1;
  usage[1] = 1000;
  p = grey;
  PaletteMatchSlots(p.data(), 0, two, 2, 2, usage.data());
  EXPECT_EQ(p[0], 200);
  EXPECT_EQ(p[3], 20);
  // With a third, unused slot the heavily used one keeps its colour exactly
  // and the unused one takes the new colour instead.
  p = grey;
  PaletteMatchSlots(p.data(), 0, two, 3, 2, usage.data());
  EXPECT_EQ(p[0], 200);
  EXPECT_EQ(p[3], 40);
  EXPECT_EQ(p[6], 20);
}

TEST(Palette, MomentSplitEqualsItsDefinition) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 40; ++trial) {
    const uint32_t n = 3 + random() % (trial < 30 ? 40 : 2000);
    std::vector<uint64_t> hist(kColourKeys, 0);
    std::set<uint32_t> keys;
    // Few distinct components make ties likely.
    const uint32_t spread = trial % 3 == 0 ? 4 : 64;
    while (keys.size() < n && keys.size() < spread * spread * spread)
      keys.insert((random() % spread) << 12 | (random() % spread) << 6 | (random() % spread));
    std::vector<uint32_t> colours(keys.begin(), keys.end());
    for (uint32_t k : colours) hist[k] = trial % 2 ? 1 : 1 + random() % 100000;
    detail::PaletteBox a, b;
    a.count = b.count = uint32_t(colours.size());
    detail::BestSplitPlain(&a, colours.data(), hist.data());
    detail::BestSplitFast(&b, colours.data(), hist.data());
    EXPECT_EQ(a.split.cut, b.split.cut) << trial;
    EXPECT_EQ(a.split.insideCount, b.split.insideCount);
    EXPECT_EQ(a.split.insideMean, b.split.insideMean);
    EXPECT_EQ(a.split.outsideMean, b.split.outsideMean);
    EXPECT_EQ(a.split.insideError, b.split.insideError);
    EXPECT_EQ(a.split.outsideError, b.split.outsideError);
  }
}

TEST(Palette, NearestColourAndRemap) {
  std::vector<uint8_t> palette(768, 0);
  const uint8_t entries[4][3] = {{0, 0, 0}, {100, 100, 100}, {100, 100, 100}, {255, 0, 0}};
  std::memcpy(palette.data(), entries, sizeof entries);
  std::vector<uint16_t> cache(kColourKeys, 0);
  // Ties take the first entry; the cache answers the second time.
  EXPECT_EQ(NearestPaletteIndex(palette.data(), 0, 4, ColourKey(101, 99, 100), cache.data()), 1u);
  EXPECT_EQ(cache[ColourKey(101, 99, 100)], 257u);
  palette[3] = palette[4] = palette[5] = 0;  // the cache still says 1
  EXPECT_EQ(NearestPaletteIndex(palette.data(), 0, 4, ColourKey(101, 99, 100), cache.data()), 1u);
  EXPECT_EQ(NearestPaletteIndex(palette.data(), 2, 2, ColourKey(250, 3, 0), cache.data()), 3u);
  // The remap search starts at the index itself: a duplicate colour maps to
  // its own index, not to the first copy.
  std::vector<uint8_t> source = palette;
  uint8_t remap[256];
  BuildPaletteRemap(remap, palette.data(), source.data(), 0, 4);
  EXPECT_EQ(remap[2], 2);
  EXPECT_EQ(remap[1], 1);
  EXPECT_EQ(remap[3], 3);
  // Outside the range the search starts at first; among equal colours the
  // nearer index wins (entries 0 and 1 are both black now).
  EXPECT_EQ(remap[200], 1);
}

TEST(Palette, CountdownAfterBuild) {
  EXPECT_EQ(PaletteCountdownAfterBuild(40000).countdown, 39999u);
  EXPECT_FALSE(PaletteCountdownAfterBuild(40000).analysisDone);  // not an end of input
  EXPECT_FALSE(PaletteCountdownAfterBuild(1).analysisDone);
  EXPECT_TRUE(PaletteCountdownAfterBuild(0x10000).analysisDone);
  EXPECT_TRUE(PaletteCountdownAfterBuild(0).analysisDone);
}

}  // namespace
