// The sound track's pacing: its stream format, how much sound leads the
// video, how much the whole movie expects, and how much a frame wants now.
// Products are taken in 64 bits.
#pragma once
#include <cstdint>

namespace vexa::ogfile {

struct SoundTrackPlan {
  uint32_t block;           // bytes of one sample frame (all channels)
  uint32_t bytesPerSecond;  // rate x block
  uint32_t initialFrames;   // three quarters of a second, up to a multiple of 4
  uint32_t lead;            // initialFrames x block bytes
  uint32_t expected;        // bytes of the whole movie, whole blocks
};

// False for a format the track cannot carry (no rate, bits not whole bytes
// or above 32, no channels or more than 8, or a second of sound past 4 GiB).
bool PlanSoundTrack(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t frames,
                    uint32_t rateNumerator, uint32_t rateDenominator, SoundTrackPlan* plan);

// Bytes wanted before the frame of this put: the sound of (puts + 1) frames
// plus the lead, less what was given, never below 0 nor above what the
// movie still expects, in whole blocks.
uint32_t SoundWanted(uint32_t block, uint32_t bytesPerSecond, uint32_t puts, uint32_t rateNumerator,
                     uint32_t rateDenominator, uint32_t lead, uint32_t written,
                     uint32_t stillExpected);

// The 18-byte WAVEFORMATEX of PCM sound.
void FillPcmFormat(uint8_t (&format)[18], uint32_t rate, uint32_t bits, uint32_t channels);

}  // namespace vexa::ogfile
