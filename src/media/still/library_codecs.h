// The still-image formats read and written through a platform library: libpng,
// libjpeg-turbo, giflib and libtiff in the native build, WIC on Windows. Each
// reader fills a picture (its header fields only when headerOnly is set) and
// returns 0 or the kit's error code; each writer returns 0 or an error code.
#pragma once
#include <cstdint>

#include "media/still/picture.h"

namespace vexa::still {

int32_t PngRead(const char* name, Picture* p, bool headerOnly);
int32_t PngWrite(const char* name, const Picture& p);
int32_t JpegRead(const char* name, Picture* p, bool headerOnly);
int32_t JpegWrite(const char* name, const Picture& p, int32_t quality);
// Counts the images of the file into imageCount; the picture is the first.
int32_t GifRead(const char* name, Picture* p, bool headerOnly);
// Indexed pictures only.
int32_t GifWrite(const char* name, const Picture& p);
int32_t TiffRead(const char* name, Picture* p, bool headerOnly);
// lzw chooses LZW compression, else none.
int32_t TiffWrite(const char* name, const Picture& p, bool lzw);

}  // namespace vexa::still
