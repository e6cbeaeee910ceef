// JPEG through libjpeg-turbo: grey files as indices with a grey palette, the
// rest as B, G, R (CMYK and YCCK files through their CMYK samples, stored
// inverted when the file carries the Adobe marker); written from B, G, R at a
// quality of 1 to 100. The library reports errors by a jump back to the call,
// so the functions that set the jump hold no objects that need destroying.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>  // needs size_t and FILE first
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>

#include "media/still/library_codecs.h"
#include "media/still/still_headers.h"
#include "platform/written_stream.h"

namespace vexa::still {
namespace {

struct ErrorJump {
  jpeg_error_mgr manager;  // first: the library's pointer is also ours
  jmp_buf jump;
  bool truncated;
  uint32_t rowsRead;
};

void OnError(j_common_ptr c) {
  std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1);
}
// Warnings are not printed; data that ends early makes a damaged picture (the
// library fills the rest as if the missing data were flat).
void OnMessage(j_common_ptr c, int level) {
  if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF)
    reinterpret_cast<ErrorJump*>(c->err)->truncated = true;
}

jpeg_error_mgr* Errors(ErrorJump* e) {
  jpeg_std_error(&e->manager);
  e->manager.error_exit = OnError;
  e->manager.emit_message = OnMessage;
  e->truncated = false;
  e->rowsRead = 0;
  return &e->manager;
}

int32_t Decode(const std::vector<uint8_t>& bytes, Picture* p, bool headerOnly) {
  jpeg_decompress_struct d;
  ErrorJump errors;
  d.err = Errors(&errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&d);
    return errors.rowsRead ? QELImageDamaged : QELImageBadData;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  if (!SidesFit(d.image_width, d.image_height)) {
    jpeg_destroy_decompress(&d);
    return QELImageTooLarge;
  }
  const bool grey = d.num_components == 1;
  p->width = d.image_width;
  p->height = d.image_height;
  p->indexed = grey;
  p->depth = 8 * d.num_components;
  p->colours = grey ? 256 : 0;
  if (grey)
    for (uint32_t i = 0; i < 256; ++i)
      std::memset(p->palette + i * 4, int(i), 3), p->palette[i * 4 + 3] = 0;
  if (headerOnly) {
    jpeg_destroy_decompress(&d);
    return 0;
  }
  if (int32_t e = p->Allocate(d.image_width, d.image_height, grey)) {
    jpeg_destroy_decompress(&d);
    return e;
  }
  const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  d.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = p->Row(d.output_scanline);
    if (jpeg_read_scanlines(&d, &row, 1) != 1) break;
    if (cmyk) CmykToBgr(row, p->width, d.saw_Adobe_marker);
    if (!errors.truncated) errors.rowsRead = d.output_scanline;
  }
  if (d.output_scanline < d.output_height) errors.truncated = true;
  // A progressive file is read whole before its first row: cut short, every
  // row still comes, with less detail.
  if (errors.truncated && d.progressive_mode) errors.rowsRead = d.output_scanline;
  jpeg_abort_decompress(&d);
  jpeg_destroy_decompress(&d);
  if (!errors.truncated) return 0;
  return errors.rowsRead ? QELImageDamaged : QELImageBadData;
}

int32_t Encode(FILE* f, const Picture& p, const std::vector<uint8_t>& bgrx, int quality) {
  jpeg_compress_struct c;
  ErrorJump errors;
  c.err = Errors(&errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&c);
    return QELImageWriteError;
  }
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = p.width;
  c.image_height = p.height;
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(bgrx.data()) + size_t(c.next_scanline) * p.width * 4;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return 0;
}

}  // namespace

int32_t JpegRead(const char* name, Picture* p, bool headerOnly) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(name, &bytes)) return QELImageNoFile;
  StillBytes header(bytes.data(), bytes.size());
  if (int32_t e = CheckJpeg(header)) return e;
  return Decode(bytes, p, headerOnly);
}

int32_t JpegWrite(const char* name, const Picture& p, int32_t quality) {
  std::vector<uint8_t> bgrx(size_t(p.width) * p.height * 4);
  for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
    std::memcpy(&bgrx[i * 4], p.indexed ? p.palette + p.pixels[i] * 4 : &p.pixels[i * 4], 4);
  FILE* f = name ? std::fopen(name, "wb") : nullptr;
  if (!f) return QELImageWriteError;
  const int32_t status = Encode(f, p, bgrx, quality < 1 ? 1 : quality > 100 ? 100 : quality);
  return (plat::CloseWrittenStream(f) && status == 0) ? 0 : QELImageWriteError;
}

}  // namespace vexa::still
