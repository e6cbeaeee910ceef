// The input of the sound-track re-muxer: an existing Vexa file's fixed area
// (header, track tables, frame index), read and checked as the decoder checks
// a file it opens, and its frames read one at a time.
#pragma once
#include <cstdint>

#include "decoder/container/vexa_file_format.h"
#include "utility/qel_file/qel_file.h"

struct VexaMixInput {
  QELFile* file;
  uint64_t offset;  // where the movie starts in the file
  VexaFileHeader header;
  uint32_t frameBufferBytes;  // the largest frame, or less when the file holds less
  uint32_t* largestDecoded;   // header.tracks words each
  uint32_t* trackFlags;
  uint32_t* trackIds;
  uint32_t* index;  // header.indexLength + 1 words
};

// Reads the header at the input's offset and sizes the frame buffer. Null
// when it is a Vexa header the decoder would open, else the decoder's text (a
// wrong magic gives the re-muxer's own "Input file isn't a Vexa file.").
const char* VexaMixReadHeader(VexaMixInput* in);
// Reads the tables and the index into the input's arrays (sized from the
// header) and checks the index: rising words (a frame of 0 bytes, whose two
// words differ only in the key mark, repeats the picture before it), frame
// 0 after the fixed area, every frame inside the file and no
// larger than the header's largest frame. Null when they pass, else the
// decoder's text.
const char* VexaMixReadTables(VexaMixInput* in);
// Reads frame f (key marks cleared) into buffer and its size into *bytes;
// false when it could not be read whole.
bool VexaMixReadFrame(VexaMixInput* in, uint32_t f, uint8_t* buffer, uint32_t* bytes);

extern const char kVexaMixTextNotVexa[];  // "Input file isn't a Vexa file."
