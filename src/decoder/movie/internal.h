// What the movie's open, read and close share inside the library: the
// one-shot settings and the movie's side of its sound outputs.
#pragma once
#include <cstdint>

#include "decoder/container/file_input.h"
#include "decoder/movie/movie.h"

// The one-shot settings of the next open (unguarded: one thread opens at a time).
struct VexaOneShotSettings {
  uint32_t rateNumerator;  // 0xFFFFFFFF: none
  uint32_t rateDenominator;
  uint32_t trackCount;  // at most kVexaMaxSoundTracks
  uint32_t trackIds[kVexaMaxSoundTracks];
  uint32_t readSpeed;                  // 0xFFFFFFFF: none
  uint32_t readBuffer;                 // 0xFFFFFFFF: none
  VexaFileInputConstructor fileInput;  // null: the library's own
};
extern VexaOneShotSettings g_vexaOneShot;
constexpr uint32_t kVexaNone = 0xFFFFFFFFu;
// Sets the one-shot track list back to one track with id 0.
void VexaResetOneShotTracks();

// The movie's sound outputs (sound.cpp). Without a chosen back-end every
// selected track is dropped and the movie opens and plays without sound.
//
// Bytes of one VexaSoundOutput record (the movie reserves one per listed track).
uint32_t VexaSoundOutputRecordBytes();
// True when a back-end's output-init function is set.
bool VexaSoundBackendAvailable();
// The warning left in the error text when a track's sound cannot be played.
extern const char kVexaTextSoundTrackUnplayable[];
// Opens the sound output for one selected track at output record k (the
// steps after the track's rate and ring checks: output init, ring, lead,
// preload, the track's sound decoder, frame threshold). startSilence ring
// bytes of silence go in front of the track's sound (and into the preload).
// False drops the track.
bool VexaMovieStartSoundOutput(VexaMovie* movie, uint32_t k, uint32_t track, uint32_t rate,
                               uint32_t bits, uint32_t channels, uint32_t ringBytes,
                               uint32_t startSilence);
// Feeds the open outputs (the sound service); closes every open output with
// its decoder and ring.
void VexaMovieServiceSound(VexaMovie* movie);
void VexaMovieCloseSoundOutputs(VexaMovie* movie);
// The sound job's routines, for the sound service thread.
uint32_t VexaMovieSoundNeed(VexaServiceJob* job, uint32_t tick);
void VexaMovieSoundService(VexaServiceJob* job, uint32_t tick);
// True when the first output feeds itself (no sound thread needed).
bool VexaMovieSoundServicesItself(VexaMovie* movie);

// Common open of the three sources. imageBytes bounds a memory image.
VexaMovie* VexaMovieOpenSource(const void* source, uint64_t imageBytes, uint32_t flags);
