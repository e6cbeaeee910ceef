// Assembled planes that mix the block types as a real movie does: mostly DCT
// and motion blocks with sparse coefficients, some Skip, a few of the rest.
// For the benchmarks and the fuzz seeds.
#pragma once
#include <cstdint>

#include "plane_assembler.h"

namespace vexatest {

// keyFrame: no block refers to the reference.
PlaneSpec MixedPlane(uint32_t width, uint32_t height, uint32_t seed, bool keyFrame);

}  // namespace vexatest
