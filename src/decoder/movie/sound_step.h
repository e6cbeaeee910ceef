// What the playback cycle asks of the movie's sound outputs (sound.cpp).
#pragma once
#include <cstdint>

#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/movie.h"

// The first output's clock factor (16.16); 65536 without outputs.
uint32_t VexaMovieSoundClockFactor(VexaMovie* movie);
// Decodes one sound packet into output k's ring (the sound job's mutex held);
// restart: the track starts again (a loop's frame 1), so its decoder does too.
void VexaMovieFeedSoundPacket(VexaMovie* movie, uint32_t k, const VexaAudioPacket& packet,
                              bool restart);
// True when output k reported an underrun (the flag is cleared); threshold
// receives the output's frame threshold.
bool VexaMovieTakeSoundUnderrun(VexaMovie* movie, uint32_t k, uint32_t* threshold);
// Switches the sound of every output off or on (VexaMovieSoundOn).
void VexaMovieSwitchSound(VexaMovie* movie, bool on);
// Pauses or resumes every output (the sound job's mutex held).
void VexaMoviePauseSoundOutputs(VexaMovie* movie, bool on);

// Switches the movie's sound outputs on (1) or off (0); 1 when any output is
// on afterwards. Switched off at a later frame than the start, each ring is
// emptied and gets the preload of silence in front, so the sound of the next
// frames comes in step with their pictures.
VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieSoundOn(VexaMovie* movie, uint32_t on);
