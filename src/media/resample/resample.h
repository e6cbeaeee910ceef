// The image resampler: a separable filtered resampling plan made once for a
// pair of sizes and a filter, applied to frames of 32-bit pixels read through
// a pixel reader.
#pragma once
#include <cstdint>

namespace vexa::media {

enum ResampleFilter : uint32_t {
  kResampleMitchell = 0,  // B = C = 1/3, support 2
  kResampleTriangle = 1,  // support 1
  kResampleBox = 2,       // support 0.5
};

#pragma pack(push, 4)
struct ResampleContribution {
  double weight;
  int32_t index;  // source position, already mirrored into 0 .. n - 1
};
#pragma pack(pop)
static_assert(sizeof(ResampleContribution) == 12);

struct ResamplePlan {
  uint32_t newWidth, newHeight, sourceWidth, sourceHeight;
  uint32_t* horizontalCounts;        // per output column
  ResampleContribution* horizontal;  // stride per output column
  uint32_t horizontalStride;
  uint32_t* verticalCounts;  // per output row
  ResampleContribution* vertical;
  uint32_t verticalStride;
  double* column;  // four doubles per source row
};

// Returns the 32-bit word (B bits 0-7, G 8-15, R 16-23, A 24-31) of pixel x
// of the row it is given.
using ResamplePixelReader = uint32_t (*)(const uint8_t* row, uint32_t x);
// The reader of rows of 32-bit words; ResampleApply reads such rows directly.
uint32_t ResampleRead32(const uint8_t* row, uint32_t x);

// Null when a size is 0, when the tables would pass 2 GB, or when memory is
// short (nothing is then left allocated).
ResamplePlan* ResampleCreate(uint32_t filter, uint32_t sourceHeight, uint32_t newWidth,
                             uint32_t newHeight, uint32_t sourceWidth);
void ResampleFree(ResamplePlan* plan);
// Writes newWidth x newHeight words to destination + row x pitch + x x 4.
// Source row y is sourceBase + y x sourcePitch. Bit for bit the result of
// ResampleApplyPlain.
void ResampleApply(ResamplePlan* plan, uint8_t* destination, int32_t destinationPitch,
                   const uint8_t* sourceBase, int32_t sourcePitch, ResamplePixelReader reader);

// The reference: one output column at a time, as the resampler is defined.
void ResampleApplyPlain(ResamplePlan* plan, uint8_t* destination, int32_t destinationPitch,
                        const uint8_t* sourceBase, int32_t sourcePitch, ResamplePixelReader reader);

// The filter kernel k(x) and its support.
double ResampleKernel(uint32_t filter, double x);
double ResampleSupport(uint32_t filter);
// A channel sum to a byte: 0 at or below 0, 255 from 254.5, else v + 0.499999
// rounded to the nearest integer with ties to even.
uint8_t ResampleRound(double v);

}  // namespace vexa::media
