// Sorting the samples of a block and the middle value of sorted samples: the
// fill colour, the pattern split and the run medians work on sorted bytes.
#pragma once
#include <cstdint>

// Sorts n bytes ascending (counting sort for blocks of 64 or 256 values,
// insertion for short runs).
void VexaSortBytes(uint8_t* values, uint32_t n);

// The middle value of n sorted values, or the mean rounded down of the two.
inline uint32_t VexaMedianOfSorted(const uint8_t* sorted, uint32_t n) {
  return n & 1 ? sorted[n / 2] : (uint32_t{sorted[n / 2 - 1]} + sorted[n / 2]) >> 1;
}
