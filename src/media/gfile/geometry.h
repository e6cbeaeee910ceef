// The arithmetic of an open: scaled size, the visible window along an axis,
// the frame window and the rates.
#pragma once
#include <cstdint>

namespace vexa::media {

// Sides above this, or frames above kGFileMaxPixels pixels, are refused.
constexpr uint32_t kGFileMaxSide = 32768;
constexpr uint64_t kGFileMaxPixels = 1ull << 27;

// The scaled size from the scale requests (see GFileOpen), the source size
// and the halving flags. False when the result is too large.
bool GFileScaledSize(int32_t requestWidth, int32_t requestHeight, uint32_t width, uint32_t height,
                     uint32_t flags, uint32_t* scaledWidth, uint32_t* scaledHeight);

struct GFileAxis {
  uint32_t start, visible, blank;
  int32_t offset;
};
// The window along one axis: request r, output size o, scaled size s.
GFileAxis GFileWindowAxis(int32_t request, uint32_t output, uint32_t scaled);

// Output frames at the output rate for `frames` input frames: at least 1.
uint32_t GFileOutputFrames(uint32_t frames, uint32_t outN, uint32_t outD, uint32_t inN,
                           uint32_t inD);
// x x outN x inD / (inN x outD) in 64 bits (0 when a factor below is 0).
uint64_t GFileToOutput(uint64_t x, uint32_t outN, uint32_t outD, uint32_t inN, uint32_t inD);

// The frame window of an input of total frames (first and last frame as
// asked, 0 for the first or the last, held inside the input) and what it
// gives at the output rate: the output rate request is taken unless it would
// give no frame.
struct GFileFrameWindow {
  uint32_t firstIndex;  // 0-based first frame
  uint32_t frames;      // input frames inside the window
  uint32_t outRateN, outRateD;
  uint32_t outputFrames;  // at least 1
};
GFileFrameWindow GFileWindowFrames(uint32_t total, int32_t firstFrame, int32_t lastFrame,
                                   uint32_t inN, uint32_t inD, int32_t outRequestN,
                                   int32_t outRequestD);

}  // namespace vexa::media
