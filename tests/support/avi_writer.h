// A test-side AVI 1.0 writer for the forms our own writers never make: the
// standard 'rec ' interleave (each frame's video and sound chunks in one
// list, the lists in the index too) and files without an idx1 index; and a
// walker that lists where a file's chunks lie.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vexatest {

struct RawAvi {
  uint32_t width = 8, height = 4;  // 24-bit bottom-up frames
  uint32_t frames = 12;
  uint32_t rate = 25, scale = 1;  // frames a second = rate / scale
  uint32_t soundRate = 0;         // 16-bit stereo PCM; 0: no sound stream
  bool recLists = false;          // each frame's chunks inside LIST 'rec '
  bool index = true;              // an idx1 after movi
  // The main header's has-index flag without an idx1 (index false).
  bool claimIndex = false;
  // Frames in a second RIFF 'AVIX' after the first (the headers' stream
  // lengths count them, the main header's frame count does not), with the
  // OpenDML indexes (a super index in each stream list, a standard index
  // in each movi list) or without.
  uint32_t furtherFrames = 0;
  bool openDmlIndex = false;
  bool rle8 = false;  // 8-bit frames coded RLE8, with a palette of 256 greys
};

// The file's bytes. Frame i's pixels and its sound (soundRate / frames a
// second samples, sound first in a 'rec ' list) are patterns of i.
// RawAviSound gives the sound of every frame, further ones included.
std::vector<uint8_t> BuildRawAvi(const RawAvi& avi);
// The sound bytes the file holds, in order.
std::vector<uint8_t> RawAviSound(const RawAvi& avi);

// One chunk of a file as it lies: its id, the offset of its header and the
// end of its data (padding excluded). Lists are given with their whole
// extent; their contents follow them.
struct ChunkPlace {
  std::string id;  // the chunk id, or "LIST xxxx"
  size_t start, end;
};
std::vector<ChunkPlace> WalkRiff(const std::vector<uint8_t>& bytes);

}  // namespace vexatest
