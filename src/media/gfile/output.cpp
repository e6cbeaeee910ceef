/*
 * Fills the output frame. The buffer is allocated once. Each later call copies the visible window
 * of the current frame into it row by row, turning each source pixel into a 32-bit word, a palette
 * index, a remapped index or the nearest palette entry, as the chosen converter says.
 * GFileAllocOutput must run before the copy, since it turns outputPitch from pixels into bytes,
 * the unit the row copy steps by.
 */
#include "media/gfile/output.h"

#include <cstring>

#include "media/palette/palette.h"

namespace vexa::media {

bool GFileAllocOutput(GFile* g) {
  // The early return also keeps outputPitch from being scaled to bytes a second time.
  if (g->outputBuffer) return true;
  const uint32_t pitch = g->trueColour ? g->outputPitch * 4 : g->outputPitch;
  // Rows are rounded up to a multiple of 4, so a height of 239 allocates 240 rows.
  const uint64_t bytes = uint64_t{pitch} * ((g->outputHeight + 3) & ~3u);
  if (bytes == 0 || bytes >= 0x7FFFFFFFull) return false;
  g->outputBuffer = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(bytes)));
  if (!g->outputBuffer) return false;
  std::memset(g->outputBuffer, 0, static_cast<size_t>(bytes));
  // From here on outputPitch counts bytes, not pixels.
  g->outputPitch = pitch;
  return true;
}

namespace {

// Widens pixel x to one word whose top byte is zero unless a 32-bit source keeps alpha. 16-bit
// input is read as three 5-bit fields, each shifted up 3, so 0x7FFF gives 0xF8F8F8.
uint32_t Pixel32(const GFile* g, const uint8_t* row, uint32_t x) {
  switch (g->currentBits) {
    case 32: {
      uint32_t p;
      std::memcpy(&p, row + 4 * x, 4);
      return g->keepAlpha ? p : (p & 0x00FFFFFFu);
    }
    case 24:
      return row[3 * x] | row[3 * x + 1] << 8 | uint32_t{row[3 * x + 2]} << 16;
    case 16: {
      const uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
      return ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
    }
    // Even x reads the low nibble and odd x the high one.
    case 4: {
      const uint8_t* e = g->sourcePalette + 3 * ((row[x / 2] >> (4 * (x & 1))) & 15);
      return uint32_t{e[0]} << 16 | e[1] << 8 | e[2];
    }
    default: {
      const uint8_t* e = g->sourcePalette + 3 * row[x];
      return uint32_t{e[0]} << 16 | e[1] << 8 | e[2];
    }
  }
}

// 16-bit pixels go to the key straight from their raw 5-5-5 value; other depths are split into the
// three low bytes of the widened word.
uint32_t KeyOf(const GFile* g, const uint8_t* row, uint32_t x) {
  if (g->currentBits == 16) return ColourKey555(row[2 * x] | row[2 * x + 1] << 8);
  const uint32_t p = Pixel32(g, row, x);
  return ColourKey((p >> 16) & 255, (p >> 8) & 255, p & 255);
}

uint8_t Index(const GFile* g, const uint8_t* row, uint32_t x) {
  return g->currentBits == 4 ? static_cast<uint8_t>((row[x / 2] >> (4 * (x & 1))) & 15) : row[x];
}

}  // namespace

void GFileWriteOutput(GFile* g, GFileConverter c) {
  if (!g->outputBuffer || !g->windowPointer) return;
  const uint32_t bytesPerPixel = g->trueColour ? 4 : 1;
  uint8_t* out = g->outputBuffer;
  // Negative offsets start the copy that many pixels to the right or rows down in the buffer.
  if (g->leftOffset < 0) out += static_cast<size_t>(-int64_t{g->leftOffset}) * bytesPerPixel;
  if (g->topOffset < 0) out += static_cast<size_t>(-int64_t{g->topOffset}) * g->outputPitch;
  const uint8_t* in = g->windowPointer;
  for (uint32_t y = 0; y < g->visibleHeight; ++y) {
    switch (c) {
      case GFileConverter::kTrueColour: {
        auto* o = reinterpret_cast<uint32_t*>(out);
        if (g->currentBits == 32 && g->keepAlpha) {
          std::memcpy(o, in, size_t{g->visibleWidth} * 4);
        } else if (g->currentBits == 32) {
          for (uint32_t x = 0; x < g->visibleWidth; ++x) {
            uint32_t p;
            std::memcpy(&p, in + 4 * x, 4);
            p &= 0x00FFFFFFu;
            std::memcpy(o + x, &p, 4);
          }
        } else {
          for (uint32_t x = 0; x < g->visibleWidth; ++x) {
            const uint32_t p = Pixel32(g, in, x);
            std::memcpy(o + x, &p, 4);
          }
        }
        break;
      }
      case GFileConverter::kCopy8:
        if (g->currentBits == 8) {
          std::memcpy(out, in, g->visibleWidth);
        } else {
          for (uint32_t x = 0; x < g->visibleWidth; ++x) out[x] = Index(g, in, x);
        }
        break;
      case GFileConverter::kRemap:
        for (uint32_t x = 0; x < g->visibleWidth; ++x) out[x] = g->remapTable[Index(g, in, x)];
        break;
      case GFileConverter::kNearest:
        for (uint32_t x = 0; x < g->visibleWidth; ++x)
          out[x] = static_cast<uint8_t>(NearestPaletteIndex(
              g->outputPalette, g->paletteFirst, g->paletteCount, KeyOf(g, in, x), g->colourCache));
        break;
    }
    out += g->outputPitch;
    in += g->framePitch;
  }
}

}  // namespace vexa::media
