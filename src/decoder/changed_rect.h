// A changed area of the displayed picture, in pixels.
#pragma once
#include <cstdint>

struct VexaChangedRect {
  int32_t x, y, width, height;
};
constexpr int kVexaMaxChangedRects = 8;
