// The frame pipeline after a fetch: scaling passes, filters, the 24-bit pass.
#pragma once
#include <cstdint>

#include "media/gfile/gfile.h"

namespace vexa::media {

struct GFileFilterArgs {
  int32_t median;
  uint32_t soften;
  uint32_t levels;
  int32_t brightness;
  float gamma;
  uint32_t darks;
};
constexpr GFileFilterArgs kGFileNeutralFilters{0, 0, 0, 100, 1.0f, 0};

// Chooses the resampler passes for the soften amount and deinterlace value.
// False when a pass cannot be made (memory).
bool GFileSetupScaling(GFile* g, uint32_t soften, uint32_t deinterlace);

// Runs the pipeline over the current frame; false when memory is short (the
// current frame is then left as it was).
bool GFileRunPipeline(GFile* g, const GFileFilterArgs& args);

// The process-wide current input whose source palette the 8-bit readers use.
GFile*& GFileCurrent();

// Sets the current frame's window pointer from base, pitch and bits.
void GFileSetWindowPointer(GFile* g);

}  // namespace vexa::media
