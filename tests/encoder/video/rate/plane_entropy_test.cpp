// The order-0 entropy estimate of a byte histogram on worked histograms.
#include "encoder/video/rate/plane_entropy.h"

#include <gtest/gtest.h>

namespace {

// Index 256 holds the total count. The result is the order-0 code length in whole bytes, rounded
// down. Two values of 128 each cost 1 bit apiece, which gives 256 bits, or 32 bytes.
TEST(EntropyBytes, OrderZeroEstimate) {
  uint32_t counts[257] = {};
  for (int i = 0; i < 256; ++i) counts[i] = 1;
  counts[256] = 256;
  EXPECT_EQ(VexaEntropyBytes(counts), 256u) << "8 bits per value";
  uint32_t two[257] = {};
  two[10] = 128;
  two[200] = 128;
  two[256] = 256;
  EXPECT_EQ(VexaEntropyBytes(two), 32u);
  // One value holding the whole count costs log2(1000 / 1000) = 0 bits.
  uint32_t one[257] = {};
  one[7] = 1000;
  one[256] = 1000;
  EXPECT_EQ(VexaEntropyBytes(one), 0u);
  uint32_t rare[257] = {};
  rare[1] = 1;
  rare[256] = 0xFFFFFFFFu;
  EXPECT_EQ(VexaEntropyBytes(rare), 4u) << "at most 32 bits per value";
  uint32_t skew[257] = {};
  skew[0] = 1;
  skew[1] = 3;
  skew[256] = 4;  // 2 + 3 log2(4/3) = 3.245 bits
  EXPECT_EQ(VexaEntropyBytes(skew), 0u);
}

}  // namespace
