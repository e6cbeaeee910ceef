/*
 * The scripted toolbox answers each call by counting it, returning a configured field or recording
 * what it was given. Movies, tracks, worlds, handles and components are the addresses of private
 * ints, and the live counters rise on each open or new and fall on each dispose or close, so a
 * test can check that a reader released everything. Drawing copies movieTime into the buffer the
 * reader handed to NewWorld, so a world must exist before GiveTime is called. The first
 * ExportSound call is an unrecorded trial; later calls are recorded and rebuild the sound resource
 * that FindSoundHeader then describes.
 */
#include "qt_fake_toolbox.h"

#include <algorithm>
#include <cstring>

namespace vexa::qt::test {

bool FakeToolbox::InitialiseLibrary() {
  ++initialiseCalls;
  return libraryOk;
}

bool FakeToolbox::EnterMovies() {
  ++enterCalls;
  return enterOk;
}

// The movie is nulled first, so a failed open leaves the caller with no movie; a successful one
// also resets the movie's time scale to the track's timeScale.
int32_t FakeToolbox::OpenMovie(const char*, Movie* movie) {
  *movie = nullptr;
  if (openError) return openError;
  *movie = &movieTag_;
  movieTimeScale = timeScale;
  ++liveMovies;
  return 0;
}

// Only index 1 has a visual track; audible indices run from 1 to soundTracks but stop at 8, the
// size of soundTags_.
Track FakeToolbox::TrackWithCharacteristic(Movie, uint32_t characteristic, uint32_t index) {
  if (characteristic == kVisualCharacteristic)
    return visualTrack && index == 1 ? &visualTag_ : nullptr;
  if (characteristic == kAudibleCharacteristic && index >= 1 && index <= soundTracks && index <= 8)
    return &soundTags_[index - 1];
  return nullptr;
}

Track FakeToolbox::EnabledTrackOfType(Movie, uint32_t type) {
  return type == kVideoMediaType && videoMedia ? &videTag_ : nullptr;
}

// Either video tag gives the video's sample count, scale and duration; every other track, the
// sound tracks included, gets soundMedia.
MediaInfo FakeToolbox::TrackMedia(Track track) {
  if (track == &visualTag_ || track == &videTag_) return {videoSamples, timeScale, duration};
  return soundMedia;
}

// Example: a duration of 6000 at scale 600, with the movie rescaled to 8000, gives 6000 x 8000 /
// 600 = 80000; the 64-bit product keeps large scales from wrapping.
uint32_t FakeToolbox::MovieDuration(Movie) {
  // The duration in the movie's current time scale.
  return uint32_t(uint64_t(duration) * movieTimeScale / timeScale);
}

// With the default bounds {0, 0, 8, 4} and offsets (5, 7) this gives {5, 7, 21, 15}: moved, and
// twice as wide and tall.
Rect FakeToolbox::MapThroughMatrix(Movie, const Rect& r) {
  // A matrix that moves and doubles: the reader keeps only the move.
  return {r.left + matrixDx, r.top + matrixDy, r.left + matrixDx + 2 * (r.right - r.left),
          r.top + matrixDy + 2 * (r.bottom - r.top)};
}

// The first step greater than after is returned, so steps must be ascending; with stepOfOne only
// the time 1 exists, and only for an after below 1.
int32_t FakeToolbox::NextInterestingTime(Track, int32_t after) {
  if (stepOfOne) return after < 1 ? 1 : kNoTime;
  for (int32_t t : steps)
    if (t > after) return t;
  return kNoTime;
}

// The caller's buffer and row bytes are kept; the returned world is just the address of buffer_.
World FakeToolbox::NewWorld(uint32_t format, const Rect& rect, uint8_t* buffer, uint32_t rowBytes) {
  worldFormat = format;
  worldRect = rect;
  buffer_ = buffer;
  rowBytes_ = rowBytes;
  ++liveWorlds;
  return &buffer_;
}

void FakeToolbox::GetWorld(void** port, void** device) {
  *port = &savedPort_;
  *device = nullptr;
}

// A zero override falls back to the row bytes the reader passed to NewWorld.
void FakeToolbox::RowBytes(World, uint32_t* first, uint32_t* second) {
  *first = rowBytesFirst ? rowBytesFirst : rowBytes_;
  *second = rowBytesSecond ? rowBytesSecond : rowBytes_;
}

// Each draw is logged, then the 4-byte movie time is written over the start of the world buffer,
// so the buffer must hold at least 4 bytes.
void FakeToolbox::GiveTime(Movie) {
  drawn.push_back(movieTime);
  std::memcpy(buffer_, &movieTime, 4);
}

Handle FakeToolbox::NewHandle(uint32_t) {
  ++liveHandles;
  return &handleTag_;
}

Component FakeToolbox::OpenExporter() {
  if (!exporter) return nullptr;
  ++liveComponents;
  return &exporterTag_;
}

// A failing call after the trial is still recorded before it returns -50, and resource_ then keeps
// the previous export's data.
int32_t FakeToolbox::ExportSound(Component, Movie, Track, uint32_t start, uint32_t span, Handle) {
  bool trial = exportCalls_++ == 0;
  if (trial && trialError) return trialError;
  if (!trial) {
    exports.push_back({start, span});
    if (failExportAfter >= 0 && int(exports.size()) > failExportAfter) return -50;
  }
  // span movie time units of sound, as many sample frames (time scale = rate).
  uint32_t block = soundFormat.channels * soundFormat.bits / 8;
  // encode 0 gives a 22-byte header, any other value 64; FindSoundHeader must use the same rule to
  // find where the samples start.
  uint32_t headerBytes = encode == 0 ? 22 : 64;
  resource_.assign(headerBytes + size_t(span) * block, 0);
  for (uint32_t i = 0; i < span * soundFormat.channels; ++i) {
    uint8_t* p = resource_.data() + headerBytes + size_t(i) * (soundFormat.bits / 8);
    // Each sample is its absolute index in the track, start x channels + i, cut to 16 bits; e.g. a
    // mono export starting at 8000 begins with 8000, so stretches read in order form an unbroken
    // count, and 8-bit samples keep only the low byte.
    uint16_t v = uint16_t(start * soundFormat.channels + i);
    if (soundFormat.bits == 16)
      std::memcpy(p, &v, 2);
    else
      *p = uint8_t(v);
  }
  return 0;
}

// The header describes the last resource built: byteCount leaves out the header bytes and
// frameCount is that count over the bytes per sample frame.
bool FakeToolbox::FindSoundHeader(Handle, SoundHeader* h) {
  uint32_t block = soundFormat.channels * soundFormat.bits / 8;
  uint32_t headerBytes = encode == 0 ? 22 : 64;
  *h = {};
  h->encode = encode;
  h->header = resource_.data();
  h->available = uint32_t(resource_.size());
  uint32_t data = uint32_t(resource_.size()) - headerBytes;
  h->byteCount = data;
  h->frameCount = data / block;
  h->bytesPerFrame = block;
  return true;
}

}  // namespace vexa::qt::test
