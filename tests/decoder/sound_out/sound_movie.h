// Test-side movies with sound: tracks of tones coded by our own sound encoder
// and packed into frames the way the writer paces them (each track 0.75 s
// ahead of the pictures), with each track's decoded sound as the reference.
#pragma once
#include <cstdint>
#include <vector>

#include "container_builder.h"

namespace vexatest {

struct SoundTrackSpec {
  uint32_t id = 0;
  uint32_t rate = 22050;
  uint32_t channels = 1;
  bool sixteenBit = true;  // the output's width; decoded sound is always 16-bit
  bool dct = true;         // DCT kind, else real-DFT kind
  double hertz = 440;
};

struct SoundMovie {
  ContainerBuilder builder;
  std::vector<uint8_t> bytes;  // the built file
  // Per track: the 16-bit bytes a player decodes from its packets, in order.
  std::vector<std::vector<uint8_t>> decoded;
  // Per track and frame: the packet's decoded count (0: no packet).
  std::vector<std::vector<uint32_t>> packetBytes;
};

// frames pictures at num/den frames per second; each frame carries its
// packets then one zero word of plane data.
SoundMovie MakeSoundMovie(uint32_t frames, uint32_t num, uint32_t den,
                          const std::vector<SoundTrackSpec>& tracks);

}  // namespace vexatest
