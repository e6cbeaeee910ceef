#include "encoder/video/kernels/byte_sort.h"

void VexaSortBytes(uint8_t* values, uint32_t n) {
  // Runs of up to 16 (the run grouper's medians) sort by insertion: clearing
  // the counts would cost more than the whole sort.
  if (n <= 16) {
    for (uint32_t i = 1; i < n; ++i) {
      const uint8_t v = values[i];
      uint32_t j = i;
      for (; j > 0 && values[j - 1] > v; --j) values[j] = values[j - 1];
      values[j] = v;
    }
    return;
  }
  uint32_t count[256] = {};
  uint32_t lo = 255, hi = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = values[i];
    ++count[v];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  uint8_t* out = values;
  for (uint32_t v = lo; v <= hi && v < 256; ++v)
    for (uint32_t c = count[v]; c > 0; --c) *out++ = static_cast<uint8_t>(v);
}
