// KavinOutputDesc: where and how a handle's frames are painted (made by
// KavinSetOutput, read by the video decoder), with the change map.
#pragma once
#include <cstdint>

#include "kavrin/trees.h"

struct KavinOutputDesc {
  uint8_t directOutput;  // 1: the picture goes straight into the caller's buffer
  uint8_t doubledRows;   // 1: every coded row is painted on two buffer rows
  uint8_t format;        // 2: version-4 full blocks (a "KVN4" stream), else 0
  uint8_t spare;
  uint8_t* firstBlock;    // the picture's top-left pixel
  uint32_t blocksPerRow;  // width / 4
  uint32_t blockRows;     // decoded rows / 4
  int32_t rowStep;        // bytes between the buffer rows of two coded rows' paintings
  uint32_t rowsPerBlock;  // buffer rows a block covers: 4, or 8 with doubled rows
  uint32_t width;         // pixels
  uint32_t decodedRows;
  uint32_t bytes;      // this record with its change map
  uint32_t mapBytes;   // the change map: one byte per 16 blocks, plus the end byte
  uint8_t* changeMap;  // follows the record
};

// ((width x height) >> 8) + 32, an unsigned 32-bit product.
uint32_t KavinChangeMapSize(uint32_t width, uint32_t height);

// Decodes one frame's video bits (bits .. end) into the descriptor's picture;
// false when they cannot be the frame's (zeros where a download has not yet
// arrived): the picture's blocks took more bits than bits .. end holds, or
// the bits are all zero and leave a word or more unused.
bool KavinDecodeVideo(const uint8_t* bits, const uint8_t* end, vexa::kavrin::KavinTreeBlock* trees,
                      KavinOutputDesc* out);
