// Test clips for the AVI layer: uncompressed pictures of 8 bits (with palette
// changes), 16, 24 and 32 bits and a PCM tone, written through the layer and
// compared after reading back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/avi/avi.h"

namespace vexatest {

struct AviClip {
  int32_t width = 0, height = 0;
  uint16_t bits = 24;
  uint32_t rate = 25, scale = 1;
  // Per frame: the format (bitmap header and, for 8 bits, the palette) and
  // the bottom-up pixels.
  std::vector<std::vector<uint8_t>> formats;
  std::vector<std::vector<uint8_t>> pixels;
  // Sound: PCM at soundRate, with soundChunks bytes per frame; its stream
  // format is stored with soundFormatBytes bytes (16, or 18 with the extra
  // size word most writers add).
  uint32_t soundRate = 0;
  uint16_t soundBits = 16, soundChannels = 2;
  uint32_t soundFormatBytes = 18;
  std::vector<uint8_t> sound;
  std::vector<uint32_t> soundChunks;
};

// A clip with moving content; 8-bit clips change palette entries on frame 2
// and, with two palette changes, on frame 4; sound (16-bit stereo) follows
// each frame when soundRate is not 0.
AviClip MakeAviClip(int32_t width, int32_t height, uint16_t bits, uint32_t frames,
                    uint32_t soundRate, uint32_t paletteChanges = 2);
// Gives the clip sound of the given form instead, in uneven chunks of whole
// blocks, one per frame.
void MakeAviClipSound(AviClip* clip, uint32_t rate, uint16_t bits, uint16_t channels);

// What a reader is known to get wrong on these machines.
struct AviReaderQuirks {
  bool keepsFirstPalette = false;    // applies no palette changes
  bool soundLengthInWrites = false;  // reports the sound length in writes
};

// Writes the clip through the current back-end; the first failed call, or
// empty when every call worked.
std::string WriteAviClip(const std::string& name, const AviClip& clip);

// Reads the clip back through the current back-end and reports the first
// difference (empty when the file holds the clip frame for frame and sample
// for sample), allowing for the reader's quirks.
std::string CompareAviClip(const std::string& name, const AviClip& clip,
                           AviReaderQuirks quirks = {});

}  // namespace vexatest
