// VexaGroupRuns over one block at the whole ladder of tolerances: the spread
// of every run start and length is found once, the sorted values of a run
// start are kept and grown as its run grows, so each median costs an
// insertion or two. The members are the plain version; an SSE2 version of
// the spreads and of the run search stands beside it in the function table.
#pragma once
#include <cstdint>

struct VexaRunGrouper {
  uint8_t values[80];       // the 64 scanned values, then the last one repeated
  uint8_t spread[64][16];   // spread[p][i]: max - min of values[p .. p + i]
  uint8_t sorted[64][16];   // values[p .. p + sortedCount[p] - 1], ascending
  uint8_t sortedCount[64];
  void Init(const uint8_t scanned[64]);
  // The same grouping and next tolerance as VexaGroupRuns (scanned, t).
  uint32_t Group(uint32_t t, uint8_t out[64]);
  // The median of values[p .. p + len - 1] (len 1 to 16).
  uint32_t Median(uint32_t p, uint32_t len);
};

struct VexaRunGrouperFunctions {
  void (*init)(VexaRunGrouper* g, const uint8_t* scanned);
  uint32_t (*group)(VexaRunGrouper* g, uint32_t t, uint8_t* out);
};
extern const VexaRunGrouperFunctions VexaRunGrouperPlain;
// The SSE2 versions, when this build has them (null otherwise).
extern const VexaRunGrouperFunctions* const VexaRunGrouperSse2;
const VexaRunGrouperFunctions& VexaRunGrouperSelect(uint32_t enabledFeatures);
