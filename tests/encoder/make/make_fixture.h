// Fixtures of the compressor tests: generated pictures and sound, a progress
// recorder, and a Vexa file read back through the decoder library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vexamake.h"

namespace maketest {

// A BGRA picture: a gradient with a square moving with the frame number and
// a little noise (alpha varies too).
std::vector<uint8_t> Picture(uint32_t width, uint32_t height, uint32_t frame);

// A sound source for one track: a sine of `hz`, `limit` bytes in all (then 0),
// or a misbehaving reader.
struct Sine {
  enum Mode { kNormal, kOverfill, kFail };
  uint32_t rate = 22050, channels = 1;
  double hz = 440;
  uint64_t limit = ~0ull;
  Mode mode = kNormal;
  uint64_t produced = 0;
  uint32_t calls = 0;
  int16_t Sample(uint64_t index) const;  // sample `index` of the interleaved stream
};
int32_t VEXA_WINAPI ReadSine(void* context, void* userData, void* buffer, uint32_t bytes);
VexaTrackDescriptor Track(Sine* sine, uint32_t id, uint32_t compression = 0);

// Records every kind-2 text; answers kind 1 with cancelAt (the "Compressing"
// call of that 0-based frame cancels; all ones: never).
struct Progress {
  std::vector<std::string> errors;
  uint32_t cancelAt = ~0u;
  uint32_t compressing = 0;
  void* lastRecord = nullptr;
};
extern Progress* g_progress;
int32_t VEXA_WINAPI RecordProgress(int32_t kind, void* record, const char* text);

// A 32 x 16 movie of `frames` pictures at 15 frames a second with one sound
// track (id 3, a 440 Hz tone), written to `name`; false when it could not be.
bool WriteOneTrackMovie(const std::string& name, uint32_t frames);

std::vector<uint8_t> ReadFile(const std::string& name);
uint32_t Word(const std::vector<uint8_t>& file, size_t offset);

// A file decoded through the decoder library: the visible planes of every
// frame and the PCM of every track.
struct Decoded {
  bool opened = false;
  std::string error;
  uint32_t width = 0, height = 0, frames = 0, headerFlags = 0;
  std::vector<std::vector<uint8_t>> y, cr, cb, alpha;  // per frame, visible size
  std::vector<std::vector<int16_t>> sound;             // per track
  std::vector<uint32_t> trackIds;
};
Decoded DecodeFile(const std::string& name, bool withAlpha = false);

// The split planes of a picture cropped to the visible size (the reference
// the decoded pictures are compared with).
struct Planes {
  std::vector<uint8_t> y, cr, cb, alpha;
};
Planes Split(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t height);

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace maketest
