// What the utility library's build adds to the decoder library: the whole
// frame copy, the key-frame search and the seek.
#pragma once
#include <cstdint>

#include "decoder/movie/movie.h"

// Converts the whole decoded frame into the caller's buffer (the copy to
// pixels from 0, 0 over the movie's size); the copy's result.
VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieCopyFrame(VexaMovie* movie, uint32_t copyFlags,
                                                      uint8_t* destination, int32_t pitch,
                                                      uint32_t destinationHeight,
                                                      uint32_t destinationX, uint32_t destinationY);

// Key-frame search modes; kVexaKeyNotItself (bit 7) searches even when the
// frame is itself a key frame.
enum : uint32_t {
  kVexaKeyPrevious = 0,
  kVexaKeyNext = 1,
  kVexaKeyNearest = 2,
  kVexaKeyNotItself = 0x80,
};

// A key frame near `frame` (1-based) by mode, or 0.
VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieFindKeyFrame(uint32_t frame, uint32_t mode,
                                                         VexaMovie* movie);

// Seek flags.
enum : uint32_t {
  kVexaSeekFrameIsStart = 1,  // the frame itself is a valid start
  kVexaSeekNoSoundLeadIn = 2,
};

// Makes `frame` current, decoding what leads to it from its key frame (and a
// second of sound lead-in); the frame itself is left for the caller to decode.
VEXA_EXTERN_C void VEXA_WINAPI VexaMovieSeekFrame(uint32_t frame, VexaMovie* movie,
                                                  uint32_t seekFlags);

// Before a rewind to frame 1 for a new pass: a movie that stopped part-way
// (a cut, a read error, a damaged frame) is read again from the start, so
// the new pass gives the frames the last one gave and stops where it
// stopped. A caller's input past a read error stays stopped (it cannot be
// read again).
void VexaMovieNewPass(VexaMovie* movie);
