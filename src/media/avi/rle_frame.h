// Run-length coded bitmap frames (8 and 4 bits a pixel): whether a frame's
// codes are whole and stay inside its picture, checked before a frame goes
// to a decompressor that trusts them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vexa::avi {

// The bitmap compressions of run-length coded frames.
constexpr uint32_t kCompressionRle8 = 1, kCompressionRle4 = 2;

// True when every code of the frame lies in its bytes (no run, escape, move
// or literal run cut off by the frame's end) and no move or pixel leaves the
// width x height picture. A frame ends at its end-of-picture code or at its
// last byte. fourBits: the 4-bit form (counts in pixels, two a byte).
bool RleFrameWhole(const uint8_t* data, size_t bytes, uint32_t width, uint32_t height,
                   bool fourBits);

}  // namespace vexa::avi
