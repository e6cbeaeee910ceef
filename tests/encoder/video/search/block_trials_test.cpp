// The trials of single blocks and areas (each block type's limiting cases), the motion
// search at the plane's edges, and the distance kernels against the plain
// versions.
#include "encoder/video/search/block_trials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "decoder/video/tables.h"
#include "encoder/video/kernels/block_helpers.h"
#include "encoder/video/search/plane_trials.h"
#include "kernel_check.h"

namespace {

// Estimates of a Y model after its first estimate, with a colour cost.
const uint32_t kEst[8] = {435, 332, 1000, 13056, 2048, 2406, 1536, 896};

struct Trial {
  std::vector<VexaBlockCandidate> list;
  std::vector<uint8_t> Types() const {
    std::vector<uint8_t> t;
    for (const auto& c : list) t.push_back(c.type);
    return t;
  }
};

Trial TryBlock(const uint8_t S[64], const uint8_t C[64], bool key) {
  int8_t residue[64];
  VexaBlockResidue(S, 8, C, 8, residue);
  VexaBlockCandidate list[kVexaBlockTrialCapacity];
  const uint32_t n = VexaTryBlock(S, C, C, residue, key, kEst, VexaTrialKernelsSelect(0), list);
  return {std::vector<VexaBlockCandidate>(list, list + n)};
}

void Fill(uint8_t* b, uint32_t n, uint8_t v) {
  std::memset(b, v, n);
}

TEST(BlockTrials, TheSingleBlockCases) {
  uint8_t S[64], C[64];
  std::mt19937 rng(5);
  for (auto& v : S) v = static_cast<uint8_t>(rng());
  std::memcpy(C, S, 64);
  // An inter block equal to the co-located reference: skip alone, distortion 0.
  Trial t = TryBlock(S, C, false);
  EXPECT_EQ(t.Types(), std::vector<uint8_t>{kVexaBlockSkip});
  EXPECT_EQ(+t.list[0].distortion, 0u);
  EXPECT_EQ(+t.list[0].rate, 0u);
  // A flat key block: fill alone.
  Fill(S, 64, 77);
  t = TryBlock(S, C, true);
  EXPECT_EQ(t.Types(), std::vector<uint8_t>{kVexaBlockFill});
  EXPECT_EQ(+t.list[0].parameter, 77);
  EXPECT_EQ(+t.list[0].distortion, 0u);
  // A flat inter block that differs from the reference: skip and fill.
  t = TryBlock(S, C, false);
  EXPECT_EQ(t.Types(), (std::vector<uint8_t>{kVexaBlockSkip, kVexaBlockFill}));
  EXPECT_EQ(+t.list[1].distortion, 0u);
  // Two values split 32/32: a pattern with distortion 0 (the cheapest exact).
  for (int i = 0; i < 64; ++i) S[i] = (i * 7) % 64 < 32 ? 10 : 200;
  t = TryBlock(S, C, true);
  bool exactPattern = false;
  for (const auto& c : t.list)
    if (c.type == kVexaBlockPattern && c.distortion == 0 && c.parameter == 10 + 256 * 200)
      exactPattern = true;
  EXPECT_TRUE(exactPattern);
  EXPECT_EQ(+t.list.back().distortion, 0u);
  EXPECT_EQ(+t.list.back().type, kVexaBlockPattern) << "nothing after an exact candidate";
  // The list runs from cheap to exact.
  for (auto& v : S) v = static_cast<uint8_t>(rng());
  t = TryBlock(S, C, false);
  for (size_t i = 1; i < t.list.size(); ++i) {
    EXPECT_GT(+t.list[i].rate, +t.list[i - 1].rate);
    EXPECT_LT(+t.list[i].distortion, +t.list[i - 1].distortion);
  }
  EXPECT_EQ(+t.list.back().distortion, 0u);
}

// The split rule takes the lower colour as the median of d[0..i], the first
// upper value included: a lone lower value is not kept exactly.
TEST(BlockTrials, PatternLowerColourIncludesTheFirstUpperValue) {
  uint8_t d[64];
  Fill(d, 64, 20);
  d[0] = 10;
  uint32_t lower = 0, upper = 0;
  ASSERT_TRUE(VexaTryBlockPattern(d, &lower, &upper));
  EXPECT_EQ(lower, 15u);
  EXPECT_EQ(upper, 20u);
  Fill(d, 64, 9);
  EXPECT_FALSE(VexaTryBlockPattern(d, &lower, &upper));
}

// The split costs from prefix sums choose what the plain sums choose, on
// blocks of two, a few and many values, runs of equal values and ties.
TEST(BlockTrials, PatternFromPrefixSumsEqualsThePlainSearch) {
  std::mt19937 rng(41);
  for (int round = 0; round < 4000; ++round) {
    uint8_t d[64];
    const uint32_t kinds = 1 + rng() % (round % 4 == 0 ? 3 : 64);
    for (auto& v : d)
      v = static_cast<uint8_t>(round % 3 == 0 ? 100 + rng() % kinds
                                              : (rng() % kinds) * (256 / kinds));
    std::sort(d, d + 64);
    uint32_t l1 = 1000, u1 = 1000, l2 = 1000, u2 = 1000;
    const bool a = VexaTryBlockPattern(d, &l1, &u1);
    const bool b = VexaTryBlockPatternPlain(d, &l2, &u2);
    ASSERT_EQ(a, b) << round;
    ASSERT_EQ(l1, l2) << round;
    ASSERT_EQ(u1, u2) << round;
  }
}

TEST(BlockTrials, RecordsAddTheBlockTypeCosts) {
  uint8_t S[64], C[64];
  std::mt19937 rng(9);
  for (int i = 0; i < 64; ++i) {
    S[i] = static_cast<uint8_t>(rng());
    C[i] = static_cast<uint8_t>(S[i] ^ 1);
  }
  Trial t = TryBlock(S, C, false);
  VexaBlockRecord r{};
  VexaStoreBlockCandidates(&r, t.list.data(), static_cast<uint32_t>(t.list.size()), kEst);
  ASSERT_EQ(r.count, t.list.size());
  for (uint32_t i = 0; i < r.count; ++i) EXPECT_EQ(r.rates[i], +t.list[i].rate + kEst[0]);
  VexaBlockRecord a{};
  VexaStoreScaledCandidates(&a, t.list.data(), static_cast<uint32_t>(t.list.size()), kEst);
  EXPECT_EQ(a.rates[0], +t.list[0].rate + 2 * kEst[0] + kEst[1]);
}

TEST(ScaledTrials, AreaCases) {
  uint8_t A[256], C[256], H[64];
  std::mt19937 rng(3);
  for (auto& v : A) v = static_cast<uint8_t>(100 + rng() % 40);
  VexaHalveBlock(A, 16, H);
  VexaBlockCandidate list[kVexaAreaTrialCapacity];
  const VexaTrialKernels k = VexaTrialKernelsSelect(0);
  // The reference already shows the halved area: no half-resolution choice.
  VexaDoubleBlock(H, C, 16);
  EXPECT_EQ(VexaTryScaledBlock(A, C, H, false, kEst, k, list), 0u);
  // A key area: a staircase from fill to the most exact choice.
  const uint32_t n = VexaTryScaledBlock(A, C, H, true, kEst, k, list);
  ASSERT_GT(n, 2u);
  EXPECT_EQ(+list[0].type, kVexaBlockFill);
  bool run = false;
  for (uint32_t i = 1; i < n; ++i) {
    EXPECT_GT(+list[i].rate, +list[i - 1].rate);
    EXPECT_LT(+list[i].distortion, +list[i - 1].distortion) << i;
    run |= list[i].type == kVexaBlockRun;
  }
  EXPECT_TRUE(run);
  // A flat area: fill alone.
  Fill(A, 256, 50);
  VexaHalveBlock(A, 16, H);
  EXPECT_EQ(VexaTryScaledBlock(A, C, H, true, kEst, k, list), 1u);
  EXPECT_EQ(+list[0].distortion, 0u);
}

TEST(ScaledTrials, RunCost) {
  const uint32_t r2 = 1000, r7 = 300, run = r7 + 256;
  uint8_t flat[64], lone[64], alternating[64], pairs[64];
  Fill(flat, 64, 5);
  Fill(lone, 64, 7);
  lone[63] = 8;
  for (int i = 0; i < 64; ++i) {
    alternating[i] = static_cast<uint8_t>(i & 1);
    pairs[i] = static_cast<uint8_t>(i / 2);
  }
  struct Case {
    const char* name;
    const uint8_t* values;
    uint32_t cost;
  } cases[] = {
      {"all equal: four equal runs of 16", flat, 4 * (r2 + run)},
      {"63 equal and a last value alone", lone, 4 * (r2 + run) + r2},
      {"alternating: four literal stretches of 16", alternating, 4 * (16 * r2 + run)},
      {"equal pairs: 32 equal runs", pairs, 32 * (r2 + run)},
  };
  for (const Case& c : cases) EXPECT_EQ(VexaRunCost(c.values, r2, r7), c.cost) << c.name;
}

TEST(MotionSearch, FindsTheShiftAndStaysInsideThePlane) {
  const uint32_t w = 48, h = 40;
  std::vector<uint8_t> ref(w * h), plane(w * h);
  std::mt19937 rng(11);
  for (auto& v : ref) v = static_cast<uint8_t>(rng());
  // plane(x, y) = ref(x + 3, y - 2)
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const int sx = static_cast<int>(x) + 3, sy = static_cast<int>(y) - 2;
      plane[y * w + x] = sx < static_cast<int>(w) && sy >= 0 ? ref[sy * w + sx] : 0;
    }
  for (const VexaBlockDistanceFunctions* f : {&VexaBlockDistancePlain, VexaBlockDistanceSse2}) {
    if (!f) continue;
    int8_t dx = 0, dy = 0;
    VexaMotionSearch(plane.data(), ref.data(), w, h, 16, 16, f->sad, &dx, &dy);
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, -2);
    for (uint32_t by = 0; by < h / 8; ++by)
      for (uint32_t bx = 0; bx < w / 8; ++bx) {
        VexaMotionSearch(plane.data(), ref.data(), w, h, 8 * bx, 8 * by, f->sad, &dx, &dy);
        EXPECT_GE(8 * static_cast<int>(bx) + dx, 0);
        EXPECT_GE(8 * static_cast<int>(by) + dy, 0);
        EXPECT_LE(8 * static_cast<int>(bx) + dx + 8, static_cast<int>(w));
        EXPECT_LE(8 * static_cast<int>(by) + dy + 8, static_cast<int>(h));
      }
  }
  // A plane of one block searches only (0, 0).
  uint8_t one[64], oneRef[64];
  for (int i = 0; i < 64; ++i) {
    one[i] = static_cast<uint8_t>(i);
    oneRef[i] = static_cast<uint8_t>(200 - i);
  }
  int8_t dx = 9, dy = 9;
  VexaMotionSearch(one, oneRef, 8, 8, 0, 0, VexaBlockDistancePlain.sad, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

// The row search equals the abandoning search with either kernel set, on
// shifted pictures, noise and flat planes (ties), at every block of planes
// whose edges cut the window on each side.
TEST(MotionSearch, RowSearchFindsWhatTheAbandoningSearchFinds) {
  struct Plane {
    uint32_t w, h;
    int kind;  // 0 shifted noise, 1 noise, 2 flat with a few steps
  };
  std::mt19937 rng(31);
  for (const Plane& pl : {Plane{48, 40, 0}, Plane{24, 16, 1}, Plane{64, 48, 2}, Plane{8, 24, 1}}) {
    std::vector<uint8_t> ref(pl.w * pl.h), plane(pl.w * pl.h);
    for (auto& v : ref)
      v = static_cast<uint8_t>(pl.kind == 2 ? 100 + 50 * (rng() % 40 == 0) : rng());
    for (uint32_t i = 0; i < plane.size(); ++i)
      plane[i] = pl.kind == 0 ? ref[(i + 5 * pl.w + 2) % ref.size()]
                              : static_cast<uint8_t>(pl.kind == 2 ? 100 : rng());
    std::vector<uint16_t> box(pl.w * pl.h + 32);
    VexaBoxSums(ref.data(), pl.w, pl.h, box.data());
    for (const VexaBlockDistanceFunctions* f : {&VexaBlockDistancePlain, VexaBlockDistanceSse2}) {
      if (!f) continue;
      for (uint32_t by = 0; by < pl.h / 8; ++by)
        for (uint32_t bx = 0; bx < pl.w / 8; ++bx) {
          int8_t dx = 0, dy = 0, rx = 1, ry = 1;
          VexaMotionSearch(plane.data(), ref.data(), pl.w, pl.h, 8 * bx, 8 * by,
                           VexaBlockDistancePlain.sad, &dx, &dy);
          VexaMotionSearchRows(plane.data(), ref.data(), box.data(), pl.w, pl.h, 8 * bx, 8 * by, *f,
                               &rx, &ry);
          ASSERT_EQ(dx, rx) << pl.w << "x" << pl.h << " block " << bx << "," << by;
          ASSERT_EQ(dy, ry) << pl.w << "x" << pl.h << " block " << bx << "," << by;
        }
    }
  }
}

// sadRow at every offset of windows of every width from 1 to 31 (partners
// eight apart, and lone positions at the end): with no limit and no bound the
// whole sums; with a limit and the reference's box sums every sum below the
// limit exact and every other value the position's bound or sum, at least the
// limit; the smallest sum returned when it is below the limit.
TEST(DistanceKernels, RowSumsBelowTheLimitAreExact) {
  const uint32_t pitch = 56;
  std::vector<uint8_t> ref(pitch * 8), block(64);
  std::vector<uint16_t> box(pitch * 8 + 32);
  vexatest::RandomTrials(23, 40, [&](std::mt19937& rng, int round) {
    for (auto& v : ref) v = static_cast<uint8_t>(round & 1 ? rng() : 255 * (rng() & 1));
    for (auto& v : block) v = static_cast<uint8_t>(round & 2 ? rng() : 100 + rng() % 40);
    VexaBoxSums(ref.data(), pitch, 8, box.data());
    uint32_t blockSum = 0;
    for (uint8_t v : block) blockSum += v;
    for (int width = 1; width <= 31; ++width) {
      const int left = -static_cast<int>(rng() % 16);
      const int right = left + width - 1;
      const uint8_t* at = ref.data() + 16;  // the window from 16 + left to 16 + right + 7
      if (16 + right + 8 > static_cast<int>(pitch)) continue;
      uint32_t exact[31];
      uint16_t same[32];
      for (int i = 0; i < width; ++i) {
        exact[i] = VexaBlockDistancePlain.sad(block.data(), at + left + i, pitch, 0xFFFFFFFFu);
        same[i] = static_cast<uint16_t>(blockSum);
      }
      const uint32_t limits[] = {0xFFFFFFFFu, static_cast<uint32_t>(1 + rng() % 6000),
                                 exact[rng() % width] + (round & 1)};
      for (const VexaBlockDistanceFunctions* f : {&VexaBlockDistancePlain, VexaBlockDistanceSse2}) {
        if (!f) continue;
        for (uint32_t limit : limits) {
          const bool bounded = limit != 0xFFFFFFFFu;
          uint32_t out[32];
          const uint32_t least = f->sadRow(block.data(), at, pitch, left, right, limit,
                                           bounded ? box.data() + 16 + left : same, blockSum, out);
          uint32_t want = 0xFFFFFFFFu;
          for (int i = 0; i < width; ++i) want = std::min(want, exact[i]);
          if (want >= limit) {
            EXPECT_GE(least, limit) << "width " << width;
            continue;
          }
          for (int i = 0; i < width; ++i) {
            if (exact[i] < limit)
              ASSERT_EQ(out[i], exact[i]) << "width " << width << " at " << i << " limit " << limit;
            else
              ASSERT_TRUE(out[i] >= limit && out[i] <= exact[i])
                  << "width " << width << " at " << i;
          }
          EXPECT_EQ(least, want) << "width " << width;
        }
      }
    }
  });
}

TEST(DistanceKernels, BoxSumsOfEveryBlock) {
  std::mt19937 rng(29);
  for (const uint32_t w : {8u, 24u, 1104u}) {
    const uint32_t h = w > 100 ? 16 : 24;
    std::vector<uint8_t> plane(w * h);
    for (auto& v : plane) v = static_cast<uint8_t>(rng() % 3 ? 255 : rng());
    std::vector<uint16_t> box(w * h + 32, 0), bands(w * h + 32, 0);
    VexaBoxSums(plane.data(), w, h, box.data());
    for (uint32_t first = 0; first < h; first += 3)  // in bands of three rows
      VexaBoxSums(plane.data(), w, h, bands.data(), first, first + 3);
    for (uint32_t y = 0; y + 8 <= h; ++y)
      for (uint32_t x = 0; x + 8 <= w; ++x) {
        uint32_t sum = 0;
        for (uint32_t r = 0; r < 8; ++r)
          for (uint32_t c = 0; c < 8; ++c) sum += plane[(y + r) * w + x + c];
        ASSERT_EQ(box[y * w + x], sum) << w << "x" << h << " at " << x << "," << y;
        ASSERT_EQ(bands[y * w + x], sum) << w << "x" << h << " at " << x << "," << y;
      }
  }
}

TEST(DistanceKernels, VectorEqualsPlainOnRandomRows) {
  if (!VexaBlockDistanceSse2) GTEST_SKIP() << "no SSE2 version in this build";
  std::vector<uint8_t> a(256 + 64), b(40 * 40 + 64);
  vexatest::RandomTrials(21, 500, [&](std::mt19937& rng, int round) {
    for (auto& v : a) v = static_cast<uint8_t>(round & 1 ? rng() : 128 + rng() % 3);
    vexatest::FillRandom(rng, b.data(), b.size());
    const uint32_t pitch = 8 + rng() % 32, off = 1 + rng() % 7;
    const uint32_t limit = round % 3 ? 0xFFFFFFFFu : rng() % 4000;
    const uint32_t p = VexaBlockDistancePlain.sad(a.data() + off, b.data() + off, pitch, limit);
    const uint32_t s = VexaBlockDistanceSse2->sad(a.data() + off, b.data() + off, pitch, limit);
    if (p <= limit || s <= limit)
      EXPECT_EQ(p, s);
    else
      EXPECT_GT(s, limit);
    for (uint32_t n : {64u, 256u})
      EXPECT_EQ(VexaBlockDistancePlain.sse(a.data() + off, b.data() + off, n),
                VexaBlockDistanceSse2->sse(a.data() + off, b.data() + off, n));
  });
  uint8_t x[256], y[256];
  Fill(x, 256, 255);
  Fill(y, 256, 0);
  EXPECT_EQ(VexaBlockDistanceSse2->sse(x, y, 256), 256u * 255 * 255);
  EXPECT_EQ(VexaBlockDistanceSse2->sad(x, y, 8, 0xFFFFFFFFu), 64u * 255);
}

}  // namespace

namespace {

// The grouper of the tolerance ladder equals the plain grouping at every
// tolerance, on smooth, noisy and stepped blocks.
TEST(ScaledTrials, RunGrouperEqualsThePlainGrouping) {
  vexatest::RandomTrials(17, 60, [](std::mt19937& rng, int round) {
    uint8_t v[64];
    for (int i = 0; i < 64; ++i)
      v[i] = static_cast<uint8_t>(round % 3 == 0   ? rng()
                                  : round % 3 == 1 ? 100 + i / 2 + rng() % 5
                                                   : (i / 9) * 30 + rng() % 2);
    VexaRunGrouper g;
    g.Init(v);
    for (uint32_t t = 0; t < 256;) {
      uint8_t a[64], b[64];
      const uint32_t na = VexaGroupRuns(v, t, a);
      const uint32_t nb = g.Group(t, b);
      ASSERT_EQ(na, nb) << "t " << t;
      ASSERT_TRUE(vexatest::SameBytes(a, b, 64)) << "t " << t;
      t = round & 1 ? t + 1 : na;
    }
  });
}

}  // namespace
