// PNG through libpng's simplified interface: palette files as indices with
// their palette, grey as indices with a grey palette, the rest as B, G, R, A.
#include <png.h>

#include <cstring>

#include "media/still/library_codecs.h"

namespace vexa::still {

int32_t PngRead(const char* name, Picture* p, bool headerOnly) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(name, &bytes)) return QELImageNoFile;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return QELImageBadData;
  if (!SidesFit(image.width, image.height)) {
    png_image_free(&image);
    return QELImageTooLarge;
  }
  const bool paletted = image.format & PNG_FORMAT_FLAG_COLORMAP;
  const bool grey =
      !(image.format & PNG_FORMAT_FLAG_COLOR) && !(image.format & PNG_FORMAT_FLAG_ALPHA);
  p->width = image.width;
  p->height = image.height;
  p->indexed = paletted || grey;
  p->hasAlpha = !p->indexed && (image.format & PNG_FORMAT_FLAG_ALPHA);
  p->depth = paletted ? 8 : 8 * PNG_IMAGE_PIXEL_CHANNELS(image.format);
  p->colours = paletted ? image.colormap_entries : grey ? 256 : 0;
  if (headerOnly) {
    png_image_free(&image);
    return 0;
  }
  if (int32_t e = p->Allocate(image.width, image.height, p->indexed)) {
    png_image_free(&image);
    return e;
  }
  uint8_t colormap[256 * 4] = {};
  image.format = paletted ? PNG_FORMAT_BGRA_COLORMAP : grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGRA;
  if (!png_image_finish_read(&image, nullptr, p->pixels.data(), 0, paletted ? colormap : nullptr))
    return QELImageBadData;
  if (paletted) {
    p->colours = image.colormap_entries;
    for (uint32_t i = 0; i < 256; ++i)
      std::memcpy(p->palette + i * 4, colormap + i * 4, 3), p->palette[i * 4 + 3] = 0;
  } else if (grey) {
    for (uint32_t i = 0; i < 256; ++i)
      std::memset(p->palette + i * 4, int(i), 3), p->palette[i * 4 + 3] = 0;
  }
  return 0;
}

int32_t PngWrite(const char* name, const Picture& p) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = p.width;
  image.height = p.height;
  std::vector<uint8_t> pixels;
  uint8_t colormap[256 * 3];
  if (p.indexed) {
    image.format = PNG_FORMAT_BGR_COLORMAP;
    image.colormap_entries = 256;
    for (uint32_t i = 0; i < 256; ++i) std::memcpy(colormap + i * 3, p.palette + i * 4, 3);
    pixels = p.pixels;
  } else if (p.hasAlpha) {
    image.format = PNG_FORMAT_BGRA;
    pixels = p.pixels;
  } else {
    image.format = PNG_FORMAT_BGR;
    pixels.resize(size_t(p.width) * p.height * 3);
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
      std::memcpy(&pixels[i * 3], &p.pixels[i * 4], 3);
  }
  const int ok =
      png_image_write_to_file(&image, name, 0, pixels.data(), 0, p.indexed ? colormap : nullptr);
  png_image_free(&image);
  return ok ? 0 : QELImageWriteError;
}

}  // namespace vexa::still
