// The bound every build keeps on one strip or tile of a TIFF file, and the
// layout a file's first directory states (for the Windows codec, which sizes
// its buffers from it).
#pragma once
#include <cstdint>

namespace vexa::still {

// Whether one strip or tile of blockBytes fits in a buffer that the picture
// bounds. A strip holds at most the picture's rows. A tile may reach past
// the picture's edges, as writers use tiles of 256 x 256 for small pictures,
// while it holds no more than the picture with its sides rounded up to 16
// (the unit of tile sides) or 4 MiB, whichever is more. No block passes the
// largest image descriptor. bitsPerPixel counts the samples of one plane;
// sides that SidesFit refuses fit no block.
bool TiffBlockFits(uint64_t blockBytes, uint32_t width, uint32_t height, uint64_t bitsPerPixel,
                   bool tiled);

struct TiffBlocks {
  uint32_t width = 0, height = 0;
  uint64_t bitsPerPixel = 0;  // of one plane
  bool tiled = false;
  uint64_t blockBytes = 0;  // one strip (of at most the picture's rows) or tile
};

// Reads the first directory of a TIFF file (classic or BigTIFF, either byte
// order); false when the file is no TIFF or its directory cannot be read.
bool ReadTiffBlocks(const char* name, TiffBlocks* out);

}  // namespace vexa::still
