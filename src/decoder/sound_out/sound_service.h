// The ring of an output and the sound service that moves its bytes into the
// device. The caller holds the movie's sound job mutex for all of these.
#pragma once
#include <cstdint>

#include "decoder/sound_out/sound_output.h"

// Adds up to n bytes of decoded 16-bit sound at the write position, cut to
// the ring's free room; returns the bytes stored.
uint32_t VexaSoundRingPut(VexaSoundOutput* out, const uint8_t* bytes, uint32_t n);
// Empties the ring: read and write positions at its start, nothing held.
void VexaSoundRingEmpty(VexaSoundOutput* out);
// Puts silence in front of what the ring holds, up to the preload; returns
// the milliseconds the added silence lasts.
uint32_t VexaSoundPutPreload(VexaSoundOutput* out);

// For each of the count outputs, while its device is ready: writes ring bytes
// into the device when more than a chunk is held, or whatever is held once
// the current frame is past the output's frame threshold (the track's end
// drains completely, whole samples or not). Does nothing when the last
// output has no Ready slot.
void VexaSoundServiceOutputs(VexaSoundOutput* outputs, uint32_t count, uint32_t currentFrame);
