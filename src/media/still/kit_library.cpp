// The still-image kit's exports for the formats read and written through a
// platform library (PNG, JPEG, GIF, TIFF).
#include "media/still/kit_calls.h"
#include "media/still/library_codecs.h"

using namespace vexa::still;

extern "C" {

// GifRead counts the file's images into imageCount, and the information given is that of the first
// image.
int32_t VEXA_WINAPI gifinfo(const char* name, QELImageInfo* info) {
  return LibInfo(GifRead, name, info);
}
int32_t VEXA_WINAPI loadgif(const char* name, QELImage* image) {
  return LibLoad(GifRead, name, image, nullptr);
}
int32_t VEXA_WINAPI tiffinfo(const char* name, QELImageInfo* info) {
  return LibInfo(TiffRead, name, info);
}
int32_t VEXA_WINAPI loadtif(const char* name, QELImage* image) {
  return LibLoad(TiffRead, name, image, nullptr);
}
// TiffRead's picture fills image, and its alpha goes into alpha as an 8-bit image when alpha is
// given.
int32_t VEXA_WINAPI loadtifwithalpha(const char* name, QELImage* image, QELImage* alpha) {
  return LibLoad(TiffRead, name, image, alpha);
}
// JpegRead checks the header with CheckJpeg before decoding. With headerOnly it sets the sides,
// the depth (8 per component) and, for grey files, a 256-entry grey palette.
int32_t VEXA_WINAPI jpeginfo(const char* name, QELImageInfo* info) {
  return LibInfo(JpegRead, name, info);
}
// A JPEG that ends early returns QELImageDamaged with its decoded rows delivered. A progressive
// file delivers every row, with less detail.
int32_t VEXA_WINAPI loadjpg(const char* name, QELImage* image) {
  return LibLoad(JpegRead, name, image, nullptr);
}
int32_t VEXA_WINAPI pnginfo(const char* name, QELImageInfo* info) {
  return LibInfo(PngRead, name, info);
}
int32_t VEXA_WINAPI loadpng(const char* name, QELImage* image) {
  return LibLoad(PngRead, name, image, nullptr);
}
int32_t VEXA_WINAPI loadpngwithalpha(const char* name, QELImage* image, QELImage* alpha) {
  return LibLoad(PngRead, name, image, alpha);
}
// The option is the JPEG quality, clamped inside JpegWrite: 0 becomes 1 and 150 becomes 100.
int32_t VEXA_WINAPI savejpg(const char* name, const QELImage* image, int32_t option) {
  return SaveWith(name, image,
                  [&](const Picture& p, const char* file) { return JpegWrite(file, p, option); });
}
// An option of 1 chooses LZW compression; any other value writes the file uncompressed.
int32_t VEXA_WINAPI savetif(const char* name, const QELImage* image, int32_t option) {
  return SaveWith(name, image, [&](const Picture& p, const char* file) {
    return TiffWrite(file, p, option == 1);
  });
}
// GifWrite is declared for indexed pictures only; PictureFromImage makes those from 1-, 4- and
// 8-bit images. The option is ignored.
int32_t VEXA_WINAPI savegif(const char* name, const QELImage* image, int32_t) {
  return SaveWith(name, image,
                  [&](const Picture& p, const char* file) { return GifWrite(file, p); });
}
// The option is ignored; PngWrite takes the picture as PictureFromImage made it.
int32_t VEXA_WINAPI savepng(const char* name, const QELImage* image, int32_t) {
  return SaveWith(name, image,
                  [&](const Picture& p, const char* file) { return PngWrite(file, p); });
}

}  // extern "C"
