// Opening an RLA file: the header checks, the scanline table and the panels.
#include <cstring>

#include "common/memory.h"
#include "media/rla/rla.h"

namespace vexa::rla {

uint32_t RlaExtraPanels(uint32_t bits) {
  // For example, Z together with U gives 3 panels, and U alone gives 2.
  if ((bits & kN) || ((bits & kZ) && (bits & kU))) return 3;
  if (bits & kU) return 2;
  if (bits & kZ) return 1;
  return 0;
}

}  // namespace vexa::rla

namespace {

using namespace vexa::rla;

// Big-endian, like U32 below.
int32_t S16(const uint8_t* p) {
  return static_cast<int16_t>(p[0] << 8 | p[1]);
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
// An inclusive span in either order: 0 and 639, or 639 and 0, both give 640.
uint32_t Side(int32_t a, int32_t b) {
  return static_cast<uint32_t>(a > b ? a - b : b - a) + 1;
}

}  // namespace

// For example, "(ZU)" sets bits 0 and 3, giving 9.
uint32_t RlaParseChannels(const char* text) {
  if (!text) return 0;
  const char* open = std::strchr(text, '(');
  if (!open) return 0;
  uint32_t bits = 0;
  for (const char* c = open + 1; *c && *c != ')'; ++c) {
    const char* at = std::strchr(kLetters, *c);
    if (at && *c) bits |= 1u << (at - kLetters);
  }
  return bits;
}

RlaReader* RlaOpen(const char* name) {
  if (!name) return nullptr;
  QELFile* file = QELFileOpen(4096, name, QELFileModeRead);
  if (!file) return nullptr;
  uint8_t h[kHeaderBytes];
  const uint64_t fileSize = QELFileSize(file);
  // The header must be read whole and the file size must fit in 32 bits.
  bool ok = QELFileGet(file, h, kHeaderBytes) == kHeaderBytes && fileSize <= UINT32_MAX;
  const uint32_t width = Side(S16(h + 8), S16(h + 10));
  const uint32_t height = Side(S16(h + 12), S16(h + 14));
  const int32_t revision = S16(h + 26);
  ok = ok && width <= kMaxSide && height <= kMaxSide && S16(h + 20) == 3 && S16(h + 658) == 8 &&
       S16(h + 662) == 8 && (revision == -2 || revision == -3);
  // The offset table follows the header with 4 bytes per row, so a height of 480 puts the data at
  // 2660.
  const uint32_t dataStart = kHeaderBytes + 4 * height;
  ok = ok && dataStart <= fileSize;
  RlaReader* r = nullptr;
  uint32_t* offsets = nullptr;
  if (ok) {
    // offsets is requested in the same commit as the reader and is used only when that commit
    // succeeds.
    VexaGroupAllocAdd(&offsets, 4 * height);
    r = static_cast<RlaReader*>(VexaGroupAllocCommit(sizeof(RlaReader)));
  }
  uint8_t* table = nullptr;
  if (r) table = static_cast<uint8_t*>(utilmalloc(4 * height));
  if (!r || !table || QELFileGet(file, table, 4 * height) != 4 * height) {
    utilfree(table);
    utilfree(r);
    QELFileClose(file);
    return nullptr;
  }
  std::memset(r, 0, sizeof *r);
  r->file = file;
  r->fileSize = static_cast<uint32_t>(fileSize);
  r->dataStart = dataStart;
  r->dataSize = r->fileSize - dataStart;
  r->width = width;
  r->height = height;
  r->mattePresent = S16(h + 22) != 0;
  r->offsets = offsets;
  // Offsets made relative to the data; a scanline outside it stays blank.
  const bool bottomUp = S16(h + 12) < S16(h + 14);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t at = U32(table + 4 * y);
    const uint32_t relative =
        at >= dataStart && at - dataStart < r->dataSize ? at - dataStart : kNoScanline;
    offsets[bottomUp ? height - 1 - y : y] = relative;
  }
  utilfree(table);
  char text[65];
  // The 64 header bytes are copied and terminated before they are parsed.
  std::memcpy(text, h + 400, 64);
  text[64] = 0;
  r->auxBits = RlaParseChannels(text);
  r->rowWidth = width * (1 + RlaExtraPanels(r->auxBits));
  // The picture is no larger than what the scanline data can decode to, so
  // a tiny file never sizes a large frame; a small picture is read whatever
  // its data holds.
  const uint64_t pixels = uint64_t{r->rowWidth} * height;
  // For example, 4096 x 4096 colour alone is 64 MiB, well over the small limit. It therefore needs
  // at least 16777216 / 64 = 262144 bytes of data.
  if (pixels * 4 > kSmallPictureBytes && pixels > uint64_t{kPixelsPerDataByte} * r->dataSize) {
    QELFileClose(file);
    utilfree(r);
    return nullptr;
  }
  return r;
}

void RlaClose(RlaReader* r) {
  // A reader with zero width is left untouched.
  if (!r || r->width == 0) return;
  QELFileClose(r->file);
  utilfree(r);
}
