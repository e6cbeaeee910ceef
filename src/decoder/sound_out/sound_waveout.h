// The waveOut back-end: 16 blocks of 1/16 second queued in order on the
// system's wave device, with a start-up reserve of half a second. The block
// logic is portable and talks to the device through VexaWaveDevice; the
// Win32 binding (sound_waveout.cpp) supplies the real device, tests a fake.
#pragma once
#include <cstdint>

#include "decoder/sound_out/sound_output.h"

constexpr uint32_t kVexaWaveBlocks = 16;

// The wave device calls the back-end relies on. A header is device memory of
// headerBytes bytes per block, owned by the back-end's block memory.
struct VexaWaveDevice {
  uint32_t headerBytes;
  // Opens the default device for PCM (no callback); null on failure.
  void* (*Open)(uint32_t rate, uint32_t bits, uint32_t channels);
  // Prepares a cleared header for the block's memory and length and marks it done.
  void (*Prepare)(void* device, void* header, uint8_t* block, uint32_t bytes);
  // True when the device has played the block (or it was never written).
  bool (*Done)(void* device, void* header);
  // Queues the block with the given length (its done mark is cleared).
  void (*Write)(void* device, void* header, uint32_t bytes);
  void (*Pause)(void* device, bool on);
  // Left volume in the low 16 bits, right in the high 16 bits.
  void (*SetVolume)(void* device, uint32_t leftRight);
  // Stops playing; every block becomes done.
  void (*Reset)(void* device);
  // Unprepares the header (length = block size first, then marked done).
  void (*Unprepare)(void* device, void* header, uint32_t bytes);
  void (*Close)(void* device);
  // Device bytes played since the device was opened or last reset; false
  // when the device cannot say.
  bool (*Position)(void* device, uint32_t* bytes);
  void (*Sleep)(uint32_t ms);
  // How far the played position runs ahead of what has been heard (ms).
  uint32_t positionLeadMs;
};

// The device the back-end opens: the system's on Windows builds, null (no
// device: every output-init fails) elsewhere until a test sets a fake.
void VexaWaveOutSetDevice(const VexaWaveDevice* device);
const VexaWaveDevice* VexaWaveOutSystemDevice();  // null where there is none

// The back-end's private part of the output.
struct VexaWaveOutPart {
  uint32_t volume;  // 0..32767
  uint32_t pan;     // 0..65536
  uint32_t started;
  uint32_t paused;
  int32_t lockedBlock;  // -1 none
  int32_t lastWritten;  // -1 none
  uint32_t bytesBeforeStart;
  uint32_t startThreshold;
  uint32_t total;
  uint32_t blockSize;
  void* device;
  void* headers[kVexaWaveBlocks];
  uint8_t* blockMemory;  // the blocks, then the header pointers and the headers
  const VexaWaveDevice* calls;
  // The blocks handed to the device since its last reset, oldest first, and
  // the byte count each was written with (a block is at most 64,000 bytes).
  uint8_t queue[kVexaWaveBlocks];
  uint8_t queueStart, queueCount;
  uint8_t heldByPause;  // 1 while a pause holds the unheard blocks off the device
  uint16_t lengths[kVexaWaveBlocks];
  uint32_t writtenSinceReset;  // device bytes
};

// The entry (its parameter is ignored) and the output-init function.
VexaSoundOutputInit VexaWaveOutBackend(void* parameter);
uint32_t VexaWaveOutInitOutput(VexaSoundOutput* out, uint32_t rate, uint32_t bits,
                               uint32_t channels, uint32_t movieFlags, VexaMovie* movie);
// The device volume word for a volume (0..32767) and a pan (0..65536).
uint32_t VexaWaveOutVolumeWord(uint32_t volume, uint32_t pan);
