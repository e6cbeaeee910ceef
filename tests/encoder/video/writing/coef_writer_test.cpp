// The coefficient and residue writers against the decoder's readers: exact
// bits of small hand-worked blocks, and random round trips whose bit counts equal
// the counter and leave the reader exactly where the writer stopped.
#include "encoder/video/writing/coef_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decoder/video/coeffs.h"
#include "decoder/video/tables.h"

namespace {

struct Written {
  std::vector<uint8_t> bytes;
  uint32_t bits;
};

// Runs write into a fresh writer, then appends an 8-bit sentinel 0xA5.
template <typename Write>
Written WriteWithSentinel(Write&& write) {
  Written out{std::vector<uint8_t>(2048), 0};
  VexaBitWriter w;
  VexaBitWriterInit(w, out.bytes.data(), static_cast<uint32_t>(out.bytes.size()));
  write(w);
  out.bits = static_cast<uint32_t>(VexaBitWriterCount(w));
  VexaBitPut(w, 0xA5, 8);
  out.bytes.resize(VexaBitWriterFinish(w));
  EXPECT_EQ(w.overflow, 0u);
  return out;
}

uint32_t BitsRead(const VexaBitReader& r) {
  return r.next * 8 - r.left;
}

std::vector<int> StreamBits(const Written& w, uint32_t n) {
  std::vector<int> bits;
  for (uint32_t i = 0; i < n; ++i) bits.push_back((w.bytes[i / 8] >> (i % 8)) & 1);
  return bits;
}

TEST(CoefWriter, ExamplesOfTheCoding) {
  {  // All AC zero: only N = 0.
    int16_t coef[64] = {2040};
    Written w = WriteWithSentinel([&](VexaBitWriter& bw) { VexaWriteDctCoeffs(coef, bw); });
    EXPECT_EQ(w.bits, 4u);
    EXPECT_EQ(VexaCoefBits(coef), 4u);
    EXPECT_EQ(StreamBits(w, 4), (std::vector<int>{0, 0, 0, 0}));
  }
  {  // +1 at scan index 1: N = 1; (4,0) (24,0) (44,0) 0, (1,3) 1 and sign 0, (2,3) (3,3) 0.
    int16_t coef[64] = {};
    coef[VexaCoefScan[1]] = 1;
    Written w = WriteWithSentinel([&](VexaBitWriter& bw) { VexaWriteDctCoeffs(coef, bw); });
    EXPECT_EQ(w.bits, 11u);
    EXPECT_EQ(VexaCoefBits(coef), 11u);
    EXPECT_EQ(StreamBits(w, 11), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  }
  {  // -5 at scan index 1, met in plane 2: the field 01 then the sign 1.
    int16_t coef[64] = {};
    coef[VexaCoefScan[1]] = -5;
    Written w = WriteWithSentinel([&](VexaBitWriter& bw) { VexaWriteDctCoeffs(coef, bw); });
    EXPECT_EQ(StreamBits(w, 13), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(w.bits, 4u + 9 + 5 + 5) << "later planes ask the five entries left";
  }
}

TEST(CoefWriter, RandomBlocksRoundTripThroughTheReaderWithExactBitCounts) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 3000; ++trial) {
    int16_t coef[64] = {};
    coef[0] = 77;
    const int density = trial % 4 == 0 ? 63 : 1 + static_cast<int>(rng() % 12);
    const uint32_t largest = 1u << (1 + rng() % 15);  // magnitudes below 2^15
    for (int i = 0; i < density; ++i) {
      const int k = 1 + static_cast<int>(rng() % 63);
      int32_t v = static_cast<int32_t>(rng() % largest);
      if (rng() & 1) v = -v;
      coef[VexaCoefScan[k]] = static_cast<int16_t>(v);
    }
    Written w = WriteWithSentinel([&](VexaBitWriter& bw) { VexaWriteDctCoeffs(coef, bw); });
    ASSERT_EQ(VexaCoefBits(coef), w.bits) << trial;
    ASSERT_EQ(VexaCoefBitsByPasses(coef), w.bits) << trial;
    VexaBitReader r;
    VexaBitReaderInit(r, w.bytes.data(), static_cast<uint32_t>(w.bytes.size()), 0);
    int16_t back[64];
    back[0] = 77;
    VexaReadDctCoeffs(r, back);
    ASSERT_EQ(BitsRead(r), w.bits) << trial;
    ASSERT_EQ(VexaBitRead(r, 8), 0xA5u) << trial;
    for (int p = 0; p < 64; ++p) ASSERT_EQ(back[p], coef[p]) << trial << " at " << p;
  }
}

TEST(CoefWriter, ClosedFormCountEqualsThePassWalkOverShapesOfBlocks) {
  // Scan ranges, densities and largest magnitudes: sparse low-frequency
  // blocks as quantisers leave them, one lone value per group, full blocks,
  // the top of the magnitude range, and values only past scan index 44.
  struct Shape {
    int first, last, count;
    uint32_t largest;
  };
  const Shape shapes[] = {{1, 3, 1, 2},       {1, 10, 3, 8},     {1, 63, 63, 2},
                          {1, 63, 63, 32768}, {4, 7, 4, 1},      {44, 63, 5, 100},
                          {60, 63, 1, 32768}, {1, 63, 2, 32768}, {20, 30, 11, 16}};
  std::mt19937 rng(5);
  for (const Shape& sh : shapes) {
    for (int trial = 0; trial < 400; ++trial) {
      int16_t coef[64] = {};
      coef[0] = static_cast<int16_t>(rng() % 2048);
      for (int i = 0; i < sh.count; ++i) {
        const int k =
            sh.first + static_cast<int>(rng() % static_cast<uint32_t>(sh.last - sh.first + 1));
        int32_t v = static_cast<int32_t>(rng() % sh.largest);
        if (trial % 7 == 0) v = static_cast<int32_t>(sh.largest - 1);
        if (rng() & 1) v = -v;
        coef[VexaCoefScan[k]] = static_cast<int16_t>(v);
      }
      ASSERT_EQ(VexaCoefBits(coef), VexaCoefBitsByPasses(coef))
          << "scan " << sh.first << "-" << sh.last << " count " << sh.count << " trial " << trial;
    }
  }
}

TEST(ResidueWriter, RoundTripsAndStopsWhereTheReaderStops) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 2000; ++trial) {
    int8_t residue[64] = {};
    const int count = trial % 10 == 0 ? 0 : 1 + static_cast<int>(rng() % 24);
    for (int i = 0; i < count; ++i) {
      const int p = static_cast<int>(rng() % 64);
      residue[p] = trial % 7 == 0 ? int8_t(-128) : static_cast<int8_t>(rng());
    }
    const uint32_t changes = VexaResidueChangeCount(residue);
    // A change count short of what the residue needs (trial % 3 == 1) ends
    // both sides early in step.
    uint32_t n = changes ? changes - 1 : 0;
    if (trial % 3 == 1 && n > 0) n = static_cast<uint32_t>(rng() % n);
    if (n > 127) n = 127;
    uint32_t made = 0;
    Written w =
        WriteWithSentinel([&](VexaBitWriter& bw) { made = VexaWriteResidue(residue, bw, n); });
    VexaBitReader r;
    VexaBitReaderInit(r, w.bytes.data(), static_cast<uint32_t>(w.bytes.size()), 0);
    int16_t back[64];
    VexaResidueBlock(back, r, n);
    ASSERT_EQ(BitsRead(r), w.bits) << trial;
    ASSERT_EQ(VexaBitRead(r, 8), 0xA5u) << trial;
    if (changes > 0 && n + 1 == changes) {
      EXPECT_EQ(made, changes);
      for (int p = 0; p < 64; ++p) ASSERT_EQ(back[p], residue[p]) << trial << " at " << p;
    }
    if (changes == 0) {
      EXPECT_EQ(w.bits, 3u + 4) << "c = 0 and the four starting entries answered 0";
    }
  }
}

}  // namespace
