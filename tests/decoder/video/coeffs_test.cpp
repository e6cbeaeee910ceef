// Coefficient and residue readers against the test-side writers and hand-made bits.
#include "decoder/video/coeffs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decoder/video/tables.h"
#include "plane_assembler.h"

namespace {

using vexatest::BitWriter;

struct Stream {
  std::vector<uint8_t> bytes;
  VexaBitReader r;
  explicit Stream(const BitWriter& w) : bytes(w.Bytes()) {
    VexaBitReaderInit(r, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  }
  uint32_t Consumed() const { return r.next * 8 - r.left; }
};

TEST(VideoCoeffs, RandomBlocksRoundTripAndUseExactlyTheirBits) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 2000; ++trial) {
    int16_t coef[64] = {};
    const int density = trial % 5;  // from very sparse to dense
    const int range = 1 << (trial % 15);
    for (int p = 1; p < 64; ++p)
      if (static_cast<int>(rng() % 8) < density)
        coef[p] = static_cast<int16_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
    BitWriter w;
    vexatest::WriteDctCoeffs(w, coef);
    const uint32_t bits = static_cast<uint32_t>(w.BitCount());
    Stream s(w);
    int16_t out[64];
    out[0] = 1234;
    VexaReadDctCoeffs(s.r, out);
    EXPECT_EQ(out[0], 1234);
    for (int p = 1; p < 64; ++p) ASSERT_EQ(out[p], coef[p]) << trial << " at " << p;
    EXPECT_EQ(s.Consumed(), bits) << trial;
  }
}

TEST(VideoCoeffs, HandMadeCoefficientBits) {
  // N = 0: 4 bits and every coefficient 0.
  {
    BitWriter w;
    w.Put(0, 4);
    Stream s(w);
    int16_t out[64];
    for (auto& v : out) v = 99;
    EXPECT_EQ(VexaReadDctCoeffs(s.r, out), 0u);
    EXPECT_EQ(s.Consumed(), 4u);
    for (int p = 1; p < 64; ++p) EXPECT_EQ(out[p], 0);
  }
  // +1 at scan index 1 takes 4 + 7 bits.
  {
    int16_t coef[64] = {};
    coef[VexaCoefScan[1]] = 1;
    BitWriter w;
    vexatest::WriteDctCoeffs(w, coef);
    EXPECT_EQ(w.BitCount(), 11u);
  }
  // N = 1, by hand: (4,0) answered 1 reads group 4..7 (index 4 now, 5-7 not
  // yet), is asked again at once as (8,1) and answered 0; (24,0) and (44,0)
  // 0; (1,3) 1 with sign 1; (2,3) and (3,3) 0. Indexes 5-7 went to the
  // front and wait for a next pass, which N = 1 does not have.
  {
    BitWriter w;
    w.Put(1, 4);
    for (int b : {1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0}) w.PutBit(b);
    w.Put(0x55, 8);
    Stream s(w);
    int16_t out[64] = {};
    VexaReadDctCoeffs(s.r, out);
    EXPECT_EQ(out[VexaCoefScan[4]], 1);
    EXPECT_EQ(out[VexaCoefScan[1]], -1);
    EXPECT_EQ(s.Consumed(), 17u);
    EXPECT_EQ(VexaBitRead(s.r, 8), 0x55u);
  }
}

TEST(VideoResidue, RandomResiduesRoundTrip) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 2000; ++trial) {
    int8_t residue[64] = {};
    const int count = 1 + trial % 12;
    const int range = 1 + trial % 127;
    for (int i = 0; i < count; ++i)
      residue[rng() % 64] = static_cast<int8_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
    BitWriter w;
    if (!vexatest::WriteResidueWithCount(w, residue)) continue;
    const uint32_t bits = static_cast<uint32_t>(w.BitCount());
    w.Put(0x3C, 6);
    Stream s(w);
    const uint32_t n = VexaBitRead(s.r, 7);
    int8_t out[64] = {};
    VexaReadResidue(s.r, out, n);
    for (int k = 0; k < 64; ++k)
      ASSERT_EQ(out[k], residue[VexaCoefScan[k]]) << trial << " at " << k;
    EXPECT_EQ(s.Consumed(), bits) << trial;
    EXPECT_EQ(VexaBitRead(s.r, 6), 0x3Cu);
  }
}

TEST(VideoResidue, StopsAfterNPlusOneChanges) {
  // c = 0, n = 0: the first change ends the residue, in the middle of group 0..3.
  BitWriter w;
  w.Put(0, 3);
  for (int b : {0, 0, 0, 1, 0, 0})
    w.PutBit(b);  // (4,0) (24,0) (44,0) no; (0,2) yes; index 0 now, +1
  w.Put(0x2D, 6);
  {
    Stream s(w);
    int8_t out[64] = {};
    VexaReadResidue(s.r, out, 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(s.Consumed(), 9u);
    EXPECT_EQ(VexaBitRead(s.r, 6), 0x2Du);
  }
  // Two Residue blocks with the same bits decode alike: each starts from its own list.
  BitWriter twice;
  twice.Append(w);
  twice.Append(w);
  Stream s(twice);
  for (int i = 0; i < 2; ++i) {
    int8_t out[64] = {};
    VexaReadResidue(s.r, out, 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(VexaBitRead(s.r, 6), 0x2Du);
  }
  // An all-zero residue: its 3 bits and a 0 for each starting entry.
  BitWriter zero;
  int8_t none[64] = {};
  ASSERT_TRUE(vexatest::WriteResidueWithCount(zero, none));
  EXPECT_EQ(zero.BitCount(), 7u + 3u + 4u);
}

TEST(VideoResidue, AddResidueWrapsModulo256) {
  int8_t residue[64] = {};
  residue[0] = 100;
  residue[9] = -7;
  residue[63] = 1;
  BitWriter w;
  ASSERT_TRUE(vexatest::WriteResidueWithCount(w, residue));
  Stream s(w);
  uint8_t src[64], dst[64];
  for (int i = 0; i < 64; ++i) src[i] = static_cast<uint8_t>(200 + i);
  const uint32_t n = VexaBitRead(s.r, 7);
  VexaAddResidue(dst, src, s.r, n, 8);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(dst[i], static_cast<uint8_t>(src[i] + residue[i])) << i;
}

}  // namespace
