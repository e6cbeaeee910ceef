// The still-image formats of our own code, over bytes in memory: each decoder
// fills a picture (only its header fields when headerOnly is set) and returns
// 0 or the kit's error code; each encoder returns the file's bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/still/picture.h"

namespace vexa::still {

int32_t DecodeBmp(const uint8_t* data, size_t size, Picture* p, bool headerOnly);
// Indexed pictures keep their depth (1, 4 or 8); true colour is 24-bit, or
// 32-bit when the picture has alpha.
std::vector<uint8_t> EncodeBmp(const Picture& p);

int32_t DecodePcx(const uint8_t* data, size_t size, Picture* p, bool headerOnly);
// 8-bit indices with the 256-colour palette at the end, or 24-bit as three
// planes (four with alpha).
std::vector<uint8_t> EncodePcx(const Picture& p);

int32_t DecodeTga(const uint8_t* data, size_t size, Picture* p, bool headerOnly);
// Colour-mapped (types 1/9), 24-bit, or 32-bit with 8 attribute bits when the
// picture has alpha (types 2/10); rle chooses the run-length types.
std::vector<uint8_t> EncodeTga(const Picture& p, bool rle);

}  // namespace vexa::still
