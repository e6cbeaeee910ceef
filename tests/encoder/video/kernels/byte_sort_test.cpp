// The byte sort of the trials against std::sort.
#include "encoder/video/kernels/byte_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(ByteSort, SortBytes) {
  uint8_t v[64];
  for (int i = 0; i < 64; ++i) v[i] = static_cast<uint8_t>((i * 37) ^ 0x5A);
  VexaSortBytes(v, 64);
  for (int i = 1; i < 64; ++i) EXPECT_LE(v[i - 1], v[i]);
  // Both ways of sorting (short runs, blocks) against std::sort, with repeats
  // and the ends of the byte range.
  std::mt19937 rng(3);
  for (uint32_t n : {1u, 2u, 3u, 15u, 16u, 17u, 64u, 256u})
    for (int round = 0; round < 50; ++round) {
      std::vector<uint8_t> a(n);
      for (auto& x : a)
        x = static_cast<uint8_t>(round % 3 == 0   ? rng() % 3
                                 : round % 3 == 1 ? rng()
                                                  : 255 * (rng() & 1));
      std::vector<uint8_t> b = a;
      VexaSortBytes(a.data(), n);
      std::sort(b.begin(), b.end());
      ASSERT_EQ(a, b) << n << " " << round;
    }
}

}  // namespace
