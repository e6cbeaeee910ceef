// One sound track of a Vexa movie decoded frame by frame into PCM, for the
// utility library's sound input: the track's packet of the current frame
// becomes 16-bit samples, or unsigned 8-bit ones for an 8-bit track.
#pragma once
#include <cstdint>

#include "common/api.h"

struct VexaMovie;
struct VexaAudioDecoder;

struct VexaAudioTrack {
  uint32_t sampleRate;     // bits 0-15 of the track's VexaTrackFlags
  uint32_t bits;           // 16 or 8
  uint32_t channels;       // 2 or 1
  uint32_t largestOutput;  // most bytes one read writes
  VexaMovie* movie;
  VexaAudioDecoder* decoder;
  uint32_t track;  // index into the movie's track tables
};

// Null for a null movie, a track number past the track count, a track
// without sound coding, or a failed allocation.
VexaAudioTrack* VexaAudioTrackOpen(VexaMovie* movie, uint32_t track);
// Null is ignored.
void VexaAudioTrackClose(VexaAudioTrack* track);
// Decodes the track's packet of the movie's current frame into buffer, which
// holds at least largestOutput bytes. Returns the bytes written; 0 when the
// frame has no packet for the track or the packet is malformed (shorter than
// its count word, past the frame, or claiming more than the track's largest or
// than its bytes can decode to).
uint32_t VexaAudioTrackRead(VexaAudioTrack* track, uint8_t* buffer);
