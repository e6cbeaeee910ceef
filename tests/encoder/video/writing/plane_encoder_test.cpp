// The gate of the video codec: planes written by the plane encoder from
// hand-chosen and random block decisions decode in our decoder to exactly the
// encoder's reconstruction, and the decoder consumes exactly the words
// written.
#include "encoder/video/writing/plane_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/features.h"
#include "decoder/video/plane.h"
#include "decoder/video/tables.h"

namespace {

struct Picture {
  uint32_t width, height;
  std::vector<uint8_t> source, reference;
  std::vector<VexaBlockRecord> records;
  Picture(uint32_t w, uint32_t h, uint32_t seed) : width(w), height(h) {
    std::mt19937 rng(seed);
    source.resize(size_t{w} * h);
    reference.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t region = ((x / 24) + (y / 16) * 3 + seed) % 4;
        uint32_t v;
        switch (region) {
          case 0:
            v = 40 + x + 2 * y;
            break;  // gradient
          case 1:
            v = rng() & 255;
            break;  // noise
          case 2:
            v = ((x / 3 + y / 5) & 1) ? 200 : 30;
            break;  // two colours
          default:
            v = 120 + (rng() % 9);
            break;  // nearly flat
        }
        source[size_t{y} * w + x] = static_cast<uint8_t>(v);
        reference[size_t{y} * w + x] = static_cast<uint8_t>(v + (x * 7 + y * 3) % 5 + (rng() % 3));
      }
    records.assign(size_t{w / 8} * (h / 8), VexaBlockRecord{});
  }
  VexaBlockRecord& At(uint32_t bx, uint32_t by) { return records[size_t{by} * (width / 8) + bx]; }
  void Set(uint32_t bx, uint32_t by, uint32_t type, uint32_t parameter = 0, int dx = 0,
           int dy = 0) {
    VexaBlockRecord& r = At(bx, by);
    r.chosenType = type;
    r.chosenParameter = parameter;
    r.dx = static_cast<int8_t>(dx);
    r.dy = static_cast<int8_t>(dy);
  }
  // A Scaled area at (bx, by): the four records as the merge writes them.
  void SetScaled(uint32_t bx, uint32_t by, uint32_t sub, uint32_t parameter) {
    Set(bx, by, kVexaBlockScaled, parameter);
    Set(bx + 1, by, sub);
    Set(bx, by + 1, kVexaBlockScaled);
    Set(bx + 1, by + 1, kVexaBlockScaled);
  }
};

struct Encoded {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> recon;
  VexaPlaneBundleTotals totals;
};

Encoded Encode(const Picture& p) {
  Encoded e;
  e.bytes.assign(VexaPlaneOutputBound(p.width, p.height), 0xEE);
  std::vector<uint8_t> work(VexaPlaneWorkBytes(p.width, p.height));
  e.recon.assign(p.source.size(), 0x5A);
  const uint32_t size =
      VexaEncodePlane(e.bytes.data(), static_cast<uint32_t>(e.bytes.size()), work.data(),
                      static_cast<uint32_t>(work.size()), e.recon.data(), p.records.data(),
                      p.source.data(), p.reference.data(), p.width, p.height, &e.totals);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(size % 4, 0u);
  e.bytes.resize(size);
  return e;
}

// Decodes with our decoder and checks the gate; returns the decoded plane.
std::vector<uint8_t> DecodeAndCompare(const Picture& p, const Encoded& e, const std::string& what) {
  std::vector<uint8_t> dst(p.source.size(), 0xC3);
  uint32_t sizes[kVexaBundleCount];
  VexaBundleBufferSizes((p.width + 15) & ~15u, sizes);
  std::vector<std::vector<uint8_t>> buffers(kVexaBundleCount);
  uint8_t* bundles[kVexaBundleCount];
  for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
    buffers[k].assign(sizes[k], 0);
    bundles[k] = buffers[k].data();
  }
  const uint32_t mapPitch = p.width / 8 + 1;
  std::vector<uint8_t> map(size_t{mapPitch} * (p.height / 8 + 1), 0);
  uint32_t unchanged = 0;
  const uint32_t end = VexaDecodePlane(dst.data(), p.width, p.reference.data(), p.height, p.width,
                                       e.bytes.data(), static_cast<uint32_t>(e.bytes.size()), 0,
                                       map.data(), mapPitch, 1, bundles, 0, &unchanged);
  EXPECT_EQ(end, e.bytes.size()) << what << ": the decoder ends at the last word written";
  for (size_t i = 0; i < dst.size(); ++i)
    if (dst[i] != e.recon[i]) {
      ADD_FAILURE() << what << ": decoded " << int(dst[i]) << " != reconstruction "
                    << int(e.recon[i]) << " at x " << i % p.width << " y " << i / p.width;
      break;
    }
  return dst;
}

// Every block type and Scaled sub-type, with the cases at their limits: a Pattern
// block split 32/32, an InterDct block whose DC falls below -1023, a Run area
// whose runs reach position 63, motion at the plane's edges.
TEST(PlaneEncoder, EveryBlockTypeDecodesToTheReconstruction) {
  Picture p(96, 48, 1);
  // Row 0.
  p.Set(0, 0, kVexaBlockSkip);
  p.Set(1, 0, kVexaBlockMotion, 0, -8, 0);
  p.Set(2, 0, kVexaBlockIntraDct, 0);
  p.Set(3, 0, kVexaBlockFill, 77);
  p.Set(4, 0, kVexaBlockInterDct, 3, 2, 5);
  p.Set(5, 0, kVexaBlockPattern, 30 + 256 * 200);
  p.Set(6, 0, kVexaBlockRaw);
  p.Set(7, 0, kVexaBlockMotion, 0, 15, 15);
  p.Set(8, 0, kVexaBlockIntraDct, 15);
  p.Set(9, 0, kVexaBlockInterDct, 0, 0, 0);
  p.Set(10, 0, kVexaBlockPattern, 200 + 256 * 30);
  p.Set(11, 0, kVexaBlockMotion, 0, 0, 15);
  // Rows 1-2: all Scaled sub-types, then 8x8 blocks beside and below them.
  p.Set(0, 1, kVexaBlockFill, 5);
  p.SetScaled(0, 2, kVexaBlockRun, 256 * 5 + 6);
  p.SetScaled(2, 2, kVexaBlockIntraDct, 4);
  p.SetScaled(4, 2, kVexaBlockFill, 250);
  p.SetScaled(6, 2, kVexaBlockPattern, 35 + 256 * 190);
  p.SetScaled(8, 2, kVexaBlockRaw, 0);
  p.SetScaled(10, 2, kVexaBlockRun, 256 * 15 + 0);
  for (uint32_t bx = 1; bx < 12; ++bx)
    p.Set(bx, 1, bx % 2 ? kVexaBlockRaw : kVexaBlockFill, bx * 20);
  // Row 4-5: a 32/32 pattern, a DC clamp, Scaled next to 8x8 blocks.
  for (uint32_t i = 0; i < 64; ++i) {
    p.source[size_t{32 + i / 8} * 96 + 8 + i % 8] = (i % 8) < 4 ? 10 : 220;  // 32 and 32
    p.source[size_t{32 + i / 8} * 96 + 16 + i % 8] = 0;
    p.reference[size_t{32 + i / 8} * 96 + 16 + i % 8] = 128;  // residue -128: DC -1024
  }
  p.Set(1, 4, kVexaBlockPattern, 10 + 256 * 220);
  p.Set(2, 4, kVexaBlockInterDct, 0);
  p.SetScaled(4, 4, kVexaBlockRun, 256 * 3 + 255);
  p.SetScaled(8, 4, kVexaBlockIntraDct, 0);
  p.Set(11, 5, kVexaBlockMotion, 0, -15, -15);
  Encoded e = Encode(p);
  DecodeAndCompare(p, e, "every type");
  // The clamped DC reconstructs with -1023: the residue block is not all -128.
  EXPECT_EQ(e.totals.values[kVexaBundleInterDC], 3u);
}

TEST(PlaneEncoder, KeyPlaneWritesZeroCountsForTheMotionBundlesOnce) {
  Picture p(64, 32, 2);
  for (uint32_t by = 0; by < 4; ++by)
    for (uint32_t bx = 0; bx < 8; ++bx)
      p.Set(bx, by,
            (bx + by) % 3 == 0   ? kVexaBlockIntraDct
            : (bx + by) % 3 == 1 ? kVexaBlockFill
                                 : kVexaBlockRaw,
            (bx * 5 + by) % 16);
  Encoded e = Encode(p);
  DecodeAndCompare(p, e, "key plane");
  for (uint32_t k : {kVexaBundleXOffsets, kVexaBundleYOffsets, kVexaBundleInterDC,
                     kVexaBundleSubBlockTypes, kVexaBundleRuns, kVexaBundlePatterns}) {
    EXPECT_EQ(e.totals.values[k], 0u) << k;
    EXPECT_EQ(e.totals.bits[k], VexaBundleLimits(static_cast<VexaBundleKind>(k), 64).countWidth)
        << "one count of 0 in the first row, nothing more: bundle " << k;
  }
}

TEST(PlaneEncoder, SkipOnlyPlaneIsCountFillBitAndFourZerosPerBundle) {
  Picture p(64, 8, 3);
  Encoded e = Encode(p);
  DecodeAndCompare(p, e, "skip only");
  EXPECT_EQ(e.totals.values[kVexaBundleBlockTypes], 8u);
  EXPECT_EQ(e.totals.bits[kVexaBundleBlockTypes], 10u + 1 + 4);
  EXPECT_EQ(e.recon, p.reference);
}

TEST(PlaneEncoder, WideAndTallPlanesNeedSeveralChunks) {
  struct Case {
    const char* what;
    uint32_t width, height;
    uint32_t type;
  } cases[] = {
      {"wide Raw rows: a Colors chunk per row", 1024, 16, kVexaBlockRaw},
      {"wide Pattern rows", 1024, 24, kVexaBlockPattern},
      {"tall Fill planes: BlockTypes and Colors chunks of 64 rows", 64, 8 * 150, kVexaBlockFill},
      {"tall IntraDct planes: DC chunks", 64, 8 * 140, kVexaBlockIntraDct},
      {"tall InterDct planes: offsets and DC chunks", 72, 8 * 130, kVexaBlockInterDct},
      {"tall Run areas: Runs chunks", 96, 16 * 40, kVexaBlockRun},
  };
  for (const Case& c : cases) {
    Picture p(c.width, c.height, 4);
    for (uint32_t by = 0; by < c.height / 8; ++by)
      for (uint32_t bx = 0; bx < c.width / 8; ++bx) {
        if (c.type == kVexaBlockRun) {
          if (!(by & 1) && !(bx & 1) && bx + 1 < c.width / 8)
            p.SetScaled(bx, by, kVexaBlockRun, 256 * ((bx + by) % 16) + (by * 3) % 40);
          continue;
        }
        // Bundles that end early: only the first rows use Colors in the tall cases.
        const bool early = c.height > 512 && by > c.height / 16;
        p.Set(bx, by, early && c.type == kVexaBlockFill ? uint32_t{kVexaBlockSkip} : c.type,
              c.type == kVexaBlockPattern ? 20 + 256 * (100 + bx) : (bx + by) % 256,
              c.type == kVexaBlockInterDct ? (bx % 3) - 1 : 0, 0);
      }
    Encoded e = Encode(p);
    DecodeAndCompare(p, e, c.what);
  }
}

TEST(PlaneEncoder, ChoicesTheBitstreamCannotCarryBecomeRawBlocks) {
  Picture p(40, 24, 5);                       // 5 x 3 blocks: a last odd column and row
  p.Set(0, 0, kVexaBlockMotion, 0, -1, 0);    // source left of the plane
  p.Set(1, 0, kVexaBlockInterDct, 2, 0, 16);  // offset beyond 15
  p.Set(2, 0, kVexaBlockRun, 0);              // no 8x8 Run blocks
  p.Set(3, 0, kVexaBlockResidue);
  p.Set(4, 2, kVexaBlockScaled, 9);  // would leave the plane (no block column 5)
  p.Set(0, 2, kVexaBlockScaled, 9);  // a lower-row Scaled value with no area above
  p.Set(1, 2, 12);
  p.Set(0, 1, kVexaBlockScaled, 4);  // an odd row cannot start an area
  p.Set(1, 1, kVexaBlockIntraDct);
  Encoded e = Encode(p);
  DecodeAndCompare(p, e, "fallbacks");
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(0, std::memcmp(&e.recon[i * 40], &p.source[i * 40], 32)) << "Raw copies the source";
}

// Random decisions of every kind over random planes: the property behind the
// hand-chosen cases.
TEST(PlaneEncoder, RandomDecisionsRoundTrip) {
  std::mt19937 rng(2026);
  for (int trial = 0; trial < 150; ++trial) {
    const uint32_t w = 8 * (1 + rng() % 14), h = 8 * (1 + rng() % 10);
    Picture p(w, h, trial);
    const bool key = trial % 4 == 0;
    std::vector<uint8_t> taken(p.records.size(), 0);  // records of an area set before
    for (uint32_t by = 0; by < h / 8; ++by)
      for (uint32_t bx = 0; bx < w / 8; ++bx) {
        if (taken[by * (w / 8) + bx]) continue;
        const uint32_t pick = rng() % 10;
        const int dx = static_cast<int>(rng() % 31) - 15, dy = static_cast<int>(rng() % 31) - 15;
        const uint32_t param = rng() & 0xFFFF;
        if (pick == 1 && !(by & 1) && bx + 1 < w / 8 && by + 1 < h / 8) {
          static const uint32_t subs[5] = {3, 5, 6, 8, 9};
          p.SetScaled(bx, by, subs[rng() % 5], param);
          for (uint32_t i : {0u, 1u, w / 8, w / 8 + 1}) taken[by * (w / 8) + bx + i] = 1;
          continue;
        }
        uint32_t type = pick == 1 ? uint32_t{kVexaBlockRaw} : pick;
        if (key &&
            (type == kVexaBlockSkip || type == kVexaBlockMotion || type == kVexaBlockInterDct))
          type = kVexaBlockIntraDct;
        if (type == kVexaBlockRun || type == kVexaBlockResidue) type = kVexaBlockFill;
        p.Set(bx, by, type, param, dx, dy);  // offsets may leave the plane: coded as Raw then
      }
    Encoded e = Encode(p);
    DecodeAndCompare(p, e, "trial " + std::to_string(trial));
    if (HasFailure()) break;
  }
}

}  // namespace

namespace {

// The plane encoder with the plain and the SSE2 transforms writes the same bytes.
TEST(PlaneEncoder, PlainAndSse2WriteTheSameBytes) {
  if (!(VexaEnabledFeatures() & kVexaFeatureSSE2)) GTEST_SKIP() << "no SSE2 here";
  std::mt19937 rng(44);
  Picture p(128, 64, 8);
  for (uint32_t by = 0; by < 8; ++by)
    for (uint32_t bx = 0; bx < 16; ++bx)
      p.Set(bx, by, (bx + by) % 2 ? kVexaBlockIntraDct : kVexaBlockInterDct, rng() % 16,
            int(rng() % 7) - 3, int(rng() % 7) - 3);
  p.SetScaled(2, 2, kVexaBlockIntraDct, 1);
  const Encoded vector = Encode(p);
  VexaControlPlatformFeatures(0, kVexaFeatureSSE2);
  const Encoded plain = Encode(p);
  VexaControlPlatformFeatures(kVexaFeatureSSE2, 0);
  EXPECT_EQ(plain.bytes, vector.bytes);
  EXPECT_EQ(plain.recon, vector.recon);
  DecodeAndCompare(p, vector, "sse2");
}

}  // namespace

namespace {

// The output bound holds for the dearest choices, and a buffer that is too
// small gives 0 without a write past its end.
TEST(PlaneEncoder, OutputBoundHoldsAndASmallBufferIsRefused) {
  for (uint32_t type : {uint32_t{kVexaBlockIntraDct}, uint32_t{kVexaBlockRaw}}) {
    for (uint32_t size : {8u, 16u, 40u}) {
      Picture p(size, size, 9);
      std::mt19937 rng(size);
      for (uint8_t& v : p.source) v = static_cast<uint8_t>(rng());
      for (uint32_t by = 0; by < size / 8; ++by)
        for (uint32_t bx = 0; bx < size / 8; ++bx) p.Set(bx, by, type, 0);
      Encoded e = Encode(p);
      DecodeAndCompare(p, e, "dearest choices");
      EXPECT_LE(e.bytes.size(), VexaPlaneOutputBound(size, size));

      std::vector<uint8_t> small(e.bytes.size() - 4);
      std::vector<uint8_t> work(VexaPlaneWorkBytes(size, size)), recon(p.source.size());
      EXPECT_EQ(VexaEncodePlane(small.data(), static_cast<uint32_t>(small.size()), work.data(),
                                static_cast<uint32_t>(work.size()), recon.data(), p.records.data(),
                                p.source.data(), p.reference.data(), size, size, nullptr),
                0u);
      EXPECT_EQ(
          VexaEncodePlane(e.bytes.data(), static_cast<uint32_t>(e.bytes.size()), work.data(),
                          static_cast<uint32_t>(work.size()) - 8, recon.data(), p.records.data(),
                          p.source.data(), p.reference.data(), size, size, nullptr),
          0u)
          << "work area too small";
    }
  }
}

}  // namespace
