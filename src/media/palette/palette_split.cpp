// The best split of a box: of 512 cuts (a limit per component), the one whose
// two sides have the smallest total error; the first such cut on ties.
#include <climits>
#include <cstring>

#include "media/palette/palette_box.h"

namespace vexa::media::detail {
namespace {

// A box of one or two colours splits into its colours.
bool SmallSplit(PaletteBox* box, const uint32_t* colours) {
  if (box->count > 2) return false;
  box->split = PaletteSplit{};
  if (box->count < 2) return true;  // one colour: nothing to split
  auto mean = [](uint32_t key) {
    return uint32_t(SixToEight(key >> 12)) << 16 | uint32_t(SixToEight((key >> 6) & 63)) << 8 |
           SixToEight(key & 63);
  };
  box->split.insideCount = 1;
  box->split.insideMean = mean(colours[box->start]);
  box->split.outsideMean = mean(colours[box->start + 1]);
  return true;
}

void Consider(PaletteBox* box, uint32_t k, const Moments& in, const Moments& out, int64_t* best) {
  if (!in.weight || !out.weight) return;
  const uint32_t inMean = in.Mean(), outMean = out.Mean();
  const int64_t inError = in.Error(inMean), outError = out.Error(outMean);
  if (inError + outError >= *best) return;
  *best = inError + outError;
  box->split.cut = k;
  box->split.insideCount = 1;  // marks a split; CountInside counts it
  box->split.insideMean = inMean, box->split.outsideMean = outMean;
  box->split.insideError = inError, box->split.outsideError = outError;
}

// Counts the inside colours of the chosen cut.
void CountInside(PaletteBox* box, const uint32_t* colours) {
  if (!box->split.insideCount) return;
  uint32_t limits[3];
  CutLimits(box->split.cut, limits);
  uint32_t n = 0;
  for (uint32_t i = 0; i < box->count; ++i) n += Inside(colours[box->start + i], limits);
  box->split.insideCount = n;
}

}  // namespace

void BestSplitPlain(PaletteBox* box, const uint32_t* colours, const uint64_t* histogram) {
  if (SmallSplit(box, colours)) return;
  const uint32_t* sq = SquaredDifferences();
  box->split = PaletteSplit{};
  int64_t best = INT64_MAX;
  for (uint32_t k = 0; k < 512; ++k) {
    uint32_t limits[3];
    CutLimits(k, limits);
    uint64_t weight[2] = {0, 0}, sum[2][3] = {};
    for (uint32_t i = 0; i < box->count; ++i) {
      const uint32_t key = colours[box->start + i];
      const int side = Inside(key, limits) ? 0 : 1;
      const uint64_t c = histogram[key];
      weight[side] += c;
      sum[side][0] += c * (key >> 12), sum[side][1] += c * ((key >> 6) & 63),
          sum[side][2] += c * (key & 63);
    }
    if (!weight[0] || !weight[1]) continue;
    uint32_t mean[2] = {0, 0};
    for (int s = 0; s < 2; ++s)
      for (int j = 0; j < 3; ++j) mean[s] |= uint32_t(sum[s][j] * 4 / weight[s]) << (16 - 8 * j);
    int64_t error[2] = {0, 0};
    for (uint32_t i = 0; i < box->count; ++i) {
      const uint32_t key = colours[box->start + i];
      const int s = Inside(key, limits) ? 0 : 1;
      const uint32_t r = key >> 12, g = (key >> 6) & 63, b = key & 63;
      const uint32_t mr = ((mean[s] >> 16) & 255) / 4, mg = ((mean[s] >> 8) & 255) / 4,
                     mb = (mean[s] & 255) / 4;
      error[s] += int64_t(histogram[key] *
                          (30 * sq[r * 64 + mr] + 58 * sq[g * 64 + mg] + 12 * sq[b * 64 + mb]));
    }
    if (error[0] + error[1] < best) {
      best = error[0] + error[1];
      box->split.cut = k;
      box->split.insideCount = 1;
      box->split.insideMean = mean[0], box->split.outsideMean = mean[1];
      box->split.insideError = error[0], box->split.outsideError = error[1];
    }
  }
  CountInside(box, colours);
}

// The same result from moments: for each set of constrained components, the
// colours are binned by the largest constrained component, and the running
// sums over the bins give the inside side of every limit at once.
void BestSplitFast(PaletteBox* box, const uint32_t* colours, const uint64_t* histogram) {
  if (SmallSplit(box, colours)) return;
  box->split = PaletteSplit{};
  Moments bins[7][64];
  Moments total;
  for (uint32_t i = 0; i < box->count; ++i) {
    const uint32_t key = colours[box->start + i];
    Moments one;
    one.Add(key, histogram[key]);
    total.Add(one);
    const uint32_t r = key >> 12, g = (key >> 6) & 63, b = key & 63;
    const uint32_t gb = g > b ? g : b, rb = r > b ? r : b, rg = r > g ? r : g;
    const uint32_t rgb = rg > b ? rg : b;
    // Indexed by the unconstrained components (bit 0 red, 1 green, 2 blue).
    const uint32_t level[7] = {rgb, gb, rb, b, rg, g, r};
    for (int u = 0; u < 7; ++u) bins[u][level[u]].Add(one);
  }
  int64_t best = INT64_MAX;
  for (uint32_t u = 0; u < 7; ++u) {  // u = 7 leaves every colour inside
    Moments inside;
    for (uint32_t l = 0; l < 64; ++l) {
      inside.Add(bins[u][l]);
      Consider(box, u << 6 | l, inside, total.Minus(inside), &best);
    }
  }
  CountInside(box, colours);
}

}  // namespace vexa::media::detail
