// The place where the sound outputs will be initialised, fed and closed once
// the sound decoder and the sound back-ends are built. For now no back-end is
// set, so every selected track is dropped at open (no failure: the movie opens
// without sound), and nothing is ever fed or closed.
#include "decoder/movie/internal.h"

uint32_t VexaSoundOutputRecordBytes() { return 256; }
bool VexaSoundBackendAvailable() { return false; }

bool VexaMovieStartSoundOutput(VexaMovie*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return false;
}

void VexaMovieServiceSound(VexaMovie*) {}
void VexaMovieCloseSoundOutputs(VexaMovie* movie) { movie->selectedCount = 0; }
uint32_t VexaMovieSoundNeed(VexaServiceJob*, uint32_t) { return 0; }
void VexaMovieSoundService(VexaServiceJob*, uint32_t) {}
bool VexaMovieSoundServicesItself(VexaMovie*) { return false; }
