// GIF through giflib, walked record by record so that every image's size is
// checked before anything is allocated: the picture is the first image at its
// own size (as the Windows codec gives it), the rest are counted.
#include <gif_lib.h>

#include <cstring>

#include "media/still/library_codecs.h"
#include "media/still/still_headers.h"

namespace vexa::still {
namespace {

struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

// Serves as giflib's read callback over the in-memory file. It copies at most n bytes from the
// cursor and returns how many it copied, so a short count marks the end. With 10 bytes left and n
// of 256 it copies 10 and returns 10.
int ReadMemory(GifFileType* g, GifByteType* out, int n) {
  auto* m = static_cast<Memory*>(g->UserData);
  const size_t left = m->bytes->size() - m->at;
  const size_t take = size_t(n) < left ? size_t(n) : left;
  if (take) std::memcpy(out, m->bytes->data() + m->at, take);
  m->at += take;
  return int(take);
}

// Turns a giflib map, which is R,G,B, into the picture's palette of 4-byte B,G,R,0 entries,
// keeping at most 256 colours. A null map leaves the palette and its count as they were. Walk
// calls this for the screen map, and again for the first image's own map, which then replaces it.
void UseColourMap(const ColorMapObject* map, Picture* p) {
  if (!map) return;
  const int n = map->ColorCount < 256 ? map->ColorCount : 256;
  p->colours = uint32_t(n);
  for (int i = 0; i < n; ++i) {
    p->palette[i * 4] = map->Colors[i].Blue;
    p->palette[i * 4 + 1] = map->Colors[i].Green;
    p->palette[i * 4 + 2] = map->Colors[i].Red;
    p->palette[i * 4 + 3] = 0;
  }
}

// Reads and throws away the current image's coded sub-blocks up to the null block, so that the
// next record read starts after this image.
bool SkipCodes(GifFileType* g) {
  int size;
  GifByteType* block;
  if (DGifGetCode(g, &size, &block) == GIF_ERROR) return false;
  while (block)
    if (DGifGetCodeNext(g, &block) == GIF_ERROR) return false;
  return true;
}

// Decodes the image just described into the picture: 0, or (when the data
// ends early or is damaged) the damaged result with the lines that decoded.
int32_t DecodeImage(GifFileType* g, Picture* p) {
  // Interlaced rows arrive in four passes, starting at rows 0, 4, 2 and 1 with steps of 8, 8, 4
  // and 2. With a height of 10 they are 0,8 then 4 then 2,6 then 1,3,5,7,9, which makes every row
  // exactly once.
  const GifImageDesc& d = g->Image;
  std::vector<GifPixelType> line(size_t(d.Width));
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = d.Interlace ? 4 : 1;
  uint32_t lines = 0;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1) {
      // A failure before any row is bad data. A later failure gives the damaged result, and the
      // rows already copied stay in the picture.
      if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR)
        return lines ? QELImageDamaged : QELImageBadData;
      std::memcpy(p->Row(uint32_t(y)), line.data(), size_t(d.Width));
      ++lines;
    }
  return 0;
}

// Reads records until the trailer or an error. Only the first image sets the size and palette and
// is decoded, unless headerOnly is set. Every later image has its codes skipped and is only
// counted. Once one image has been counted, a later error ends the walk with success.
int32_t Walk(GifFileType* g, Picture* p, bool headerOnly) {
  UseColourMap(g->SColorMap, p);
  p->indexed = true;
  p->depth = 8;
  p->imageCount = 0;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g, &type) == GIF_ERROR) break;  // a missing trailer ends the count
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext;
      if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) break;
      while (ext)
        if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(g) == GIF_ERROR) break;
    const GifImageDesc& d = g->Image;
    if (d.Width <= 0 || d.Height <= 0) break;
    if (!SidesFit(uint32_t(d.Width), uint32_t(d.Height)))
      return p->imageCount ? 0 : QELImageTooLarge;
    if (p->imageCount++ == 0) {
      const uint32_t w = uint32_t(d.Width), h = uint32_t(d.Height);
      p->width = w, p->height = h;
      if (d.ColorMap) UseColourMap(d.ColorMap, p);
      // With neither a screen map nor a local map there is no palette to index.
      if (!p->colours) return QELImageBadData;
      if (headerOnly) {
        if (!SkipCodes(g)) break;
        continue;
      }
      // The allocation comes only after SidesFit has passed for this image.
      if (int32_t e = p->Allocate(w, h, true)) return e;
      if (int32_t e = DecodeImage(g, p)) return e;
    } else if (!SkipCodes(g)) {
      break;
    }
  }
  return p->imageCount ? 0 : QELImageBadData;
}

}  // namespace

// CheckGif bounds the sides and the coded data from the raw bytes before giflib sees them. giflib
// then reads the same vector through ReadMemory.
int32_t GifRead(const char* name, Picture* p, bool headerOnly) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(name, &bytes)) return QELImageNoFile;
  StillBytes header(bytes.data(), bytes.size());
  if (int32_t e = CheckGif(header)) return e;
  Memory m{&bytes, 0};
  int error = 0;
  GifFileType* g = DGifOpen(&m, ReadMemory, &error);
  if (!g) return QELImageBadData;
  // Closed however the walk ends (it may run out of memory).
  struct Closer {
    GifFileType* g;
    ~Closer() {
      int error = 0;
      DGifCloseFile(g, &error);
    }
  } closer{g};
  return Walk(g, p, headerOnly);
}

// Writes one non-interlaced image of the whole picture, with a 256-entry screen map built from the
// palette. Only indexed pictures are accepted.
int32_t GifWrite(const char* name, const Picture& p) {
  if (!p.indexed) return QELImageUnsupported;
  std::vector<GifPixelType> row(p.width);  // before the library holds anything
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = GifColorType{p.palette[i * 4 + 2], p.palette[i * 4 + 1], p.palette[i * 4]};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  int error = 0;
  GifFileType* g = name && map ? EGifOpenFileName(name, false, &error) : nullptr;
  if (!g) {
    GifFreeMapObject(map);
    return QELImageWriteError;
  }
  // The screen uses colour resolution 8 and background 0. The image has no local map and is not
  // interlaced.
  bool ok = EGifPutScreenDesc(g, int(p.width), int(p.height), 8, 0, map) != GIF_ERROR &&
            EGifPutImageDesc(g, 0, 0, int(p.width), int(p.height), false, nullptr) != GIF_ERROR;
  for (uint32_t y = 0; ok && y < p.height; ++y) {
    // The row is copied into a writable buffer because EGifPutLine takes a non-const pointer.
    std::memcpy(row.data(), p.Row(y), p.width);
    ok = EGifPutLine(g, row.data(), int(p.width)) != GIF_ERROR;
  }
  // The file is closed even after a failed line, and the result needs every step to have
  // succeeded.
  ok = EGifCloseFile(g, &error) != GIF_ERROR && ok;
  GifFreeMapObject(map);
  return ok ? 0 : QELImageWriteError;
}

}  // namespace vexa::still
