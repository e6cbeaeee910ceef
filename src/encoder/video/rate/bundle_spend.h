// What the plane encoder spent per bundle (values and bits, count fields
// included), in bundle order; the rate models learn from it. The same layout
// as VexaPlaneBundleTotals, for code that cannot see the decoder's types.
#pragma once
#include <cstdint>

struct VexaBundleSpend {
  uint32_t values[9];
  uint32_t bits[9];
};
