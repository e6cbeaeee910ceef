// A fake sound back-end for tests and benchmarks: each output is a device
// that plays its queued bytes at the format's rate on the library's timer
// (QELTimerRead, which tests drive with a fake clock), keeps every byte it was
// handed, and reports an underrun when it ran dry while playing.
#pragma once
#include <cstdint>
#include <vector>

#include "decoder/sound_out/sound_output.h"

struct VexaFakeSoundConfig {
  bool failInit = false;    // the output-init fails (a device that cannot be opened)
  bool failOn = false;      // SetOnOff(1) cannot open the device again
  bool stalled = false;     // the device plays nothing: Ready answers 0 once it is full
  bool keepBytes = true;    // keep the bytes handed over (off for benchmarks)
  uint32_t bufferMs = 200;  // device bytes it queues
  uint32_t chunk = 4096;    // the output's chunk (ring bytes)
  bool servicesItself =
      false;  // no sound job: only the caller's calls feed it (deterministic tests)
};

struct VexaFakeSoundDevice {
  uint32_t rate = 0, bits = 0, channels = 0;
  uint32_t bytesPerSecond = 0;
  uint32_t capacity = 0;  // device bytes it queues
  uint64_t written = 0;   // device bytes handed over since the last (re)start
  uint64_t played = 0;    // of those, played
  uint64_t total = 0;     // device bytes handed over in all
  uint32_t lastTime = 0;  // timer value of the last advance
  uint64_t carry = 0;     // ms x bytes per second not yet a whole byte (x 1000)
  bool playing = false, paused = false;
  uint32_t underruns = 0, pauses = 0, resumes = 0, offs = 0, ons = 0;
  uint32_t volume = 0, pan = 0;
  std::vector<uint8_t> bytes;    // everything handed over, in order
  std::vector<uint8_t> scratch;  // what Lock hands out
  VexaSoundOutput* output = nullptr;
};

// The settings every fake output takes at init (tests change them).
extern VexaFakeSoundConfig g_vexaFakeSound;
// Outputs closed while their device was paused (the movie pauses before it closes).
extern uint32_t g_vexaFakeSoundClosedPaused;
// The fake devices open now, in the order they were opened.
std::vector<VexaFakeSoundDevice*>& VexaFakeSoundDevices();
// The device of an output, or null.
VexaFakeSoundDevice* VexaFakeSoundDeviceOf(VexaSoundOutput* out);

// The back-end's entry (the parameter is ignored) and output-init function.
VexaSoundOutputInit VexaFakeSoundBackend(void* parameter);
uint32_t VexaFakeSoundInitOutput(VexaSoundOutput* out, uint32_t rate, uint32_t bits,
                                 uint32_t channels, uint32_t movieFlags, VexaMovie* movie);
