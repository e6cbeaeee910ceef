// The frame index scan's inner loop: the order check, the key marks and the
// largest raw difference of words fps apart. A plain version (the reference)
// and an SSE2 version, chosen from the enabled feature word.
#pragma once
#include <cstddef>
#include <cstdint>

struct VexaIndexSums {
  uint32_t bad;   // 1 when some word i < count is not below word i + 1
  uint32_t keys;  // 1 when every word i < count has its key mark
  uint32_t peak;  // largest index[j + fps] - index[j] for j < runs
};

// count words are checked against the word after each; runs (at most
// count - fps, or 0) differences are taken.
void VexaIndexSumsPlain(const uint32_t* index, size_t count, size_t runs, size_t fps,
                        VexaIndexSums* sums);
// False when the processor build has no SSE2 version (sums untouched).
bool VexaIndexSumsSse2(const uint32_t* index, size_t count, size_t runs, size_t fps,
                       VexaIndexSums* sums);
