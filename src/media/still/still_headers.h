// Our own reading of a PNG, JPEG or GIF file's headers, before a library or
// the system's codec sees the file: each refuses a picture that cannot be
// (sides out of range, a length past the file, a header that contradicts
// itself) or that its coded bytes cannot fill under the coding's largest
// ratio, so that no decoder sizes a buffer from a number the file cannot back.
// Each returns 0 or the kit's error code; both builds run them.
#pragma once
#include <cstdint>

#include "media/still/still_bytes.h"

namespace vexa::still {

// The most scans a progressive file can have for each component of its frame:
// one for every coefficient (64) and bit plane (11) of 8-bit samples.
constexpr uint32_t kMaxJpegScansPerComponent = 64 * 11;

int32_t CheckJpeg(StillBytes& bytes);
int32_t CheckPng(StillBytes& bytes);
int32_t CheckGif(StillBytes& bytes);

}  // namespace vexa::still
