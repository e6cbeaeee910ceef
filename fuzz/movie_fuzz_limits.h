// What the movie fuzz targets keep to. Picture size and frame rate size
// buffers that the file's length does not bound (32767 x 32767 pictures,
// timing rings of one word per frame of a second): pictures of up to 1 M
// pixels and 1000 frames per second keep each input fast.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/movie.h"

// The largest picture a fuzz target lets a parser allocate for.
constexpr uint64_t kFuzzMaxPicturePixels = 1u << 20;

inline bool PictureWithinFuzzLimits(uint64_t width, uint64_t height) {
  return width * height <= kFuzzMaxPicturePixels;
}

inline uint32_t MovieFuzzWord(const uint8_t* data, size_t size, size_t at) {
  return at + 4 <= size ? VexaReadWord(data + at) : 0;
}

// False when the header asks for more than the limits; else true, with the
// open flags the header's own flags suggest (alpha and gray).
inline bool MovieWithinFuzzLimits(const uint8_t* data, size_t size, uint32_t* openFlags) {
  if (!PictureWithinFuzzLimits(MovieFuzzWord(data, size, 20), MovieFuzzWord(data, size, 24)))
    return false;
  const uint32_t num = MovieFuzzWord(data, size, 28), den = MovieFuzzWord(data, size, 32);
  if (den && (num + den / 2ull) / den > 1000) return false;
  *openFlags = MovieFuzzWord(data, size, 36) & (kVexaOpenAlpha | kVexaOpenGray);
  return true;
}
