// The bound every build keeps on one strip or tile of a TIFF file, and the
// layout a file's first directory states (for the Windows codec, which sizes
// its buffers from it and copies its rows in bands of its blocks).
#pragma once
#include <cstdint>

namespace vexa::still {

struct TiffBlocks {
  uint32_t width = 0, height = 0;
  uint64_t bitsPerPixel = 0;  // of one plane
  // Of YCbCr samples stored together: the chroma's subsampling across and
  // down (1 x 1 for every other form) and the bits of one sample.
  uint32_t subAcross = 1, subDown = 1;
  uint64_t bitsPerSample = 0;
  bool tiled = false;
  uint64_t blockBytes = 0;   // one strip (of at most the picture's rows) or tile
  uint64_t blockHeight = 0;  // rows of one strip (at most the picture's) or tile
  uint32_t compression = 1;
  // The largest byte count of the blocks, at most the file's size.
  uint64_t largestByteCount = 0;
  uint32_t orientation = 1;
  // Of the file's own reading: the bytes of all its blocks that lie in the
  // file, and the planes (samples stored one plane each, else 1).
  uint64_t heldBytes = 0;
  uint32_t planes = 1;
  // Whether the reader holds a whole tile at once (the colour reader and the
  // system's codec do); else it decodes a tile only as far down as the
  // picture reaches.
  bool wholeTiles = true;
};

// How a TIFF picture stored in an orientation is turned to come top-down
// from the left, as libtiff's RGBA reader turns it: orientations 2 and 6 are
// mirrored across, 4 and 8 flipped down, 3 and 7 both; 1, 5 and any other
// value stay as stored (none is transposed).
struct TiffFlips {
  bool across = false, down = false;
};
TiffFlips TiffOrientationFlips(uint32_t orientation);

// The most bytes one stored byte can decode to under a TIFF compression
// scheme (rounded up); 0 for schemes without a bound kept here.
uint64_t TiffLargestExpansion(uint32_t compression);

// Whether a buffer of one strip or tile can be made for the file: no block
// passes the largest image descriptor, and none is larger than the largest
// block's bytes can decode to under the file's compression (a block that
// could never be filled is bad data, however large its picture). Under a
// scheme with no bound kept here the part of a block that the picture covers
// holds no more than the picture with its sides rounded up to 16 (the unit of
// tile sides) or 4 MiB, whichever is more: a strip is that part, and of a
// tile the rows the picture reaches down it are read; a whole tile held at
// once stays within 64 MiB beside that. Sides that SidesFit refuses fit no
// block.
bool TiffBlockFits(const TiffBlocks& b);

// The bytes a region of across x down pixels of one plane stores before
// compression: its rows, or of subsampled YCbCr its blocks of subAcross x
// subDown luma samples and their two chroma samples.
uint64_t TiffStoredBytes(const TiffBlocks& b, uint64_t across, uint64_t down);

// Whether the picture can come from the bytes its blocks hold in the file
// under the file's compression (or is small, as DataCanFill takes it): at
// most the largest expansion of the scheme, and under the codings that
// spend at least a bit on each row (CCITT) or on each 8 x 8 block (JPEG) no
// more rows or blocks than that; an uncompressed file cut short must hold its
// share (kCutShare) of the picture. A scheme with no bound kept here passes.
bool TiffPictureFits(const TiffBlocks& b);

// Reads the first directory of a TIFF file (classic or BigTIFF, either byte
// order); false when the file is no TIFF or its directory cannot be read.
bool ReadTiffBlocks(const char* name, TiffBlocks* out);

}  // namespace vexa::still
