/*
 * Reference scan: one pass over the first runs words checks order, key marks and fps-apart
 * differences, then a second pass finishes order and keys up to count.
 */
#include "decoder/container/index_scan.h"

void VexaIndexSumsPlain(const uint32_t* index, size_t count, size_t runs, size_t fps,
                        VexaIndexSums* sums) {
  const uint32_t* next = index + 1;
  // next reaches word count, so count + 1 words must exist.
  const uint32_t* ahead = index + (runs ? fps : 0);
  uint32_t bad = 0, keys = 1, peak = 0;
  size_t i = 0;
  for (; i < runs; ++i) {
    const uint32_t w = index[i];
    bad |= w >= next[i];
    keys &= w;
    const uint32_t d = ahead[i] - w;
    peak = d > peak ? d : peak;
  }
  for (; i < count; ++i) {
    bad |= index[i] >= next[i];
    keys &= index[i];
  }
  sums->bad = bad;
  sums->keys = keys;
  sums->peak = peak;
}
