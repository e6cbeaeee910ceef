// The DirectShow media reader: decodes whatever the system's media graph can
// play into uncompressed RGB frames (DSFile) or PCM sound (DSSFile), pulled on
// the caller's thread. Used by the graphics and sound inputs.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vexa::ds {
class MediaVideoReader;
class MediaAudioReader;
}  // namespace vexa::ds

struct DSFile {
  uint32_t nextFrame;      // index of the frame the next DSFileGet fetches
  uint32_t width, height;  // height counts rows; the frame is bottom row first
  uint32_t pitch;          // row step of the frame in bytes
  uint32_t bits;           // 1, 4, 8, 16, 24 or 32
  uint32_t frameCount;
  uint32_t rateNumerator, rateDenominator;
  uint64_t fileSize;
  uint32_t hasAudio;
  uint32_t alpha;    // 1 for ARGB32
  uint8_t* palette;  // 256 entries of blue, green, red, 0
  uint8_t* frame;    // the frame copy; null before a frame was taken
  vexa::ds::MediaVideoReader* reader;
};

struct DSSFile {
  uint32_t rate, bits, channels;
  uint32_t totalBytes;
  vexa::ds::MediaAudioReader* reader;
};

#if defined(_WIN32) && defined(__i386__)
static_assert(offsetof(DSFile, fileSize) == 32);
static_assert(offsetof(DSFile, palette) == 48);
static_assert(offsetof(DSFile, reader) == 56);
static_assert(offsetof(DSSFile, reader) == 16);
#endif

// Opens a file for its video; null when it cannot be played into RGB frames.
DSFile* DSFileOpen(const char* name);
// Fetches frame nextFrame: 1 when a new frame was taken, 0 when the frame stayed
// the same (and for a null handle). frame and pitch are refreshed and the index
// counts one. A failed seek may throw; callers run this under their crash guard.
uint32_t DSFileGet(DSFile* file);
void DSFileClose(DSFile* file);

// Opens a file for its sound as PCM; track is not used.
DSSFile* DSSFileOpen(const char* name, uint32_t track);
// Delivers up to bytes bytes (silence past the end of the stream, up to the total).
uint32_t DSSFileGet(DSSFile* file, void* buffer, uint32_t bytes);
// Back to the start. A failed rewind may throw, as DSFileGet.
void DSSFileReset(DSSFile* file);
void DSSFileClose(DSSFile* file);
