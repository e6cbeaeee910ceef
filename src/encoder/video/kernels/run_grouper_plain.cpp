/*
 * Scores a scanned 8x8 block of 64 bytes as runs of near-equal values. Init copies the values,
 * pads 16 copies of the last one, and records the spread (greatest minus least) of every start and
 * length. Group uses that table to walk the block from its start, taking at each position the
 * longest run of up to 16 values within the tolerance, and filling it with Median. Of the other
 * kernels, VexaChooseRunScan picks the scan with the smoothest steps and VexaRunCost prices a
 * block as runs.
 */
#include <cstring>

#include "common/features.h"
#include "decoder/video/tables.h"
#include "encoder/video/kernels/run_grouper.h"

void VexaRunGrouper::Init(const uint8_t scanned[64]) {
  std::memcpy(values, scanned, 64);
  // The padding lets spread[p][i] read values[p + i] for p up to 63 and i up to 15 with no bounds
  // test.
  std::memset(values + 64, scanned[63], 16);
  for (uint32_t p = 0; p < 64; ++p) {
    uint32_t lo = values[p], hi = values[p];
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t v = values[p + i];
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
      // spread[p][i] covers values p .. p + i, a run of i + 1 values; for 10, 12, 9 it is 0, 2, 3.
      spread[p][i] = static_cast<uint8_t>(hi - lo);
    }
  }
  std::memset(sortedCount, 0, sizeof sortedCount);
}

uint32_t VexaRunGrouper::Group(uint32_t t, uint8_t out[64]) {
  uint32_t next = 256;
  for (uint32_t p = 0; p < 64;) {
    const uint32_t cap = 64 - p < 16 ? 64 - p : 16;
    uint32_t len = 1;
    while (len < cap && spread[p][len] <= t) ++len;
    // Only a run stopped by the tolerance, not by the cap, offers a candidate: with t = 2 and 10,
    // 12, 9 the run has length 2 and next becomes at most 3, the least tolerance that would
    // lengthen some run; 256 means none would.
    if (len < cap && spread[p][len] < next) next = spread[p][len];
    std::memset(out + p, static_cast<int>(Median(p, len)), len);
    p += len;
  }
  return next;
}

uint32_t VexaChooseRunScan(const uint8_t H[64]) {
  uint32_t best = 0, bestCost = 0xFFFFFFFFu;
  for (uint32_t s = 0; s < 16; ++s) {
    const uint8_t* scan = VexaRunScans[s];
    uint32_t cost = 1;
    for (uint32_t k = 1; k < 64; ++k) {
      const int d = static_cast<int>(H[scan[k]]) - H[scan[k - 1]];
      // A step costs d squared plus one when d is not zero, so a step of 3 costs 10; ties keep the
      // lower scan number.
      cost += static_cast<uint32_t>(d * d) + (d != 0);
    }
    if (cost < bestCost) {
      bestCost = cost;
      best = s;
    }
  }
  return best;
}

uint32_t VexaRunCost(const uint8_t v[64], uint32_t r2, uint32_t r7) {
  uint32_t cost = 0, p = 0;
  while (p + 1 < 64) {
    uint32_t len = 1;
    if (v[p] == v[p + 1]) {
      while (len < 16 && p + len < 64 && v[p + len] == v[p]) ++len;
      cost += r2;
    } else {
      // A stretch of unequal neighbours: after position j it stops where the
      // next two are equal; reaching 62 it takes 63 too when it has room.
      for (uint32_t j = p;; ++j) {
        len = j - p + 1;
        if (len == 16 || j == 63) break;
        if (j < 62 && v[j + 1] == v[j + 2]) break;
      }
      cost += r2 * len;
    }
    cost += r7 + 256;
    p += len;
  }
  // A single value left at position 63 is charged one more r2.
  if (p == 63) cost += r2;
  return cost;
}

namespace {

void InitPlain(VexaRunGrouper* g, const uint8_t* scanned) {
  g->Init(scanned);
}

uint32_t GroupPlain(VexaRunGrouper* g, uint32_t t, uint8_t* out) {
  return g->Group(t, out);
}

}  // namespace

const VexaRunGrouperFunctions VexaRunGrouperPlain = {InitPlain, GroupPlain, VexaChooseRunScan,
                                                     VexaRunCost};

const VexaRunGrouperFunctions& VexaRunGrouperSelect(uint32_t enabledFeatures) {
  // The SSE2 table is used only when the feature bit is set and that table exists.
  if ((enabledFeatures & kVexaFeatureSSE2) && VexaRunGrouperSse2) return *VexaRunGrouperSse2;
  return VexaRunGrouperPlain;
}
