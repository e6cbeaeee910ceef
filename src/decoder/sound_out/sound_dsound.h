// The DirectSound back-end: one looping secondary buffer of 0.6 s per output,
// written in pieces of at least 50 ms behind the play cursor after a
// pre-roll, with an underrun check that repositions writing when the play
// cursor has caught up. One DirectSound object serves every output. The
// cursor logic is portable over VexaDsCalls; the Win32 binding
// (sound_dsound.cpp) loads DSOUND.DLL, tests give a fake.
#pragma once
#include <cstdint>

#include "decoder/sound_out/sound_output.h"

// Buffer call results.
enum : int { kVexaDsOk = 0, kVexaDsLost = 1, kVexaDsFailed = 2 };

struct VexaDsCalls {
  // Loads the library and finds its create routine; false when either is missing.
  bool (*Load)();
  void* (*Create)();                  // a new object, or null
  bool (*SetPriority)(void* object);  // priority cooperative level on the cooperation window
  bool (*Emulated)(void* object);
  void (*ReleaseObject)(void* object);
  // The primary buffer with the format, playing looping; null on failure.
  void* (*CreatePrimary)(void* object, uint32_t rate, uint32_t bits, uint32_t channels);
  void* (*CreateBuffer)(void* object, uint32_t rate, uint32_t bits, uint32_t channels,
                        uint32_t bytes);
  void (*ReleaseBuffer)(void* buffer);
  int (*Lock)(void* buffer, uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1,
              uint8_t** p2, uint32_t* n2);
  void (*Unlock)(void* buffer, uint8_t* p1, uint32_t n1, uint8_t* p2, uint32_t n2);
  int (*Play)(void* buffer);  // looping
  bool (*Stop)(void* buffer);
  bool (*Playing)(void* buffer);
  bool (*Cursors)(void* buffer, uint32_t* play, uint32_t* write);
  void (*SetPosition)(void* buffer, uint32_t offset);
  bool (*Restore)(void* buffer);
  void (*SetVolume)(void* buffer, int32_t hundredthsDb);
  void (*SetPan)(void* buffer, int32_t pan);
  void (*SetFrequency)(void* buffer, uint32_t rate);
  void (*Sleep)(uint32_t ms);
};

// The calls the back-end uses: a test's, else the system's (null where there is none).
void VexaDirectSoundSetCalls(const VexaDsCalls* calls);
const VexaDsCalls* VexaDirectSoundSystemCalls();
// Forgets the chosen object, its users and the loaded library state (tests).
void VexaDirectSoundResetForTests();

struct VexaDsPart {
  void* buffer;
  uint32_t bufferSize;  // 600 ms of bytes rounded up to 1024
  uint32_t writeChunk;  // 50 ms of bytes rounded up to 256
  uint32_t rate, bits, channels;
  uint32_t volume;  // 0..32767
  uint32_t pan;     // 0..65536
  uint32_t playing;
  uint32_t paused;
  uint32_t writeOffset;
  uint32_t writable;
  // Bytes from the last play cursor forward to the write offset, and to the
  // end of the last sound written (repositioning silence may follow it);
  // bytes the play cursor has gone past that end (at most the buffer size).
  uint32_t queued, soundAhead, pastSound;
  uint32_t preRoll;
  uint32_t lastPlay, lastWrite;
  uint32_t nearlyEmpty;  // 90% of the buffer
  uint32_t lastCheckTime;
  uint32_t lapTime;  // 540 ms
  uint32_t closing;  // 1 while Close plays out what was written
  uint32_t lost;     // 1 once a lock found the buffer lost while closing
  uint8_t* lock1;
  uint32_t lock1Bytes;
  uint8_t* lock2;
  uint32_t lock2Bytes;
  uint32_t speakerCount, speakerVolumeCount;
  uint32_t speakers[8];
  int32_t speakerVolumes[8];  // hundredths of a decibel
};

// The entry: parameter an object to use, or null to create one.
VexaSoundOutputInit VexaDirectSoundBackend(void* object);
uint32_t VexaDirectSoundInitOutput(VexaSoundOutput* out, uint32_t rate, uint32_t bits,
                                   uint32_t channels, uint32_t movieFlags, VexaMovie* movie);
// Hundredths of a decibel for a volume of 0..32767 (factor 3333.333, or 2000 for speakers).
int32_t VexaDirectSoundDb(uint32_t volume, double factor);
int32_t VexaDirectSoundPan(uint32_t pan);
