// KavinAudioChunk: the sound chunk of one track in one frame, little-endian
// and a whole number of 32-bit words:
//   raw PCM:             u32 length (counting itself), the PCM bytes, zero padding
//   Kavrin compression:  u32 length, u32 decoded bytes, the bit stream, zero padding
//   Vexa sound:          u32 length, u32 decoded bytes, VexaAudioFrame records
//
// The compressed bit stream (least significant bit first): present, stereo and
// 16-bit flags; one byte tree per channel and byte (mono 8-bit: one; stereo
// 8-bit: left, right; 16-bit: low then high byte of each channel, left
// first); the first sample frame raw, its bytes in reverse memory order; then
// per further sample frame one code per tree, each an 8-bit difference added
// with wrap-around (a 16-bit low byte's carry goes into the high byte).
#pragma once
#include <cstdint>

#include "kavrin/trees.h"

namespace vexa::kavrin {

// The tree work area: four byte-tree areas of 2,048 bytes (8 KB).
struct KavinAudioWork {
  uint32_t trees[4][kByteTreeWords];
};

// Decodes one Kavrin-compressed chunk (bits .. end: the bytes after its
// decoded-count word) into the ring ringStart .. ringEnd from writePosition,
// wrapping at the ring's end. Writes whole sample frames, at most count bytes
// and at most the ring's size; stops early where the bits run out or a tree
// the next frame needs is absent or malformed. Returns the bytes written.
uint32_t KavinDecodeAudioChunk(const uint8_t* bits, const uint8_t* end, uint32_t count,
                               KavinAudioWork* work, uint8_t* ringStart, uint8_t* ringEnd,
                               uint8_t* writePosition);

}  // namespace vexa::kavrin
