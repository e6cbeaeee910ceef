// The QuickTime operations the readers use, by role. The readers' rules (frame
// counting, rates, stepping, sound chunking) sit above this layer; a binding
// maps each role onto the platform's movie toolbox. Every default answers
// "not available", so a binding overrides only what it can do.
#pragma once
#include <cstdint>

namespace vexa::qt {

using Movie = void*;
using Track = void*;
using World = void*;
using Component = void*;
using Handle = void*;

constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}
constexpr uint32_t kVisualCharacteristic = FourCC("eyes");
constexpr uint32_t kAudibleCharacteristic = FourCC("ears");
constexpr uint32_t kVideoMediaType = FourCC("vide");
constexpr uint32_t kSoundFormatTwos = FourCC("twos");
constexpr uint32_t kPixelFormatBGRA = 0x42475241;  // the letters BGRA
constexpr uint32_t kHighQualityHint = 256;
constexpr int32_t kBadNameError = -37;
constexpr int32_t kNoTime = -1;  // no next interesting time

struct Rect {
  int32_t left, top, right, bottom;
};

struct MediaInfo {
  uint32_t sampleCount;
  uint32_t timeScale;
  uint32_t duration;  // in the media's own time units
};

// The first sample description of a sound media.
struct SoundFormat {
  uint32_t channels, bits;
  uint32_t rate;  // integer part of the sample rate
};

// The exporter's sample description: format "twos", the source's channels,
// bits and rate, all else 0.
struct ExportDescription {
  uint32_t format;
  uint16_t channels, bits;
  uint32_t rateFixed;  // 16.16
};

// What the sound header of an exported sound resource says.
struct SoundHeader {
  uint32_t encode;         // 0 standard, 0xFF extended, other values compressed
  const uint8_t* header;   // start of the header inside the sound handle
  const uint8_t* samples;  // the header's sample pointer, or null (data follows the header)
  uint32_t available;      // bytes of the handle from the header on
  uint32_t byteCount;      // standard header: data bytes
  uint32_t frameCount;     // extended and compressed headers: sample frames
  uint32_t bytesPerFrame;  // compressed: from the compression information
};

class Toolbox {
 public:
  virtual ~Toolbox() = default;

  // The library (client glue, counts users) and the movie toolbox.
  virtual bool InitialiseLibrary() { return false; }
  virtual void TerminateLibrary() {}
  virtual bool EnterMovies() { return false; }
  virtual void ExitMovies() {}
  // The hidden window that keeps the message-driven parts alive.
  virtual bool CreateIdleWindow() { return false; }
  virtual void DestroyIdleWindow() {}
  virtual void DispatchMessages() {}

  // File specification from the full path, open, new movie, close the file:
  // 0 with the movie, or the platform's error number.
  virtual int32_t OpenMovie(const char* /*fullPath*/, Movie* movie) {
    *movie = nullptr;
    return -1;
  }
  virtual void DisposeMovie(Movie) {}
  // The index-th track (from 1) with the characteristic; null when none.
  virtual Track TrackWithCharacteristic(Movie, uint32_t, uint32_t) { return nullptr; }
  // The first enabled track of the media type; null when none.
  virtual Track EnabledTrackOfType(Movie, uint32_t) { return nullptr; }
  virtual MediaInfo TrackMedia(Track) { return {}; }
  virtual uint32_t VideoDepth(Track) { return 0; }
  virtual SoundFormat TrackSoundFormat(Track) { return {}; }
  virtual uint32_t MovieTimeScale(Movie) { return 0; }
  virtual void SetMovieTimeScale(Movie, uint32_t) {}
  virtual uint32_t MovieDuration(Movie) { return 0; }
  // Bounding box of the display bounds region over the whole duration.
  virtual Rect DisplayBounds(Movie) { return {}; }
  virtual Rect MapThroughMatrix(Movie, const Rect& r) { return r; }
  // Next interesting time of the track after the time (flag 16, rate 1.0),
  // kNoTime when there is none.
  virtual int32_t NextInterestingTime(Track, int32_t) { return kNoTime; }

  // The 32-bit offscreen world over a caller's buffer.
  virtual World NewWorld(uint32_t, const Rect&, uint8_t*, uint32_t) { return nullptr; }
  virtual void DisposeWorld(World) {}
  virtual void GetWorld(void** port, void** device) { *port = *device = nullptr; }
  virtual void SetWorld(void*, void*) {}
  virtual void SetMovieWorld(Movie, World) {}
  virtual void ActivateMovie(Movie) {}
  virtual void GoToBeginning(Movie) {}
  virtual bool LockPixels(World) { return false; }
  virtual uint8_t* PixelBase(World) { return nullptr; }
  // The world's two row-byte values (the pixel map's and the port's).
  virtual void RowBytes(World, uint32_t* first, uint32_t* second) { *first = *second = 0; }
  virtual void PlayHints(Movie, uint32_t) {}
  virtual void SetMovieTime(Movie, uint32_t) {}
  virtual void GiveTime(Movie) {}  // draws
  virtual uint32_t DataSize(Movie, uint32_t, uint32_t) { return 0; }

  // Sound export.
  virtual Handle NewHandle(uint32_t) { return nullptr; }
  virtual void DisposeHandle(Handle) {}
  // The default exporter of type "spit", subtype "snd "; null when none.
  virtual Component OpenExporter() { return nullptr; }
  virtual void CloseComponent(Component) {}
  virtual void SetExportDescription(Component, const ExportDescription&) {}
  // Puts the segment [start, start + duration) of the track into the handle as a
  // sound resource: 0 or the error number.
  virtual int32_t ExportSound(Component, Movie, Track, uint32_t, uint32_t, Handle) { return -1; }
  virtual bool FindSoundHeader(Handle, SoundHeader*) { return false; }
};

// The binding of this build (on Windows it loads "QuickTime.qts" at run time).
Toolbox& PlatformToolbox();

// The toolbox the readers use: the platform's, or one a test installed. Tests
// install a fake with SetToolbox (null restores the platform's); that also
// starts the process-wide state over.
Toolbox& ActiveToolbox();
void SetToolbox(Toolbox* toolbox);

// The process-wide start (0 not started, 1 running, 2 failed): true when
// QuickTime runs. A failed start is not retried before QELQTShutdown.
bool Start();
int StartState();

}  // namespace vexa::qt
