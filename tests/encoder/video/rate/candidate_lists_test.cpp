// The list reductions as tables of (rate, distortion) points and the lists
// they leave.
#include "encoder/video/rate/candidate_lists.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<uint32_t, uint32_t>>;

// Builds one candidate per point in input order, with the third field counting up from 0 and the
// fourth set to 0.
std::vector<VexaBlockCandidate> ListOf(const Points& points) {
  std::vector<VexaBlockCandidate> list;
  uint16_t id = 0;
  for (auto [rate, distortion] : points) list.push_back({rate, distortion, id++, 0});
  return list;
}

// Reads back only the first n entries, since each reduction is expected to leave its survivors at
// the front and return how many there are.
Points PointsOf(const std::vector<VexaBlockCandidate>& list, uint32_t n) {
  Points p;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t rate = list[i].rate, distortion = list[i].distortion;
    p.emplace_back(rate, distortion);
  }
  return p;
}

// Inputs are unsorted. In the convex chain, sorted by rate, the chord from (100, 50) to (300, 0)
// passes 25 at rate 200. The point (200, 40) lies above that chord, so it is dropped.
TEST(CandidateLists, Hull) {
  struct Case {
    const char* name;
    Points in, out;
  } cases[] = {
      {"the cheapest is already the most exact", {{50, 100}, {0, 100}}, {{0, 100}}},
      {"a convex chain from the cheap end",
       {{100, 50}, {0, 1000}, {300, 0}, {200, 40}},
       {{0, 1000}, {100, 50}, {300, 0}}},
      {"equal slopes: the smaller rate step first",
       {{20, 80}, {0, 100}, {10, 90}},
       {{0, 100}, {10, 90}, {20, 80}}},
      {"equal rates: the smaller distortion is the cheapest",
       {{0, 90}, {0, 70}, {5, 0}},
       {{0, 70}, {5, 0}}},
      {"dearer and worse points are dropped",
       {{0, 500}, {10, 600}, {40, 100}, {30, 100}, {60, 0}},
       {{0, 500}, {30, 100}, {60, 0}}},
      {"one point", {{7, 7}}, {{7, 7}}},
  };
  for (const Case& c : cases) {
    auto list = ListOf(c.in);
    const uint32_t h = VexaCandidateHull(list.data(), static_cast<uint32_t>(list.size()));
    EXPECT_EQ(PointsOf(list, h), c.out) << c.name;
  }
}

// Each step takes the cheapest point that lowers distortion, with no convexity test. For the
// points (0, 100), (10, 99) and (100, 0), the hull's chord reaches 90 at rate 10, which would drop
// (10, 99), but the staircase keeps it.
TEST(CandidateLists, Staircase) {
  struct Case {
    const char* name;
    Points in, out;
  } cases[] = {
      {"cheapest improvement each step",
       {{500, 10}, {100, 50}, {300, 30}, {200, 60}},
       {{100, 50}, {300, 30}, {500, 10}}},
      {"not convex: a staircase keeps what a hull would drop",
       {{0, 100}, {10, 99}, {100, 0}},
       {{0, 100}, {10, 99}, {100, 0}}},
      {"ends at distortion 0", {{10, 100}, {20, 0}, {30, 0}, {40, 0}}, {{10, 100}, {20, 0}}},
      {"no rate below the cap: position 0 stays alone",
       {{0x100000, 5}, {0x200000, 0}},
       {{0x100000, 5}}},
      {"rates from the cap up are never chosen next", {{5, 50}, {0x100000, 0}}, {{5, 50}}},
  };
  for (const Case& c : cases) {
    auto list = ListOf(c.in);
    const uint32_t n = VexaCandidateStaircase(list.data(), static_cast<uint32_t>(list.size()));
    EXPECT_EQ(PointsOf(list, n), c.out) << c.name;
  }
}

// Forty points thinned to 32 keep entry k * 39 / 31, rounded down. Entry 1 keeps 1, entry 16 keeps
// 624 / 31 = 20, and entry 31 keeps 39. A list already under the cap is left as it is.
TEST(CandidateLists, ThinningKeepsBothEndsAndSpreadsTheRest) {
  Points in;
  for (uint32_t i = 0; i < 40; ++i) in.emplace_back(i, 1000 - i);
  auto list = ListOf(in);
  EXPECT_EQ(VexaThinCandidates(list.data(), 40, 32), 32u);
  for (uint32_t k = 0; k < 32; ++k) EXPECT_EQ(+list[k].rate, (k * 39) / 31) << k;
  EXPECT_EQ(+list[31].rate, 39u);
  auto shorter = ListOf({{1, 2}, {3, 4}});
  EXPECT_EQ(VexaThinCandidates(shorter.data(), 2, 32), 2u);
  EXPECT_EQ(+shorter[1].rate, 3u);
}

}  // namespace
