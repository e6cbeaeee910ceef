/*
 * Runs the trials of one 8x8 block and stores their outcomes in a block record. VexaTryBlock
 * appends one candidate per coding that applies: skip, fill, pattern, intra DCT per quantiser, and
 * on inter frames inter DCT and motion, then raw. Rates are built from the estimates, and the list
 * is cut to its lower convex hull. The store routines thin that list to the record's capacity and
 * add the block-type cost to each rate. Kernels come from one of two static tables, chosen by the
 * SSE2 feature bit.
 */
#include "encoder/video/search/block_trials.h"

#include <cstring>

#include "common/features.h"
#include "decoder/video/quant.h"
#include "decoder/video/tables.h"
#include "encoder/video/kernels/byte_sort.h"
#include "encoder/video/rate/candidate_lists.h"
#include "encoder/video/search/trial_helpers.h"
#include "encoder/video/writing/coef_writer.h"

namespace {

VexaTrialKernels TrialKernelsFor(uint32_t enabledFeatures) {
  return {&VexaFdctSelect(enabledFeatures),
          &VexaIdctSelect(enabledFeatures),
          &VexaBlockDistanceSelect(enabledFeatures),
          &VexaCoefBitsSelect(enabledFeatures),
          &VexaRunGrouperSelect(enabledFeatures),
          &VexaPatternSelect(enabledFeatures),
          &VexaDoubledDistanceSelect(enabledFeatures),
          &VexaFillColourSelect(enabledFeatures)};
}

}  // namespace

const VexaTrialKernels& VexaTrialKernelsSelect(uint32_t enabledFeatures) {
  // Both tables are built once, on first call.
  static const VexaTrialKernels plain = TrialKernelsFor(0);
  static const VexaTrialKernels sse2 = TrialKernelsFor(kVexaFeatureSSE2);
  return enabledFeatures & kVexaFeatureSSE2 ? sse2 : plain;
}

uint32_t VexaSseConstant(const uint8_t* a, uint32_t n, uint32_t value, const VexaTrialKernels& k) {
  uint8_t flat[256];
  // n must not exceed 256, the size of flat.
  std::memset(flat, static_cast<int>(value), n);
  return k.distance->sse(a, flat, n);
}

uint32_t VexaTryBlock(const uint8_t S[64], const uint8_t C[64], const uint8_t M[64],
                      const int8_t residue[64], bool key, const uint32_t est[8],
                      const VexaTrialKernels& k, VexaBlockCandidate list[kVexaBlockTrialCapacity]) {
  // The block-type rate r0 is left out here; the store routines add it.
  const uint32_t r2 = est[2], r3 = est[3], r4 = est[4], r5 = est[5], r6 = est[6];
  uint32_t n = 0;
  // Skip: the co-located block of the current reconstruction as it stands.
  if (!key) {
    const uint32_t d = k.distance->sse(S, C, 64);
    list[n++] = VexaMakeCandidate(0, d, 0, kVexaBlockSkip);
    // An exact skip costs nothing and loses nothing, so no other trial is run.
    if (d == 0) return n;
  }
  // Fill: one colour, the mean of the two middle values.
  uint8_t sorted[64];
  std::memcpy(sorted, S, 64);
  VexaSortBytes(sorted, 64);
  // For example, middle values 40 and 43 give colour 41.
  const uint32_t colour = (uint32_t{sorted[31]} + sorted[32]) >> 1;
  const uint32_t fillD = VexaSseConstant(S, 64, colour, k);
  list[n++] = VexaMakeCandidate(r2, fillD, colour, kVexaBlockFill);
  if (fillD == 0) return n;
  // Pattern: two colours, each sample the nearer one.
  uint32_t lower, upper;
  // The split works on the sorted samples; map then assigns each unsorted sample.
  if (k.pattern->split(sorted, &lower, &upper)) {
    uint8_t mapped[64];
    k.pattern->map(S, lower, upper, mapped);
    // The pattern bytes plus two colours; the parameter packs lower in the low byte and upper
    // above it.
    list[n++] = VexaMakeCandidate(r3 + 2 * r2, k.distance->sse(S, mapped, 64), lower + 256 * upper,
                                  kVexaBlockPattern);
  }
  // Intra DCT at every quantiser that still leaves an AC coefficient.
  int32_t transform[64];
  int16_t coef[64];
  uint8_t recon[64];
  k.fdct->fdct(S, transform);
  for (uint32_t q = 0; q < 16; ++q) {
    // Quantisers run from 0 to 15, and the first one that leaves no AC coefficient ends the search
    // without adding a candidate.
    if (!k.fdct->quant(VexaQuantTables[kVexaQuantIntra][q], coef, transform)) break;
    k.idct->put(coef, VexaDequantTables[kVexaQuantIntra][q], recon, 8);
    // The DC value at r5 plus the coefficient bits and 4 more bits, scaled to 1/256 bit.
    list[n++] = VexaMakeCandidate(r5 + 256 * (k.coefBits->bits(coef) + 4),
                                  k.distance->sse(S, recon, 64), q, kVexaBlockIntraDct);
  }
  if (!key) {
    // Inter DCT of the motion residue, up to the first quantiser without AC.
    k.fdct->fdctSigned(residue, transform);
    for (uint32_t q = 0; q < 16; ++q) {
      // Unlike intra, the first quantiser without AC is still added before the loop stops.
      const bool ac = k.fdct->quant(VexaQuantTables[kVexaQuantInter][q], coef, transform);
      // The DC coefficient is held at -1023 or above before reconstruction and costing.
      if (coef[0] < -1023) coef[0] = -1023;
      k.idct->add(coef, q, recon, 8, M, 8);
      // The inter rate includes r4 because the block also carries its motion vector.
      list[n++] = VexaMakeCandidate(r6 + r4 + 256 * (k.coefBits->bits(coef) + 4),
                                    k.distance->sse(S, recon, 64), q, kVexaBlockInterDct);
      if (!ac) break;
    }
    // Motion: the motion-compensated block as it stands.
    list[n++] = VexaMakeCandidate(r4, k.distance->sse(S, M, 64), 0, kVexaBlockMotion);
  }
  // Raw: every sample coded, no distortion.
  list[n++] = VexaMakeCandidate(64 * r2, 0, 0, kVexaBlockRaw);
  // Raw's distortion of 0 makes the hull run from the cheapest candidate to a zero-distortion one.
  return VexaCandidateHull(list, n);
}

void VexaStoreBlockCandidates(VexaBlockRecord* record, VexaBlockCandidate* list, uint32_t n,
                              const uint32_t est[8]) {
  // Keeps at most 32 entries, including the first and the last.
  n = VexaThinCandidates(list, n, kVexaMaxCandidates);
  record->count = static_cast<uint8_t>(n);
  record->chosen = 0;
  for (uint32_t i = 0; i < n; ++i) {
    record->types[i] = list[i].type;
    record->parameters[i] = list[i].parameter;
    record->distortions[i] = list[i].distortion;
    // Each rate gains one block-type value.
    record->rates[i] = list[i].rate + est[0];
  }
}

void VexaStoreScaledCandidates(VexaBlockRecord* record, VexaBlockCandidate* list, uint32_t n,
                               const uint32_t est[8]) {
  // Area records hold one fewer candidate, at most 31.
  n = VexaThinCandidates(list, n, kVexaMaxCandidates - 1);
  record->count = static_cast<uint8_t>(n);
  record->chosen = 0;
  // Areas carry no motion offsets.
  record->dx = record->dy = 0;
  for (uint32_t i = 0; i < n; ++i) {
    record->types[i] = list[i].type;
    record->parameters[i] = list[i].parameter;
    record->distortions[i] = list[i].distortion;
    // Each area rate gains two block-type values and one sub-block-type value.
    record->rates[i] = list[i].rate + 2 * est[0] + est[1];
  }
}
