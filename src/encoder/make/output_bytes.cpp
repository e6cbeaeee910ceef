// The size of each plane's output buffer. Small planes and generous budgets
// can code larger than 11/10 of the plane; the plane encoder's own bound
// covers every choice.
#include <cstdint>

#include "encoder/video/writing/plane_encoder.h"

uint32_t VexaMakeOutputBytes(uint32_t width, uint32_t height) {
  const uint64_t share = static_cast<uint64_t>(width) * height * 11 / 10;
  const uint64_t bound = VexaPlaneOutputBound(width, height);
  const uint64_t bytes = share > bound ? share : bound;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}
