// The sound encoder: turns one track's 16-bit PCM into VexaAudioFrame records,
// one frame per call. A psychoacoustic analysis of a faded real-DFT spectrum
// gives the signal-to-noise ratio each band needs, a bisection over
// VexaBandScales finds the coarsest scale that meets it, and the threshold of
// hearing raises scales further and removes inaudible coefficients. The level
// (0-99, given with every call) trades quality for size.
//
// Use (the container writer, the sound-track re-muxer, the compressed-sound
// writer):
//   VexaAudioEncoder* e = VexaAudioEncoderOpen(rate, channels, flags);
//   loop:
//     int16_t* at = VexaAudioEncoderInput(e, &room);  // room: F first, F - V later
//     place up to room bytes of PCM at `at` (interleaved, left first);
//     VexaAudioEncode(e, placed, level, &coded, &codedBytes, &decodedBytes);
//     write codedBytes bytes from coded; the frame stands for decodedBytes bytes;
//   VexaAudioEncoderClose(e);   // or utilfree(e)
// A short final portion is completed by repeating each channel's last sample;
// the decoded bytes reported over all calls add up to the PCM bytes placed.
// No locks: one thread at a time.
#pragma once
#include <cstdint>

#include "decoder/sound/format.h"

// One record and its buffers in one grouped allocation (one utilfree frees all).
struct VexaAudioEncoder {
  uint32_t transformLength;     // N
  uint32_t frameBytes;          // F = 2 x L x C
  uint32_t overlapBytes;        // V = F / 16
  uint32_t transformsPerFrame;  // T
  uint32_t flags;               // as given to the open function; bit 0 = DCT kind
  float coefficientScale;       // 1 / sqrt(N)
  float tonalOffset;            // 12 (DCT kind) or 12 x C (real-DFT kind)
  int16_t* inputWindow;         // F bytes of PCM that the caller fills
  uint8_t* codedOutput;         // 1.5 x F bytes: the last frame coded
  uint32_t firstFrame;          // 1 until the first frame has been coded
  uint32_t bandCount;           // B
  uint32_t bytesReported;       // decoded bytes reported so far
  uint32_t bytesFed;            // PCM bytes placed so far
  uint32_t* bandStarts;         // B + 1 bins, s[0] = 0 kept
  int32_t* dctIndex;            // ip and w of VexaDCT (DCT kind only)
  float* dctTable;
  int32_t* dftIndex;  // ip and w of VexaRealDFT
  float* dftTable;
  float* tonality;          // per transform: |X| and phase 1 and 2 frames back, N/2 each
  float* hearingThreshold;  // N floats: threshold of hearing (dB) per coefficient
  float* bandFloor;         // B floats: the smallest threshold within each band
  float* hearingPower;      // N floats: 10^(threshold / 10)
  uint32_t channels;        // C
};

// Opens an encoder for `rate` Hz with 1 or 2 channels; flags bit 0: 1 = DCT
// kind, 0 = real-DFT kind. Null when the rate is 0, the channel count is not 1
// or 2, or the allocation fails.
VexaAudioEncoder* VexaAudioEncoderOpen(uint32_t rate, uint32_t channels, uint32_t flags);

// Where the caller places the next PCM bytes, and how many fit (*room): the
// whole window (F bytes) before the first call, F - V bytes V bytes into it
// before every later one.
int16_t* VexaAudioEncoderInput(VexaAudioEncoder* e, uint32_t* room);

// Codes one frame from the bytes placed (clamped to the room) at level 0-99
// (larger values count as 99). Sets, where the pointer is not null: *coded to
// the coded output (valid until the next call), *codedBytes to the frame's
// size (a multiple of 4), *decodedBytes to the bytes of sound the frame stands
// for (F - V, or what is left of the PCM placed so far).
void VexaAudioEncode(VexaAudioEncoder* e, uint32_t bytesPlaced, uint32_t level,
                     const uint8_t** coded, uint32_t* codedBytes, uint32_t* decodedBytes);

// Frees the encoder (utilfree); null is ignored.
void VexaAudioEncoderClose(VexaAudioEncoder* e);

// The pieces of one frame, for the encoder and its tests.

// Required signal-to-noise ratio (dB) of every band from the scaled analysis
// spectrum x (N floats, overwritten at bins 0) with one transform's tonality
// history (4 arrays of N/2 floats, updated).
void VexaAudioPsychoacoustic(const VexaAudioEncoder* e, float* x, float* history, uint32_t level,
                             float* ratio);
// Scale index of one band of coded coefficients x[0 .. count-1] for a
// required ratio in dB: the coarsest scale whose error stays within it.
uint32_t VexaAudioScaleSearch(const float* x, uint32_t count, float ratio);
