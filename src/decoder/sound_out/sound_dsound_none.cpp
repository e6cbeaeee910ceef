// Builds without DirectSound (native): the back-end uses only the calls a
// test gives it.
#include "decoder/sound_out/sound_dsound.h"

const VexaDsCalls* VexaDirectSoundSystemCalls() {
  return nullptr;
}
