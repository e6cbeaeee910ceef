// The frame the video fuzz target decodes: byte 0 chooses the picture size
// and the flags, byte 1 bit 0 forces the plain inverse DCT; the rest is the
// frame's plane data. Shared with the seed writer.
#pragma once
#include <cstdint>

struct VexaFuzzPicture {
  uint32_t width, height;
};
inline constexpr VexaFuzzPicture kVexaFuzzPictures[8] = {{8, 8},   {16, 16}, {24, 8}, {40, 24},
                                                         {64, 48}, {33, 17}, {8, 72}, {120, 16}};
enum VexaFuzzConfig : uint8_t {
  kVexaFuzzHeaderAlpha = 8,   // the file header has alpha
  kVexaFuzzMovieAlpha = 16,   // the movie decodes alpha
  kVexaFuzzOldLayout = 32,    // old layout
  kVexaFuzzGrey = 64,         // grey movie
  kVexaFuzzTwoBuffers = 128,  // two picture buffers
};
