// Builds without the system's wave device (native): the waveOut back-end
// opens only the device a test gives it.
#include "decoder/sound_out/sound_waveout.h"

const VexaWaveDevice* VexaWaveOutSystemDevice() {
  return nullptr;
}
