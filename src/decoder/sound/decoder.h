// The sound decoder: turns the VexaAudioFrame records of one track into 16-bit
// PCM with the overlap of consecutive frames cross-faded.
//
// Use (the movie's sound packets, the utility library's decoded sound and the
// older format's Vexa-sound chunks):
//   VexaAudioDecoder* d = VexaAudioDecoderOpen(rate, channels, flags);
//   for each frame of the packet, in order:
//     VexaAudioDecode(d, p, packetEnd, &samples, &bytes, &p);
//     take at most `bytes` bytes (F - V) from samples, as the packet allows;
//   VexaAudioDecoderClose(d);   // or utilfree(d)
// Frames must be given in order: the decoder keeps the tail of the last one.
// A decoder is never rewound; an owner that seeks opens a new one.
// No locks: one thread at a time (the owner's sound lock).
#pragma once
#include <cstdint>

#include "decoder/sound/format.h"

// One record and its buffers in one grouped allocation (one utilfree frees
// all): the buffers follow the record in the order band starts, work index,
// transform table, held-back buffer, output buffer.
struct VexaAudioDecoder {
  uint32_t transformLength;     // N
  float outputScale;            // 2 / sqrt(N)
  uint32_t frameBytes;          // F = 2 x L x C
  uint32_t overlapBytes;        // V = F / 16
  uint32_t transformsPerFrame;  // T
  int16_t* output;              // F bytes: the last frame decoded
  uint32_t firstFrame;          // 1 until a frame has been decoded
  uint32_t bandCount;           // B
  uint32_t* bandStarts;         // B + 1 bins, a start of 0 raised to 1, s[B] = N / 2
  int32_t* workIndex;           // ip of the transform, 2 + round(sqrt(N / 2)) entries
  float* table;                 // w of the transform: 5N/4 (DCT) or N/2 (real DFT) floats
  int16_t* held;                // F / 2 bytes reserved; the first V: the last frame's tail
  uint32_t flags;               // as given to the open function; bit 0 = DCT kind
};

// Opens a decoder for a track of `rate` Hz (any rate from 1; 16-bit rates in
// practice) with 1 or 2 channels; flags bit 0: 1 = DCT kind, 0 = real-DFT kind.
// Null when the rate is 0, the channel count is not 1 or 2, or the allocation
// fails.
VexaAudioDecoder* VexaAudioDecoderOpen(uint32_t rate, uint32_t channels, uint32_t flags);

// Decodes the one frame that starts at input and ends no later than end; never
// reads at or past end (only whole words before end are read). Sets, where the
// pointer is not null: *samples to the decoder's output buffer (valid until the
// next call), *bytes to F - V (the bytes of new sound at its start), *next to
// input plus the bytes the frame took (a multiple of 4).
// A frame cut short decodes as far as it goes: the coefficients it does not
// reach are 0 (also one whose sign bit lies past the end), *next reports the
// words read (none for an empty input). A frame that meets a refused value (a
// float exponent above 23) decodes what it read before it, and since its end
// is unknown *next reports all whole words before end: the rest of the packet
// is silence, never decoded from inside the frame. Either frame is blended and
// held back like any other, so an empty input fades the previous tail out.
void VexaAudioDecode(VexaAudioDecoder* d, const uint8_t* input, const uint8_t* end,
                     const int16_t** samples, uint32_t* bytes, const uint8_t** next);

// Starts the track again as a new decoder would (a looped movie's next
// pass): the next frame is a first frame, blended with nothing before it.
void VexaAudioDecoderRestart(VexaAudioDecoder* d);

// Frees the decoder (utilfree); null is ignored.
void VexaAudioDecoderClose(VexaAudioDecoder* d);
