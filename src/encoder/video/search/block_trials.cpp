#include "encoder/video/search/block_trials.h"

#include <cstdlib>
#include <cstring>

#include "common/features.h"
#include "decoder/video/quant.h"
#include "decoder/video/tables.h"
#include "encoder/video/search/candidate_lists.h"
#include "encoder/video/search/trial_helpers.h"
#include "encoder/video/writing/coef_writer.h"

VexaTrialKernels VexaTrialKernelsSelect(uint32_t enabledFeatures) {
  return {&VexaFdctSelect(enabledFeatures),
          &VexaIdctSelect(enabledFeatures),
          &VexaBlockDistanceSelect(enabledFeatures),
          &VexaCoefBitsSelect(enabledFeatures),
          &VexaRunGrouperSelect(enabledFeatures),
          &VexaPatternSelect(enabledFeatures),
          &VexaDoubledDistanceSelect(enabledFeatures),
          &VexaFillColourSelect(enabledFeatures)};
}

namespace {

void MapPatternPlain(const uint8_t* in, uint32_t lower, uint32_t upper, uint8_t* out) {
  VexaMapPattern(in, 64, lower, upper, out);
}

}  // namespace

const VexaPatternFunctions VexaPatternPlain = {VexaTryBlockPattern, MapPatternPlain};

const VexaPatternFunctions& VexaPatternSelect(uint32_t enabledFeatures) {
  if ((enabledFeatures & kVexaFeatureSSE2) && VexaPatternSse2) return *VexaPatternSse2;
  return VexaPatternPlain;
}

void VexaMapPattern(const uint8_t* in, uint32_t n, uint32_t lower, uint32_t upper, uint8_t* out) {
  for (uint32_t i = 0; i < n; ++i) {
    const int s = in[i];
    out[i] = static_cast<uint8_t>(
        std::abs(static_cast<int>(lower) - s) < std::abs(static_cast<int>(upper) - s) ? lower
                                                                                      : upper);
  }
}

uint32_t VexaSseConstant(const uint8_t* a, uint32_t n, uint32_t value, const VexaTrialKernels& k) {
  uint8_t flat[256];
  std::memset(flat, static_cast<int>(value), n);
  return k.distance->sse(a, flat, n);
}

bool VexaTryBlockPatternPlain(const uint8_t d[64], uint32_t* lower, uint32_t* upper) {
  if (d[0] == d[63]) return false;
  uint32_t best = 0x7ffffff, prevL = 0x100, prevU = 0x100;
  bool found = false;
  for (uint32_t i = 1; i < 64; ++i) {
    if (d[i] == d[i - 1]) continue;
    const uint32_t U = VexaMedianOfSorted(d + i, 64 - i);
    const uint32_t L = VexaMedianOfSorted(d, i + 1);
    if (L == prevL && U == prevU) continue;
    prevL = L;
    prevU = U;
    uint32_t cost = 0;
    for (uint32_t j = 0; j < i; ++j)
      cost += static_cast<uint32_t>(std::abs(static_cast<int>(L) - d[j]));
    for (uint32_t j = i; j < 64; ++j)
      cost += static_cast<uint32_t>(std::abs(static_cast<int>(U) - d[j]));
    if (cost < best) {
      best = cost;
      *lower = L;
      *upper = U;
      found = true;
      if (cost == 0) break;
    }
  }
  return found;
}

namespace {

// Sum of |v - d[k]| over k = a .. b - 1 of sorted values with prefix sums
// sum[k] = d[0] + ... + d[k - 1], where every value before m is at most v and
// every value from m on at least v.
inline uint32_t SpreadAround(const uint32_t* sum, uint32_t a, uint32_t m, uint32_t b, uint32_t v) {
  return v * (m - a) - (sum[m] - sum[a]) + (sum[b] - sum[m]) - v * (b - m);
}

}  // namespace

bool VexaTryBlockPattern(const uint8_t d[64], uint32_t* lower, uint32_t* upper) {
  if (d[0] == d[63]) return false;
  uint32_t sum[65];
  sum[0] = 0;
  for (uint32_t k = 0; k < 64; ++k) sum[k + 1] = sum[k] + d[k];
  uint32_t best = 0x7ffffff, prevL = 0x100, prevU = 0x100;
  bool found = false;
  for (uint32_t i = 1; i < 64; ++i) {
    if (d[i] == d[i - 1]) continue;
    const uint32_t U = VexaMedianOfSorted(d + i, 64 - i);
    const uint32_t L = VexaMedianOfSorted(d, i + 1);
    if (L == prevL && U == prevU) continue;
    prevL = L;
    prevU = U;
    // A median splits its values at the middle: those before it are at most
    // the median, those from it on at least the median (the lower colour's
    // middle of d[0..i] lies within d[0..i - 1]).
    const uint32_t cost =
        SpreadAround(sum, 0, (i + 1) / 2, i, L) + SpreadAround(sum, i, i + (64 - i) / 2, 64, U);
    if (cost < best) {
      best = cost;
      *lower = L;
      *upper = U;
      found = true;
      if (cost == 0) break;
    }
  }
  return found;
}

uint32_t VexaTryBlock(const uint8_t S[64], const uint8_t C[64], const uint8_t M[64],
                      const int8_t residue[64], bool key, const uint32_t est[8],
                      const VexaTrialKernels& k, VexaBlockCandidate list[kVexaBlockTrialCapacity]) {
  const uint32_t r2 = est[2], r3 = est[3], r4 = est[4], r5 = est[5], r6 = est[6];
  uint32_t n = 0;
  // 1. Skip.
  if (!key) {
    const uint32_t d = k.distance->sse(S, C, 64);
    list[n++] = VexaMakeCandidate(0, d, 0, kVexaBlockSkip);
    if (d == 0) return n;
  }
  // 2. Fill.
  uint8_t sorted[64];
  std::memcpy(sorted, S, 64);
  VexaSortBytes(sorted, 64);
  const uint32_t colour = (uint32_t{sorted[31]} + sorted[32]) >> 1;
  const uint32_t fillD = VexaSseConstant(S, 64, colour, k);
  list[n++] = VexaMakeCandidate(r2, fillD, colour, kVexaBlockFill);
  if (fillD == 0) return n;
  // 3. Pattern.
  uint32_t lower, upper;
  if (k.pattern->split(sorted, &lower, &upper)) {
    uint8_t mapped[64];
    k.pattern->map(S, lower, upper, mapped);
    list[n++] = VexaMakeCandidate(r3 + 2 * r2, k.distance->sse(S, mapped, 64), lower + 256 * upper,
                                  kVexaBlockPattern);
  }
  // 4. Intra DCT at every quantiser that still leaves an AC coefficient.
  int32_t transform[64];
  int16_t coef[64];
  uint8_t recon[64];
  k.fdct->fdct(S, transform);
  for (uint32_t q = 0; q < 16; ++q) {
    if (!k.fdct->quant(VexaQuantTables[kVexaQuantIntra][q], coef, transform)) break;
    k.idct->put(coef, VexaDequantTables[kVexaQuantIntra][q], recon, 8);
    list[n++] = VexaMakeCandidate(r5 + 256 * (k.coefBits->bits(coef) + 4),
                                  k.distance->sse(S, recon, 64), q, kVexaBlockIntraDct);
  }
  if (!key) {
    // 5.1 Inter DCT of the motion residue, up to the first quantiser without AC.
    k.fdct->fdctSigned(residue, transform);
    for (uint32_t q = 0; q < 16; ++q) {
      const bool ac = k.fdct->quant(VexaQuantTables[kVexaQuantInter][q], coef, transform);
      if (coef[0] < -1023) coef[0] = -1023;
      k.idct->add(coef, q, recon, 8, M, 8);
      list[n++] = VexaMakeCandidate(r6 + r4 + 256 * (k.coefBits->bits(coef) + 4),
                                    k.distance->sse(S, recon, 64), q, kVexaBlockInterDct);
      if (!ac) break;
    }
    // 5.2 Motion.
    list[n++] = VexaMakeCandidate(r4, k.distance->sse(S, M, 64), 0, kVexaBlockMotion);
  }
  // 6. Raw.
  list[n++] = VexaMakeCandidate(64 * r2, 0, 0, kVexaBlockRaw);
  return VexaCandidateHull(list, n);
}

void VexaStoreBlockCandidates(VexaBlockRecord* record, VexaBlockCandidate* list, uint32_t n,
                              const uint32_t est[8]) {
  n = VexaThinCandidates(list, n, kVexaMaxCandidates);
  record->count = static_cast<uint8_t>(n);
  record->chosen = 0;
  for (uint32_t i = 0; i < n; ++i) {
    record->types[i] = list[i].type;
    record->parameters[i] = list[i].parameter;
    record->distortions[i] = list[i].distortion;
    record->rates[i] = list[i].rate + est[0];
  }
}

void VexaStoreScaledCandidates(VexaBlockRecord* record, VexaBlockCandidate* list, uint32_t n,
                               const uint32_t est[8]) {
  n = VexaThinCandidates(list, n, kVexaMaxCandidates - 1);
  record->count = static_cast<uint8_t>(n);
  record->chosen = 0;
  record->dx = record->dy = 0;
  for (uint32_t i = 0; i < n; ++i) {
    record->types[i] = list[i].type;
    record->parameters[i] = list[i].parameter;
    record->distortions[i] = list[i].distortion;
    record->rates[i] = list[i].rate + 2 * est[0] + est[1];
  }
}
