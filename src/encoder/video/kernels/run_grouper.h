// The run blocks' trial kernels. VexaGroupRuns over one block at the whole
// ladder of tolerances: the spread of every run start and length is found
// once, the sorted values of a run start are kept and grown as its run grows,
// so each median costs an insertion or two; the choice of the run scan; and
// the cost of the grouped values. The members, VexaChooseRunScan and
// VexaRunCost are the plain version; an SSE2 version of the spreads, the run
// search, the scan costs and the run cost stands beside it in the function
// table.
#pragma once
#include <cstdint>

struct VexaRunGrouper {
  uint8_t values[80];      // the 64 scanned values, then the last one repeated
  uint8_t spread[64][16];  // spread[p][i]: max - min of values[p .. p + i]
  uint8_t sorted[64][16];  // values[p .. p + sortedCount[p] - 1], ascending
  uint8_t sortedCount[64];
  void Init(const uint8_t scanned[64]);
  // The same grouping and next tolerance as VexaGroupRuns (scanned, t).
  uint32_t Group(uint32_t t, uint8_t out[64]);
  // The median of values[p .. p + len - 1] (len 1 to 16).
  uint32_t Median(uint32_t p, uint32_t len);
};

inline uint32_t VexaRunGrouper::Median(uint32_t p, uint32_t len) {
  uint8_t* s = sorted[p];
  uint8_t scratch[16];
  uint32_t have = sortedCount[p];
  if (have > len) {  // a shorter run than one met before: sorted afresh
    s = scratch;
    have = 0;
  } else {
    sortedCount[p] = static_cast<uint8_t>(len);
  }
  for (; have < len; ++have) {  // insertion of the run's new values
    const uint8_t v = values[p + have];
    uint32_t j = have;
    for (; j > 0 && s[j - 1] > v; --j) s[j] = s[j - 1];
    s[j] = v;
  }
  return len & 1 ? s[len / 2] : (uint32_t{s[len / 2 - 1]} + s[len / 2]) >> 1;
}

// The scan of a run block: the first of the 16 run scans with the least cost,
// 1 + the squared steps + the number of steps between neighbours along the
// scan of the 8x8 block H.
uint32_t VexaChooseRunScan(const uint8_t H[64]);
// The cost of grouped run values in scan order (1/256 bit), as the run
// block's formation codes them.
uint32_t VexaRunCost(const uint8_t values[64], uint32_t r2, uint32_t r7);

struct VexaRunGrouperFunctions {
  void (*init)(VexaRunGrouper* g, const uint8_t* scanned);
  uint32_t (*group)(VexaRunGrouper* g, uint32_t t, uint8_t* out);
  uint32_t (*chooseScan)(const uint8_t* H);
  // VexaRunCost: the cost of 64 grouped values in scan order.
  uint32_t (*cost)(const uint8_t* values, uint32_t r2, uint32_t r7);
};
extern const VexaRunGrouperFunctions VexaRunGrouperPlain;
// The SSE2 versions, when this build has them (null otherwise).
extern const VexaRunGrouperFunctions* const VexaRunGrouperSse2;
const VexaRunGrouperFunctions& VexaRunGrouperSelect(uint32_t enabledFeatures);
