// The half-resolution trials of a 16x16 area: fill, pattern, the run blocks
// over the ladder of grouping tolerances, intra DCT and raw, each judged by
// its doubled reconstruction against the full-size area.
#include <cstring>
#include <utility>

#include "decoder/video/quant.h"
#include "decoder/video/tables.h"
#include "encoder/video/block_helpers.h"
#include "encoder/video/block_trials.h"
#include "encoder/video/candidate_lists.h"
#include "encoder/video/coef_writer.h"
#include "encoder/video/trial_helpers.h"

namespace {

// The neighbour pairs that the 16 scans step between (221 of them), and
// each scan's 63 steps as pair numbers: the steps' costs are found once per
// area and shared by the scans that take them.
struct ScanSteps {
  uint8_t a[256], b[256];
  uint32_t pairs;
  uint8_t step[16][63];
  ScanSteps() : a{}, b{}, pairs(0), step{} {
    uint8_t index[64][64];
    std::memset(index, 0xFF, sizeof index);
    for (uint32_t s = 0; s < 16; ++s)
      for (uint32_t k = 1; k < 64; ++k) {
        uint32_t p = VexaRunScans[s][k - 1], q = VexaRunScans[s][k];
        if (p > q) std::swap(p, q);
        if (index[p][q] == 0xFF && pairs < 255) {
          a[pairs] = static_cast<uint8_t>(p);
          b[pairs] = static_cast<uint8_t>(q);
          index[p][q] = static_cast<uint8_t>(pairs++);
        }
        step[s][k - 1] = index[p][q];
      }
  }
};

}  // namespace

uint32_t VexaChooseRunScanPlain(const uint8_t H[64]) {
  uint32_t best = 0, bestCost = 0xFFFFFFFFu;
  for (uint32_t s = 0; s < 16; ++s) {
    const uint8_t* scan = VexaRunScans[s];
    uint32_t cost = 1;
    for (uint32_t k = 1; k < 64; ++k) {
      const int d = static_cast<int>(H[scan[k]]) - H[scan[k - 1]];
      cost += static_cast<uint32_t>(d * d) + (d != 0);
    }
    if (cost < bestCost) {
      bestCost = cost;
      best = s;
    }
  }
  return best;
}

// Scalar lookups: the compiler's vector form of them (gathers made of
// extracts) takes three times the instructions.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
uint32_t
VexaChooseRunScan(const uint8_t H[64]) {
  static const ScanSteps steps;
  uint32_t pairCost[256];
  for (uint32_t i = 0; i < steps.pairs; ++i) {
    const int d = static_cast<int>(H[steps.b[i]]) - H[steps.a[i]];
    pairCost[i] = static_cast<uint32_t>(d * d) + (d != 0);
  }
  uint32_t best = 0, bestCost = 0xFFFFFFFFu;
  for (uint32_t s = 0; s < 16; ++s) {
    uint32_t cost = 1;
    for (uint32_t k = 0; k < 63; ++k) cost += pairCost[steps.step[s][k]];
    if (cost < bestCost) {
      bestCost = cost;
      best = s;
    }
  }
  return best;
}

namespace {}  // namespace

void VexaRunGrouper::Init(const uint8_t scanned[64]) {
  std::memcpy(values, scanned, 64);
  for (uint32_t p = 0; p < 64; ++p) {
    uint32_t lo = values[p], hi = values[p];
    spread[p][0] = spread[p][1] = 0;
    for (uint32_t len = 2; len <= 16; ++len) {
      if (p + len <= 64) {
        const uint32_t v = values[p + len - 1];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
      }
      spread[p][len] = static_cast<uint8_t>(hi - lo);
    }
  }
  std::memset(median, 0xFF, sizeof median);
}

uint32_t VexaRunGrouper::Group(uint32_t t, uint8_t out[64]) {
  uint32_t next = 256;
  for (uint32_t p = 0; p < 64;) {
    uint32_t len = 1;
    while (len < 16 && p + len < 64 && spread[p][len + 1] <= t) ++len;
    if (len < 16 && p + len < 64 && spread[p][len + 1] < next) next = spread[p][len + 1];
    uint16_t& m = median[p][len];
    if (m == 0xFFFF) {
      uint8_t sorted[16];
      std::memcpy(sorted, values + p, len);
      VexaSortBytes(sorted, len);
      m = static_cast<uint16_t>(VexaMedianOfSorted(sorted, len));
    }
    std::memset(out + p, m, len);
    p += len;
  }
  return next;
}

namespace {

// The area's doubling weights and squares: every half-resolution candidate's
// distortion, its block doubled against the area, in the 8x8 block's terms.
struct Doubling {
  int16_t weights[64];
  uint32_t squares;
};

uint32_t TryRunBlock(const uint8_t H[64], const Doubling& dbl, uint32_t r2, uint32_t r7,
                     const VexaTrialKernels& k, VexaBlockCandidate* list, uint32_t n,
                     uint32_t capacity) {
  const uint32_t s = VexaChooseRunScan(H);
  const uint8_t* scan = VexaRunScans[s];
  uint8_t scanned[64];
  for (uint32_t i = 0; i < 64; ++i) scanned[i] = H[scan[i]];
  VexaRunGrouper grouper;
  grouper.Init(scanned);
  for (uint32_t t = 0; t < 256 && n < capacity;) {
    uint8_t grouped[64], raster[64];
    const uint32_t next = grouper.Group(t, grouped);
    for (uint32_t i = 0; i < 64; ++i) raster[scan[i]] = grouped[i];
    list[n++] = VexaMakeCandidate(VexaRunCost(grouped, r2, r7) + 1024,
                                  k.distance->doubledSse(raster, dbl.weights, dbl.squares),
                                  256 * s + t, kVexaBlockRun);
    t = next;
  }
  return n;
}

}  // namespace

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
  if (p == 63) cost += r2;
  return cost;
}

uint32_t VexaTryScaledBlock(const uint8_t A[256], const uint8_t C[256], const uint8_t H[64],
                            bool key, const uint32_t est[8], const VexaTrialKernels& k,
                            VexaBlockCandidate list[kVexaAreaTrialCapacity]) {
  const uint32_t r2 = est[2], r3 = est[3], r5 = est[5], r7 = est[7];
  // 1. The reference already shows the halved area exactly.
  if (!key) {
    uint8_t doubled[256];
    VexaDoubleBlock(H, doubled, 16);
    if (k.distance->sse(doubled, C, 256) == 0) return 0;
  }
  Doubling dbl;
  dbl.squares = VexaDoublingWeights(A, dbl.weights);
  uint32_t n = 0;
  // 2. Fill.
  uint8_t sorted[256];
  std::memcpy(sorted, A, 256);
  VexaSortBytes(sorted, 256);
  const uint32_t colour = (uint32_t{sorted[127]} + sorted[128]) >> 1;
  const uint32_t fillD = VexaSseConstant(A, 256, colour, k);
  list[n++] = VexaMakeCandidate(r2, fillD, colour, kVexaBlockFill);
  if (fillD == 0) return n;
  // 3. Pattern on the halved area.
  uint8_t hs[64];
  std::memcpy(hs, H, 64);
  VexaSortBytes(hs, 64);
  uint32_t lower, upper;
  if (VexaTryBlockPattern(hs, &lower, &upper)) {
    uint8_t mapped[64];
    VexaMapPattern(H, 64, lower, upper, mapped);
    list[n++] =
        VexaMakeCandidate(r3 + 2 * r2, k.distance->doubledSse(mapped, dbl.weights, dbl.squares),
                          lower + 256 * upper, kVexaBlockPattern);
  }
  // 4. Run blocks (room kept for the sixteen intra quantisers and raw).
  n = TryRunBlock(H, dbl, r2, r7, k, list, n, kVexaAreaTrialCapacity - 17);
  // 5. Intra DCT of the halved area (the 8x8 reconstruction is what the
  // decoder doubles).
  int32_t transform[64];
  int16_t coef[64];
  uint8_t recon[64];
  k.fdct->fdct(H, transform);
  for (uint32_t q = 0; q < 16; ++q) {
    k.fdct->quant(VexaQuantTables[kVexaQuantIntra][q], coef, transform);
    if (VexaAcZero(coef)) break;
    k.idct->put(coef, VexaDequantTables[kVexaQuantIntra][q], recon, 8);
    list[n++] = VexaMakeCandidate(r5 + 256 * (VexaCoefBits(coef) + 4),
                                  k.distance->doubledSse(recon, dbl.weights, dbl.squares), q,
                                  kVexaBlockIntraDct);
  }
  // 6. Raw.
  list[n++] = VexaMakeCandidate(64 * r2, k.distance->doubledSse(H, dbl.weights, dbl.squares), 0,
                                kVexaBlockRaw);
  return VexaCandidateStaircase(list, n);
}
