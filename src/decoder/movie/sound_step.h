// What the playback cycle asks of the sound outputs. Until the sound outputs
// are wired these act on no output: the clock factor is 1.0, nothing is fed,
// no output underruns.
#pragma once
#include <cstdint>

#include "decoder/movie/movie.h"
#include "decoder/container/vexa_file_format.h"

// The first output's clock factor (16.16); 65536 without outputs.
uint32_t VexaMovieSoundClockFactor(VexaMovie* movie);
// Decodes one sound packet into output k's ring (the sound job's mutex held).
void VexaMovieFeedSoundPacket(VexaMovie* movie, uint32_t k, const VexaAudioPacket& packet);
// True when output k reported an underrun (the flag is cleared); threshold
// receives the output's frame threshold.
bool VexaMovieTakeSoundUnderrun(VexaMovie* movie, uint32_t k, uint32_t* threshold);
// Switches the sound of every output off or on.
void VexaMovieSwitchSound(VexaMovie* movie, bool on);
// Pauses or resumes every output (the sound job's mutex held).
void VexaMoviePauseSoundOutputs(VexaMovie* movie, bool on);
