// The playback cycle's side of the sound-output seam, for a movie whose
// outputs are not wired yet (it has none).
#include "decoder/movie/sound_step.h"

uint32_t VexaMovieSoundClockFactor(VexaMovie*) { return 65536; }
void VexaMovieFeedSoundPacket(VexaMovie*, uint32_t, const VexaAudioPacket&) {}
bool VexaMovieTakeSoundUnderrun(VexaMovie*, uint32_t, uint32_t* threshold) {
  *threshold = 0;
  return false;
}
void VexaMovieSwitchSound(VexaMovie* movie, bool on) { movie->soundOn = on && movie->selectedCount ? 1 : 0; }
void VexaMoviePauseSoundOutputs(VexaMovie*, bool) {}
