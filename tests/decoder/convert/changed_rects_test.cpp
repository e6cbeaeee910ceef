/*
 * Tests VexaComputeChangedRects on maps holding one byte per 16 x 16 block. Movie holds the map
 * and builds a source, optionally for a scaled copy mode. Rects runs the computation and checks
 * that the stored count matches the returned one. The cases cover fixed layouts, skipped copies
 * and the cached count, and random maps checked for coverage, ordering and bounds.
 */
#include "decoder/convert/changed_rects.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Both are declared at global scope next to VexaChangedRect, so gtest finds them by argument
// lookup when it compares and prints vectors of rectangles.
bool operator==(const VexaChangedRect& a, const VexaChangedRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void PrintTo(const VexaChangedRect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

struct Movie {
  uint32_t w, h;
  std::vector<uint8_t> map;
  uint32_t pitch;
  // The pitch is the number of blocks across, rounded up: 640 gives 40 and 8 gives 1.
  Movie(uint32_t w_, uint32_t h_) : w(w_), h(h_), pitch((w_ + 15) / 16) {
    map.assign(size_t(pitch) * ((h_ + 15) / 16), 0);
  }
  void Mark(uint32_t c, uint32_t r) { map[size_t(r) * pitch + c] = 1; }
  VexaChangedRectSource Source(uint32_t mode = 0) const {
    // Modes 3 to 5 double the width and modes 1, 2, 4 and 5 double the height; the mode goes into
    // the top four bits of the flags word.
    uint32_t sx = (mode == 3 || mode == 4 || mode == 5) ? 2 : 1;
    uint32_t sy = (mode == 1 || mode == 2 || mode == 4 || mode == 5) ? 2 : 1;
    return {map.data(), pitch, w * sx, h * sy, w, h, 0, mode << 28, false};
  }
};

std::vector<VexaChangedRect> Rects(const VexaChangedRectSource& s, uint32_t flags) {
  VexaChangedRect rects[8];
  // The value -1 shows whether the call stored a count at all.
  int32_t count = -1;
  uint32_t n = VexaComputeChangedRects(s, flags, rects, &count);
  EXPECT_TRUE(count == int32_t(n) || (n == 0 && count == -1));  // an early 0 stores nothing
  return std::vector<VexaChangedRect>(rects, rects + n);
}

TEST(ChangedRects, Cases) {
  using R = std::vector<VexaChangedRect>;
  Movie empty(640, 480);
  EXPECT_EQ(Rects(empty.Source(), 0), R{});

  Movie one(640, 480);
  one.Mark(3, 2);
  EXPECT_EQ(Rects(one.Source(), 0), (R{{48, 32, 16, 16}}));
  // Mode 4 doubles both axes, so block (3, 2) becomes 96, 64 with a size of 32 x 32.
  EXPECT_EQ(Rects(one.Source(4), 0), (R{{96, 64, 32, 32}}));

  Movie corners(640, 480);
  corners.Mark(0, 0);
  corners.Mark(39, 29);
  EXPECT_EQ(Rects(corners.Source(), 0), (R{{0, 0, 16, 16}, {624, 464, 16, 16}}));
  // Flag 0x8000000 turns two far corners into one full-picture rectangle, and 0x4000000 yields
  // none.
  EXPECT_EQ(Rects(corners.Source(), 0x8000000), (R{{0, 0, 640, 480}}));
  EXPECT_EQ(Rects(corners.Source(), 0x4000000), R{});

  Movie narrow(8, 40);
  narrow.Mark(0, 1);
  // A picture 8 wide clips its only block column to a width of 8.
  EXPECT_EQ(Rects(narrow.Source(), 0), (R{{0, 16, 8, 16}}));
}

TEST(ChangedRects, SkippedCopiesAndTheCachedCount) {
  Movie m(64, 64);
  m.Mark(1, 1);
  VexaChangedRectSource s = m.Source();
  s.skipped = true;
  EXPECT_TRUE(Rects(s, 0).empty());
  // Flag 0x80000, given to the call or set in movieFlags, still reports a skipped copy.
  EXPECT_EQ(Rects(s, 0x80000).size(), 1u) << "never skip counts a skipped copy";
  s.movieFlags = 0x80000;
  EXPECT_EQ(Rects(s, 0).size(), 1u);
  VexaChangedRect rects[8];
  int32_t count = 3;  // already computed for this frame
  // A count that is not negative is returned as it stands, without reading the map.
  EXPECT_EQ(VexaComputeChangedRects(m.Source(), 0, rects, &count), 3u);
}

// On random maps: at most 8 rectangles, every changed block covered, none
// without a changed block, sorted by y then x, inside the picture.
TEST(ChangedRects, AtMostEightRectanglesCoverEveryChangedBlock) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 400; ++trial) {
    uint32_t w = 16 + rng() % 400, h = 16 + rng() % 300;
    Movie m(w, h);
    uint32_t density = 1 + rng() % 30;
    for (auto& b : m.map) b = (rng() % 100) < density;
    // Every seventh trial clears the map, to check that an empty map gives no rectangles.
    if (trial % 7 == 0)
      for (auto& b : m.map) b = 0;
    auto rects = Rects(m.Source(), 0);
    ASSERT_LE(rects.size(), 8u);
    for (size_t i = 1; i < rects.size(); ++i)
      ASSERT_LE(int64_t(rects[i - 1].y) * 65536 + rects[i - 1].x,
                int64_t(rects[i].y) * 65536 + rects[i].x);
    for (uint32_t r = 0; r < (h + 15) / 16; ++r)
      for (uint32_t c = 0; c < m.pitch; ++c) {
        if (!m.map[r * m.pitch + c]) continue;
        bool covered = false;
        for (auto& q : rects)
          covered |= int32_t(c * 16) >= q.x && int32_t(c * 16) < q.x + q.width &&
                     int32_t(r * 16) >= q.y && int32_t(r * 16) < q.y + q.height;
        ASSERT_TRUE(covered) << trial << " block " << c << "," << r;
      }
    for (auto& q : rects) {
      ASSERT_GT(q.width, 0);
      ASSERT_GT(q.height, 0);
      ASSERT_LE(q.x + q.width, int32_t(w));
      ASSERT_LE(q.y + q.height, int32_t(h));
      bool any = false;
      for (int32_t y = q.y; y < q.y + q.height; y += 16)
        for (int32_t x = q.x; x < q.x + q.width; x += 16)
          any |= m.map[(y / 16) * m.pitch + x / 16] != 0;
      ASSERT_TRUE(any);
    }
  }
}

}  // namespace
