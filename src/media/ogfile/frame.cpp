/*
 * Copies incoming frames into the writer's three pictures. BuildDib lays out one block (the
 * 40-byte header, a 1024-byte colour table for 8-bit output, then the rows) and records where the
 * table and the top row sit. CopyToDib and CopyToImage both go through CopyRows, which walks input
 * rows top first and writes row y at first + y * step, so a negative step stores the rows
 * bottom-up. CopyToFlicRows copies index bytes only.
 */
#include "media/ogfile/frame.h"

#include <cstring>

#include "common/memory.h"

namespace vexa::ogfile {
namespace {

// inputPitch counts pixels, so 32-bit input rows take 4 bytes per pixel: a pitch of 640 gives 2560
// bytes.
inline size_t InputRowBytes(const OGFile& f) {
  return size_t(f.inputPitch) * (f.input32 ? 4 : 1);
}

// Rows of the frame into a picture whose top row is at first, rows step apart
// (negative for bottom-up pictures).
void CopyRows(const OGFile& f, const uint8_t* pixels, const uint8_t* palette, uint8_t* first,
              intptr_t step, uint32_t outBits) {
  const size_t inRow = InputRowBytes(f);
  for (uint32_t y = 0; y < f.height; ++y) {
    const uint8_t* s = pixels + y * inRow;
    uint8_t* d = first + intptr_t(y) * step;
    // 8-bit output copies the indices as they are; the palette is handled separately.
    if (outBits == 8) {
      std::memcpy(d, s, f.width);
    } else if (f.input32) {
      for (uint32_t x = 0; x < f.width; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    } else {
      for (uint32_t x = 0; x < f.width; ++x, d += 3) {
        // For 8-bit input into 24-bit output, each index looks up R, G, B and stores them as B, G,
        // R.
        const uint8_t* c = palette + 3 * s[x];
        d[0] = c[2];
        d[1] = c[1];
        d[2] = c[0];
      }
    }
  }
}

// 256 x R, G, B into 256 x B, G, R, 0.
void PaletteToQuads(const uint8_t* rgb, uint8_t* quads) {
  for (int i = 0; i < 256; ++i) {
    quads[4 * i + 0] = rgb[3 * i + 2];
    quads[4 * i + 1] = rgb[3 * i + 1];
    quads[4 * i + 2] = rgb[3 * i + 0];
    quads[4 * i + 3] = 0;
  }
}

}  // namespace

bool BuildDib(OGFile& f) {
  const uint64_t rowBytes = DibRowBytes(f.outputBits, f.width);
  const uint64_t imageBytes = rowBytes * f.height;
  const uint32_t tableBytes = f.outputBits == 8 ? 256 * 4 : 0;
  const uint64_t total = sizeof(DibHeader) + tableBytes + imageBytes;
  // The allocator takes 32 bits: 24-bit 32767 x 32767 needs 98304 x 32767, about 3.2 GB, and is
  // refused.
  if (total > 0x7FFFFFFF) return false;
  f.dib = static_cast<uint8_t*>(utilmalloc(uint32_t(total)));
  if (!f.dib) return false;
  std::memset(f.dib, 0, size_t(total));
  DibHeader h = {};
  h.size = sizeof(DibHeader);
  h.width = int32_t(f.width);
  h.height = int32_t(f.height);
  h.planes = 1;
  h.bitCount = uint16_t(f.outputBits);
  h.sizeImage = uint32_t(imageBytes);
  h.colorsUsed = f.outputBits == 8 ? 256 : 0;
  std::memcpy(f.dib, &h, sizeof h);
  f.dibPalette = tableBytes ? f.dib + sizeof(DibHeader) : nullptr;
  // Entry i gets blue, green and red equal to i, with a 0 fourth byte.
  for (uint32_t i = 0; i < tableBytes; ++i)  // a grey ramp until the first palette
    f.dibPalette[i] = i % 4 == 3 ? 0 : uint8_t(i / 4);
  uint8_t* bits = f.dib + sizeof(DibHeader) + tableBytes;
  // The top row is last in memory and the pitch is negative; for 8-bit width 10, rowBytes = (80 +
  // 31) / 32 * 4 = 12.
  f.dibFirstRow = bits + (f.height - 1) * rowBytes;
  f.dibPitch = -int32_t(rowBytes);
  return true;
}

void CopyToDib(OGFile& f, const uint8_t* pixels, const uint8_t* palette) {
  // The DIB's colour table is refreshed from each frame's palette.
  if (f.outputBits == 8) PaletteToQuads(palette, f.dibPalette);
  CopyRows(f, pixels, palette, f.dibFirstRow, f.dibPitch, f.outputBits);
}

void CopyToImage(OGFile& f, const uint8_t* pixels, const uint8_t* palette) {
  QELImage& image = f.imageDescriptor;
  if (f.outputBits == 8) {
    PaletteToQuads(palette, image.palette);
    image.colours = 256;
  }
  CopyRows(f, pixels, palette, f.imageFirstRow, f.imagePitch, f.outputBits);
  image.imageType = 0;
}

void CopyToFlicRows(Writer& w, const uint8_t* pixels) {
  const OGFile& f = w.pub;
  // Only width bytes per row are copied, so the margin up to flicWidth keeps the zeros set at
  // create.
  for (uint32_t y = 0; y < f.height; ++y)
    std::memcpy(w.flicRows + size_t(y) * w.flicWidth, pixels + y * size_t(f.inputPitch), f.width);
}

}  // namespace vexa::ogfile
