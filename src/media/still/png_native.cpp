// PNG through libpng, row by row: palette files as indices with their
// palette, grey files without transparency as indices with a grey palette,
// the rest as B, G, R, A. 16-bit samples are scaled to 8 bits. The samples
// keep their values unless the file states a gamma other than sRGB's (gAMA
// without sRGB): then they are converted to sRGB. A file that ends early or is
// damaged keeps the rows that decoded.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "media/still/library_codecs.h"
#include "media/still/still_headers.h"

namespace vexa::still {
namespace {

struct Decoding {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::vector<uint8_t>* bytes = nullptr;
  size_t at = 0;
  uint32_t rowsRead = 0;
  bool pixelsStarted = false;
  size_t pieceSize = 0;  // the image data's read size (0: the library's own)
  ~Decoding() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
  auto* d = static_cast<Decoding*>(png_get_io_ptr(png));
  if (n > d->bytes->size() - d->at) png_error(png, "the file ends early");
  std::memcpy(out, d->bytes->data() + d->at, n);
  d->at += n;
}
void OnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// The library reports errors by a jump back here; everything that lives past
// the jump is in d (or the picture), none of it local.
int32_t Run(Decoding& d, Picture* p, bool headerOnly) {
  if (setjmp(png_jmpbuf(d.png))) return d.rowsRead ? QELImageDamaged : QELImageBadData;
  png_set_read_fn(d.png, &d, ReadFromMemory);
  if (d.pieceSize) png_set_compression_buffer_size(d.png, d.pieceSize);
  png_read_info(d.png, d.info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0;
  png_get_IHDR(d.png, d.info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
  if (!SidesFit(w, h)) return QELImageTooLarge;
  const bool paletted = type == PNG_COLOR_TYPE_PALETTE;
  const bool transparency = png_get_valid(d.png, d.info, PNG_INFO_tRNS) != 0;
  const bool colour = (type & PNG_COLOR_MASK_COLOR) != 0;
  const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || (!paletted && transparency);
  const bool grey = !colour && !alpha;
  p->width = w;
  p->height = h;
  p->indexed = paletted || grey;
  p->hasAlpha = !p->indexed && alpha;
  p->depth = paletted ? 8 : 8 * ((colour ? 3 : 1) + (alpha ? 1 : 0));
  png_colorp entries = nullptr;
  int count = 0;
  if (paletted && !png_get_PLTE(d.png, d.info, &entries, &count)) return QELImageBadData;
  p->colours = paletted ? uint32_t(count) : grey ? 256 : 0;
  if (headerOnly) return 0;

  png_fixed_point fileGamma = 0;
  if (!png_get_valid(d.png, d.info, PNG_INFO_sRGB) &&
      png_get_gAMA_fixed(d.png, d.info, &fileGamma) && fileGamma > 0)
    png_set_gamma_fixed(d.png, PNG_DEFAULT_sRGB, fileGamma);
  if (depth == 16) png_set_scale_16(d.png);
  if (paletted) {
    png_set_packing(d.png);
  } else {
    if (!colour && depth < 8) png_set_expand_gray_1_2_4_to_8(d.png);
    if (!grey) {
      if (transparency) png_set_tRNS_to_alpha(d.png);
      if (!colour) png_set_gray_to_rgb(d.png);
      png_set_bgr(d.png);
      if (!alpha) png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);
    }
  }
  const int passes = png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  if (png_get_rowbytes(d.png, d.info) != size_t(w) * (p->indexed ? 1 : 4)) return QELImageBadData;
  if (int32_t e = p->Allocate(w, h, p->indexed)) return e;
  d.pixelsStarted = true;
  if (paletted) {  // after the update: the entries carry any gamma change
    png_get_PLTE(d.png, d.info, &entries, &count);
    for (int i = 0; i < count && i < 256; ++i)
      p->palette[i * 4] = entries[i].blue, p->palette[i * 4 + 1] = entries[i].green,
                     p->palette[i * 4 + 2] = entries[i].red, p->palette[i * 4 + 3] = 0;
  } else if (grey) {
    for (uint32_t i = 0; i < 256; ++i)
      std::memset(p->palette + i * 4, int(i), 3), p->palette[i * 4 + 3] = 0;
  }
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < h; ++y) {
      png_read_row(d.png, p->Row(y), nullptr);
      ++d.rowsRead;
    }
  return 0;
}

// One decode of the file's bytes; pieceSize as in Decoding.
int32_t Decode(const std::vector<uint8_t>& bytes, Picture* p, bool headerOnly, size_t pieceSize,
               bool* pixelsStarted) {
  Decoding d;
  d.bytes = &bytes;
  d.pieceSize = pieceSize;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (d.png) d.info = png_create_info_struct(d.png);
  if (!d.info) return QELImageNoMemory;
  const int32_t status = Run(d, p, headerOnly);
  *pixelsStarted = d.pixelsStarted;
  return status;
}

}  // namespace

int32_t PngRead(const char* name, Picture* p, bool headerOnly) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(name, &bytes)) return QELImageNoFile;
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8)) return QELImageBadData;
  StillBytes header(bytes.data(), bytes.size());
  if (int32_t e = CheckPng(header)) return e;
  bool started = false;
  const int32_t status = Decode(bytes, p, headerOnly, 0, &started);
  if (!started || (status != QELImageBadData && status != QELImageDamaged)) return status;
  // The image data failed: read it again in small pieces, so that only the
  // rows of the last piece before the damage are lost.
  return Decode(bytes, p, headerOnly, 64, &started);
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
