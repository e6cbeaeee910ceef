// The half-resolution trials of a 16x16 area: fill, pattern, the run blocks
// over the ladder of grouping tolerances, intra DCT and raw, each judged by
// its doubled reconstruction against the full-size area.
#include <cstring>

#include "decoder/video/quant.h"
#include "decoder/video/tables.h"
#include "encoder/video/kernels/block_helpers.h"
#include "encoder/video/kernels/byte_sort.h"
#include "encoder/video/rate/candidate_lists.h"
#include "encoder/video/search/block_trials.h"
#include "encoder/video/search/trial_helpers.h"
#include "encoder/video/writing/coef_writer.h"

namespace {

uint32_t TryRunBlock(const uint8_t A[256], const uint8_t H[64], uint32_t r2, uint32_t r7,
                     const VexaTrialKernels& k, VexaBlockCandidate* list, uint32_t n,
                     uint32_t capacity) {
  const uint32_t s = k.runGrouper->chooseScan(H);
  const uint8_t* scan = VexaRunScans[s];
  uint8_t scanned[64];
  for (uint32_t i = 0; i < 64; ++i) scanned[i] = H[scan[i]];
  VexaRunGrouper grouper;
  k.runGrouper->init(&grouper, scanned);
  VexaDoubledArea area;
  k.doubled->prepare(&area, A, scan);
  for (uint32_t t = 0; t < 256 && n < capacity;) {
    uint8_t grouped[64];
    const uint32_t next = k.runGrouper->group(&grouper, t, grouped);
    list[n++] = VexaMakeCandidate(k.runGrouper->cost(grouped, r2, r7) + 1024,
                                  k.doubled->distance(&area, grouped), 256 * s + t, kVexaBlockRun);
    t = next;
  }
  return n;
}

}  // namespace

uint32_t VexaTryScaledBlock(const uint8_t A[256], const uint8_t C[256], const uint8_t H[64],
                            bool key, const uint32_t est[8], const VexaTrialKernels& k,
                            VexaBlockCandidate list[kVexaAreaTrialCapacity]) {
  const uint32_t r2 = est[2], r3 = est[3], r5 = est[5], r7 = est[7];
  uint8_t doubled[256];
  VexaDoubleBlock(H, doubled, 16);
  // No choice at all when the reference already shows the halved area exactly.
  if (!key && k.distance->sse(doubled, C, 256) == 0) return 0;
  uint32_t n = 0;
  // Fill: one colour for the whole area, the mean of its two middle values.
  const uint32_t colour = k.fillColour->colour(A, 256);
  const uint32_t fillD = VexaSseConstant(A, 256, colour, k);
  list[n++] = VexaMakeCandidate(r2, fillD, colour, kVexaBlockFill);
  if (fillD == 0) return n;
  // Pattern: two colours on the halved area, each sample the nearer one.
  uint8_t hs[64];
  std::memcpy(hs, H, 64);
  VexaSortBytes(hs, 64);
  uint32_t lower, upper;
  if (k.pattern->split(hs, &lower, &upper)) {
    uint8_t mapped[64], big[256];
    k.pattern->map(H, lower, upper, mapped);
    VexaDoubleBlock(mapped, big, 16);
    list[n++] = VexaMakeCandidate(r3 + 2 * r2, k.distance->sse(big, A, 256), lower + 256 * upper,
                                  kVexaBlockPattern);
  }
  // Run blocks (room kept for the sixteen intra quantisers and raw).
  n = TryRunBlock(A, H, r2, r7, k, list, n, kVexaAreaTrialCapacity - 17);
  // Intra DCT of the halved area at every quantiser that still leaves an AC
  // coefficient.
  int32_t transform[64];
  int16_t coef[64];
  uint8_t big[256];
  k.fdct->fdct(H, transform);
  for (uint32_t q = 0; q < 16; ++q) {
    if (!k.fdct->quant(VexaQuantTables[kVexaQuantIntra][q], coef, transform)) break;
    k.idct->putDoubled(coef, VexaDequantTables[kVexaQuantIntra][q], big, 16);
    list[n++] = VexaMakeCandidate(r5 + 256 * (k.coefBits->bits(coef) + 4),
                                  k.distance->sse(big, A, 256), q, kVexaBlockIntraDct);
  }
  // Raw: the halved area's samples coded as they are.
  list[n++] = VexaMakeCandidate(64 * r2, k.distance->sse(doubled, A, 256), 0, kVexaBlockRaw);
  return VexaCandidateStaircase(list, n);
}
