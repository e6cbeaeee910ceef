// The plane decoder: paints one coded plane into the destination picture,
// copying from the reference where its blocks say so, and marks the 16x16
// areas it changed in the changed-block map.
#pragma once
#include <cstdint>

#include "decoder/video/frame.h"

// Old layout (sign-and-magnitude Colors), a movie flag.
inline constexpr uint32_t kVexaMovieOldLayout = 0x8000;

// Decodes the plane whose data starts at byte offset start of the frame data
// (size bytes; the reader's limit is size + 4, and a word past the data reads
// as zeros). dst and ref share pitch and may be the same plane (one picture
// buffer). width and height are multiples of 8. step is 1 for Y and alpha, 2
// for the chroma planes. Stores the count of unchanged Skip blocks in
// *unchanged and returns the offset of the bit reader's next word: where the
// plane's data ended.
//
// A malformed plane stops at its first out-of-range value (a block type above
// 9, a Scaled area that does not fit or has a bad type, a source block outside
// the reference, a run past the block, a count above a bundle's capacity, a
// header that does not read) or when its reader reaches the limit. From there
// on, and where BlockTypes runs out inside a row, the destination takes the
// reference's samples (the previous picture), except the lower halves of
// Scaled areas already painted. A plane that stopped has no known end: it
// returns kVexaPlaneNoEnd, which lies outside every frame, so no plane is ever
// decoded from the middle of its data.
inline constexpr uint32_t kVexaPlaneNoEnd = 0xFFFFFFFFu;
uint32_t VexaDecodePlane(uint8_t* dst, uint32_t width, const uint8_t* ref, uint32_t height,
                         uint32_t pitch, const uint8_t* data, uint32_t size, uint32_t start,
                         uint8_t* map, uint32_t mapPitch, uint32_t step,
                         uint8_t* const bundleBuffers[kVexaBundleCount], uint32_t movieFlags,
                         uint32_t* unchanged);
