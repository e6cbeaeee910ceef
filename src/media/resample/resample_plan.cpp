// Resampling plans: the kernels, and the contribution table of each direction
// with aligned ends, mirrored source positions and normalised weights.
#include <cmath>
#include <cstring>

#include "common/memory.h"
#include "media/resample/resample.h"

namespace vexa::media {
namespace {

// Each allocation must stay under 2^31 bytes, because utilmalloc is passed a 32-bit size.
constexpr uint64_t kMaxBlock = uint64_t(1) << 31;

// The counts and the contributions share one block that starts at counts, so freeing counts
// releases both.
struct Table {
  uint32_t* counts = nullptr;
  ResampleContribution* contributions = nullptr;
  uint32_t stride = 0;
};

// Reflects out-of-range positions without repeating the edge. With n = 5, -1 gives 1, 5 gives 3
// and 6 gives 2; the result is always within 0 .. n - 1.
int64_t Mirror(int64_t j, int64_t n) {
  if (j < 0) return (-j) % n;
  if (j > n - 1) return n - 1 - ((j - n + 1) % n);
  return j;
}

// Table for n source and m output positions; false when memory is short.
bool MakeTable(uint32_t filter, uint32_t n, uint32_t m, Table* t) {
  const double support = ResampleSupport(filter);
  // The first and last outputs are aligned onto the first and last sources: n = 5 and m = 9 give f
  // = 2, so output 8 lands on source 4. When a side is 1, m/n is used, which avoids 0/0.
  const double f = (n == 1 || m == 1) ? double(m) / n : double(m - 1) / (n - 1);
  const bool reduce = f < 1.0;
  const double width = reduce ? support / f : support;
  // When shrinking, the kernel widens by 1/f. With Mitchell, n = 9 and m = 5, f is 0.5, the width
  // is 4 and the stride is 9; enlarging with Mitchell gives a stride of 5.
  const double strideValue = reduce ? std::ceil(2 * width + 1) : std::round(2 * support + 1);
  // The negated test also rejects a NaN stride.
  if (!(strideValue >= 1) || strideValue > double(kMaxBlock)) return false;
  t->stride = uint32_t(strideValue);
  const uint64_t bytes = uint64_t(m) * 4 + uint64_t(m) * t->stride * sizeof(ResampleContribution);
  if (bytes >= kMaxBlock) return false;
  auto* block = static_cast<uint8_t*>(utilmalloc(uint32_t(bytes)));
  if (!block) return false;
  t->counts = reinterpret_cast<uint32_t*>(block);
  t->contributions = reinterpret_cast<ResampleContribution*>(block + uint64_t(m) * 4);
  for (uint32_t i = 0; i < m; ++i) {
    const double c = i / f;
    ResampleContribution* out = t->contributions + uint64_t(i) * t->stride;
    const int64_t first = int64_t(std::ceil(c - width)), last = int64_t(std::floor(c + width));
    uint32_t count = 0;
    double sum = 0;
    for (int64_t j = first; j <= last && count < t->stride; ++j) {
      // When shrinking, the kernel is evaluated at the distance scaled by f and multiplied by f.
      // The weights are then divided by their sum, so each output's weights add up to 1.
      const double w =
          reduce ? f * ResampleKernel(filter, (c - j) * f) : ResampleKernel(filter, c - j);
      out[count].weight = w;
      out[count].index = int32_t(Mirror(j, n));
      sum += w;
      ++count;
    }
    if (sum != 0) {
      for (uint32_t k = 0; k < count; ++k) out[k].weight /= sum;
    } else {
      // Only the box filter at some scales leaves every weight 0: take the
      // nearest source position alone rather than divide by 0.
      out[0].weight = 1.0;
      out[0].index = int32_t(Mirror(int64_t(std::floor(c + 0.5)), n));
      count = 1;
    }
    t->counts[i] = count;
  }
  return true;
}

}  // namespace

double ResampleKernel(uint32_t filter, double x) {
  const double a = std::fabs(x);
  switch (filter) {
    case kResampleMitchell:
      if (a < 1) return (7.0 / 6.0) * a * a * a - 2 * x * x + 8.0 / 9.0;
      if (a < 2) return -(7.0 / 18.0) * a * a * a + 2 * x * x - (10.0 / 3.0) * a + 16.0 / 9.0;
      return 0;
    case kResampleTriangle:
      return a < 1 ? 1 - a : 0;
    default:
      // Any filter value other than Mitchell or triangle gets the box, over the half-open interval
      // (-0.5, 0.5].
      return (x > -0.5 && x <= 0.5) ? 1 : 0;
  }
}

double ResampleSupport(uint32_t filter) {
  return filter == kResampleMitchell ? 2.0 : filter == kResampleTriangle ? 1.0 : 0.5;
}

// For example, 1.2 becomes 1.699999 and rounds to 2, while 1.0 becomes 1.499999 and stays 1.
uint8_t ResampleRound(double v) {
  if (v <= 0) return 0;
  if (v >= 254.5) return 255;
  const double t = v + 0.499999;
  double r = std::floor(t);
  const double rest = t - r;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
  return uint8_t(r);
}

uint32_t ResampleRead32(const uint8_t* row, uint32_t x) {
  uint32_t v;
  // Copying the bytes avoids any alignment requirement on the row.
  std::memcpy(&v, row + uint64_t(x) * 4, 4);
  return v;
}

ResamplePlan* ResampleCreate(uint32_t filter, uint32_t sourceHeight, uint32_t newWidth,
                             uint32_t newHeight, uint32_t sourceWidth) {
  // Zero sizes are rejected before MakeTable divides by n - 1 or m.
  if (!sourceHeight || !newWidth || !newHeight || !sourceWidth) return nullptr;
  // The plan header is rounded up to 32 bytes. The column buffer, four doubles per source row,
  // follows it in the same allocation.
  constexpr uint64_t kHead = (sizeof(ResamplePlan) + 31) & ~uint64_t(31);
  const uint64_t bytes = kHead + uint64_t(sourceHeight) * 4 * sizeof(double);
  if (bytes >= kMaxBlock) return nullptr;
  auto* plan = static_cast<ResamplePlan*>(utilmalloc(uint32_t(bytes)));
  if (!plan) return nullptr;
  std::memset(plan, 0, sizeof *plan);
  plan->newWidth = newWidth;
  plan->newHeight = newHeight;
  plan->sourceWidth = sourceWidth;
  plan->sourceHeight = sourceHeight;
  plan->column = reinterpret_cast<double*>(reinterpret_cast<uint8_t*>(plan) + kHead);
  Table h, v;
  if (!MakeTable(filter, sourceWidth, newWidth, &h) ||
      !MakeTable(filter, sourceHeight, newHeight, &v)) {
    // Releases the horizontal block when only the vertical table failed.
    utilfree(h.counts);
    utilfree(plan);
    return nullptr;
  }
  plan->horizontalCounts = h.counts;
  plan->horizontal = h.contributions;
  plan->horizontalStride = h.stride;
  plan->verticalCounts = v.counts;
  plan->vertical = v.contributions;
  plan->verticalStride = v.stride;
  return plan;
}

// The contributions live inside the counts blocks, and the column lives inside the plan, so three
// frees release everything.
void ResampleFree(ResamplePlan* plan) {
  if (!plan) return;
  utilfree(plan->horizontalCounts);
  utilfree(plan->verticalCounts);
  utilfree(plan);
}

}  // namespace vexa::media
