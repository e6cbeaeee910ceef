// vexahost's decode loop: a movie read frame by frame, its pictures as I420
// and its tracks' sound as 16-bit PCM handed to a sink (the decode command's
// files, or memory).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/movie/movie.h"

namespace vexahost {

class DecodeSink {
 public:
  virtual ~DecodeSink() = default;
  // One picture: the visible Y plane, then Cb and Cr ((w + 1) / 2 x (h + 1) / 2
  // each; mid grey for a gray movie). False when the output failed.
  virtual bool Picture(const uint8_t* i420, size_t bytes) = 0;
  // Decoded sound of track slot `track`. False when the output failed.
  virtual bool Sound(uint32_t track, const void* pcm, uint32_t bytes) = 0;
};

struct DecodeOutcome {
  uint32_t frames = 0;  // frames whose outputs were all handed over
  bool failed = false;
  std::string error;  // why it stopped early (empty when it did not)
};

// Whether a track slot holds sound this host decodes, and its channel count.
bool TrackHasSound(const VexaMovie* m, uint32_t track, uint32_t* channels);

// Decodes every frame of m. pictures: hand over pictures (the movie's picture
// must not be empty); tracks[t]: decode track slot t's sound (slots past the
// end of tracks are not decoded). A packet never gives more than the track's
// largest decoded size from the file's table, and its decoding stops at the
// first sound frame that takes no input.
DecodeOutcome DecodeMovie(VexaMovie* m, bool pictures, const std::vector<bool>& tracks,
                          DecodeSink& sink);

}  // namespace vexahost
