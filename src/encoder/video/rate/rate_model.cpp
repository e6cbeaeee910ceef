/*
 * Keeps the cost models of the four plane kinds as flat word arrays. VexaRateModelStart seeds the
 * bounds and histories. VexaRateModelObserve writes the newest bit total and value count into slot
 * 0 of each history. VexaRateModelEstimate turns the four slots into clamped per-value rates and
 * shifts them one place older. The colour rate r2 comes instead from a changed-pixel entropy plus
 * a correction. Words 30 to 32 are shared: Observe overwrites them with raw Colors spending, and
 * Feedback turns them back into a per-value correction, using the r2 and offset that Finish wrote.
 */
#include "encoder/video/rate/rate_model.h"

#include <cstring>

#include "encoder/video/rate/plane_entropy.h"

namespace {

struct GroupStart {
  // Indexed by estimate number; a is indexed by plane kind.
  uint32_t min, max, a[4];  // a: Y, Cr and Cb, alpha (index 3 unused)
};
constexpr GroupStart kStart[8] = {
    {102, 1024, {17, 12, 13, 0}},      {76, 1024, {13, 10, 9, 0}},    {640, 2048, {0, 0, 0, 0}},
    {8192, 16384, {510, 550, 510, 0}}, {1024, 2560, {80, 90, 70, 0}}, {1152, 2816, {94, 98, 92, 0}},
    {947, 2816, {60, 65, 57, 0}},      {384, 1024, {35, 35, 31, 0}},
};

// The bundle that feeds each history estimate (r2 and r4 are fed apart).
enum : uint32_t {
  // Indices into VexaBundleSpend's values and bits, in bundle order.
  kBlockTypes,
  kSubBlockTypes,
  kColors,
  kPatterns,
  kXOffsets,
  kYOffsets,
  kIntraDC,
  kInterDC,
  kRuns
};

// Only slot 0 is written. When a bundle has too few values, slot 0 keeps the copy that Estimate
// shifted into slot 1, so the newest history counts twice.
void Observe(uint32_t* w, uint32_t e, uint32_t bits, uint32_t n) {
  w[VexaRateGroup(e) + kVexaRateA] = bits;
  w[VexaRateGroup(e) + kVexaRateB] = n + 1;
}

}  // namespace

void VexaRateModelStart(VexaRateModel models[4]) {
  for (uint32_t k = 0; k < 4; ++k) {
    uint32_t* w = models[k].words;
    std::memset(w, 0, sizeof(models[k].words));
    // Y uses column 0, alpha column 2, and Cr and Cb share column 1.
    const uint32_t kind = k == kVexaPlaneY ? 0 : k == kVexaPlaneAlpha ? 2 : 1;
    for (uint32_t e = 0; e < 8; ++e) {
      const uint32_t g = VexaRateGroup(e);
      w[g + kVexaRateMin] = kStart[e].min;
      w[g + kVexaRateMax] = kStart[e].max;
      // The colour group gets only its bounds; correction, offset and divisor stay zero from the
      // memset.
      if (e == kVexaRateColor) continue;
      for (uint32_t i = 0; i < 4; ++i) {
        w[g + kVexaRateA + i] = kStart[e].a[kind];
        // With four equal slots the first estimate is a * 25.6. For example, Y block types: 68 <<
        // 8 / 40 = 435.
        w[g + kVexaRateB + i] = 10;
      }
    }
  }
}

void VexaRateModelEstimate(VexaRateModel* model) {
  uint32_t* w = model->words;
  for (uint32_t e = 0; e < 8; ++e) {
    if (e == kVexaRateColor) continue;
    uint32_t* g = w + VexaRateGroup(e);
    uint32_t* a = g + kVexaRateA;
    uint32_t* b = g + kVexaRateB;
    const uint32_t sa = a[0] + a[1] + a[2] + a[3];
    const uint32_t sb = b[0] + b[1] + b[2] + b[3];
    uint32_t r = sb ? (sa << 8) / sb : g[kVexaRateMax];
    if (r < g[kVexaRateMin]) r = g[kVexaRateMin];
    if (r > g[kVexaRateMax]) r = g[kVexaRateMax];
    w[e] = r;
    // The shift comes after the estimate, leaving slot 0 for the next Observe.
    for (uint32_t i = 3; i > 0; --i) {
      a[i] = a[i - 1];
      b[i] = b[i - 1];
    }
  }
}

void VexaPlaneStatisticCounts(const uint8_t* plane, const uint8_t* reference, uint32_t width,
                              uint32_t firstRow, uint32_t endRow, uint32_t hist[257]) {
  if (firstRow >= endRow || width == 0) return;
  const size_t begin = size_t{firstRow} * width, end = size_t{endRow} * width;
  // The value remembered before the band: the pixel before it, or before the
  // plane's first pixel that pixel minus 1 (so the first pixel differs).
  uint32_t previous = begin ? plane[begin - 1] : static_cast<uint8_t>(plane[0] - 1);
  uint32_t n = 0;
  for (size_t i = begin; i < end; ++i) {
    const uint32_t v = plane[i];
    if (v != previous) {
      // Without a reference every change of value counts. With one, previous 100, v 102 and
      // reference 101 give d = 1, so that pixel is not counted.
      const int d = reference ? static_cast<int>(v) - reference[i] : 2;
      if (d > 1 || d < -1) {
        ++hist[v];
        ++n;
      }
    }
    previous = v;
  }
  hist[256] += n;
}

void VexaPlaneStatisticFinish(VexaRateModel* model, const uint32_t hist[257], uint32_t rows) {
  uint32_t* w = model->words;
  uint32_t* g = w + VexaRateGroup(kVexaRateColor);
  const uint32_t n = hist[256];
  // With no counted pixels, the estimate falls back to the group's minimum.
  uint32_t a = g[kVexaRateMin];
  // 64-bit product: a busy plane of a few million pixels overflows 32 bits.
  if (n && rows) a = static_cast<uint32_t>(uint64_t{VexaEntropyBytes(hist)} * 2048 / n);
  // Signed, so a negative correction can lower r2 before the clamp.
  int32_t r2 = static_cast<int32_t>(a + w[kVexaRateCorrection]);
  if (r2 < static_cast<int32_t>(g[kVexaRateMin])) r2 = static_cast<int32_t>(g[kVexaRateMin]);
  if (r2 > static_cast<int32_t>(g[kVexaRateMax])) r2 = static_cast<int32_t>(g[kVexaRateMax]);
  w[kVexaRateColor] = static_cast<uint32_t>(r2);
  // The offset is the correction as actually applied after clamping.
  w[kVexaRateOffset] = static_cast<uint32_t>(r2) - a;
  // Correction r2 >> 8 with divisor 1 covers a frame where Observe skips Colors. Feedback then
  // gives ((r2 >> 8) << 8) - r2 + offset, nearly the previous correction.
  w[kVexaRateCorrection] = static_cast<uint32_t>(r2) >> 8;
  w[kVexaRateDivisor] = 1;
}

void VexaPlaneStatistic(const uint8_t* plane, VexaRateModel* model, const uint8_t* reference,
                        uint32_t width, uint32_t rows) {
  uint32_t hist[257] = {};
  VexaPlaneStatisticCounts(plane, reference, width, 0, rows, hist);
  VexaPlaneStatisticFinish(model, hist, rows);
}

void VexaRateModelObserve(VexaRateModel* model, const VexaBundleSpend& s) {
  uint32_t* w = model->words;
  const uint32_t* n = s.values;
  const uint32_t* b = s.bits;
  if (n[kBlockTypes] > 10) Observe(w, kVexaRateBlockType, b[kBlockTypes], n[kBlockTypes]);
  if (n[kSubBlockTypes] > 10)
    Observe(w, kVexaRateSubBlockType, b[kSubBlockTypes], n[kSubBlockTypes]);
  if (n[kIntraDC] > 10) Observe(w, kVexaRateIntraDc, b[kIntraDC], n[kIntraDC]);
  if (n[kInterDC] > 10) Observe(w, kVexaRateInterDc, b[kInterDC], n[kInterDC]);
  if (n[kRuns] > 10) Observe(w, kVexaRateRun, b[kRuns], n[kRuns]);
  // r3 prices the eight pattern bytes of a block, so the count is taken in blocks.
  if (n[kPatterns] / 8 > 10) Observe(w, kVexaRatePattern, b[kPatterns], n[kPatterns] / 8);
  // r4 prices a whole vector: the X and Y offset bits summed, counted per X offset.
  const uint32_t g4 = VexaRateGroup(kVexaRateMotion);
  const bool addX = n[kXOffsets] > 10;
  if (addX) w[g4 + kVexaRateB] = n[kXOffsets] + 1;
  if (n[kYOffsets] > 10) w[g4 + kVexaRateA] = b[kYOffsets];
  if (addX) w[g4 + kVexaRateA] += b[kXOffsets];
  if (n[kColors] > 10) {
    // Raw bits and count, not yet a correction; Feedback converts them.
    w[kVexaRateCorrection] = b[kColors];
    w[kVexaRateDivisor] = n[kColors] + 1;
  }
}

void VexaRateModelFeedback(VexaRateModel* model) {
  uint32_t* w = model->words;
  // 64-bit shift: a plane's Colors can take 2^24 bits or more.
  const uint32_t divisor = w[kVexaRateDivisor] ? w[kVexaRateDivisor] : 1;
  // For example, 4000 bits over 1000 values (divisor 1001) gives 1022 in 1/256 bit.
  const uint32_t perValue =
      static_cast<uint32_t>((uint64_t{w[kVexaRateCorrection]} << 8) / divisor);
  w[kVexaRateCorrection] = perValue - w[kVexaRateColor] + w[kVexaRateOffset];
}
