// A QuickTime toolbox with one scripted movie: its tracks, steps, bounds and
// sound. Drawing paints the movie time into the first pixel; exporting writes
// 16-bit or 8-bit samples whose values follow the export's start time.
#pragma once
#include <cstdint>
#include <vector>

#include "media/quicktime/qt_toolbox.h"

namespace vexa::qt::test {

// Tests set the public configuration fields before opening a reader and read the recording fields
// afterwards.
class FakeToolbox : public Toolbox {
 public:
  // What the fake reports.
  bool libraryOk = true, enterOk = true;
  // A non-zero value is returned by OpenMovie, which then hands back no movie.
  int32_t openError = 0;
  bool visualTrack = true, videoMedia = true;
  uint32_t videoSamples = 10, videoDepth = 24;
  // Must be ascending: NextInterestingTime returns the first entry greater than the given time.
  std::vector<int32_t> steps;  // sample start times; empty: no natural steps
  bool stepOfOne = false;      // the first next interesting time is 1
  // Both feed the video's MediaInfo, and MovieDuration rescales duration from timeScale into the
  // movie's current scale.
  uint32_t timeScale = 600, duration = 6000;
  Rect bounds{0, 0, 8, 4};
  // Added by MapThroughMatrix, which also doubles the width and height.
  int32_t matrixDx = 5, matrixDy = 7;
  bool lockOk = true;
  uint32_t rowBytesFirst = 0, rowBytesSecond = 0;  // 0: width x 4
  // Counts above 8 act as 8, the number of track tags.
  uint32_t soundTracks = 1;
  // Sample count, time scale, duration, in the order TrackMedia builds the video's MediaInfo.
  MediaInfo soundMedia{0, 8000, 8000};
  // Channels, bits, rate; ExportSound and FindSoundHeader take the bytes per sample frame from the
  // first two.
  SoundFormat soundFormat{1, 16, 8000};
  bool exporter = true;
  // Returned only by the first ExportSound call, the trial.
  int32_t trialError = 0;
  int failExportAfter = -1;  // export calls (after the trial) that succeed; -1 all
  // Copied into the sound header; zero also selects the 22-byte header, anything else 64.
  uint32_t encode = 0;

  // What the fake saw.
  int initialiseCalls = 0, terminateCalls = 0, enterCalls = 0, exitCalls = 0;
  // Each live counter goes up on creation and down on disposal, so zero after closing means
  // nothing leaked.
  int windows = 0, liveMovies = 0, liveWorlds = 0, liveHandles = 0, liveComponents = 0;
  std::vector<uint32_t> drawn;  // movie times drawn
  // movieTime is what the next GiveTime paints; OpenMovie resets movieTimeScale to timeScale.
  uint32_t movieTime = 0, movieTimeScale = 0;
  Rect worldRect{};
  uint32_t worldFormat = 0;
  // Set only when SetWorld gets back the very port GetWorld handed out.
  bool portRestored = false;
  ExportDescription description{};
  struct Export {
    uint32_t start, duration;
  };
  // Only exports after the trial, a failing one included.
  std::vector<Export> exports;

  bool InitialiseLibrary() override;
  void TerminateLibrary() override { ++terminateCalls; }
  bool EnterMovies() override;
  void ExitMovies() override { ++exitCalls; }
  // The increment is non-zero, so creating always succeeds.
  bool CreateIdleWindow() override { return ++windows; }
  void DestroyIdleWindow() override { --windows; }
  int32_t OpenMovie(const char* fullPath, Movie* movie) override;
  void DisposeMovie(Movie) override { --liveMovies; }
  Track TrackWithCharacteristic(Movie, uint32_t characteristic, uint32_t index) override;
  Track EnabledTrackOfType(Movie, uint32_t type) override;
  MediaInfo TrackMedia(Track track) override;
  uint32_t VideoDepth(Track) override { return videoDepth; }
  SoundFormat TrackSoundFormat(Track) override { return soundFormat; }
  uint32_t MovieTimeScale(Movie) override { return movieTimeScale; }
  void SetMovieTimeScale(Movie, uint32_t scale) override { movieTimeScale = scale; }
  uint32_t MovieDuration(Movie) override;
  Rect DisplayBounds(Movie) override { return bounds; }
  Rect MapThroughMatrix(Movie, const Rect& r) override;
  int32_t NextInterestingTime(Track, int32_t after) override;
  World NewWorld(uint32_t format, const Rect& rect, uint8_t* buffer, uint32_t rowBytes) override;
  void DisposeWorld(World) override { --liveWorlds; }
  void GetWorld(void** port, void** device) override;
  void SetWorld(void* port, void*) override { portRestored = port == &savedPort_; }
  bool LockPixels(World) override { return lockOk; }
  uint8_t* PixelBase(World) override { return buffer_; }
  void RowBytes(World, uint32_t* first, uint32_t* second) override;
  void SetMovieTime(Movie, uint32_t t) override { movieTime = t; }
  void GiveTime(Movie) override;
  // Distinct for each start, so a test can tell which frame's size the reader took.
  uint32_t DataSize(Movie, uint32_t start, uint32_t span) override { return start * 1000 + span; }
  Handle NewHandle(uint32_t) override;
  void DisposeHandle(Handle) override { --liveHandles; }
  Component OpenExporter() override;
  void CloseComponent(Component) override { --liveComponents; }
  void SetExportDescription(Component, const ExportDescription& d) override { description = d; }
  int32_t ExportSound(Component, Movie, Track, uint32_t start, uint32_t span, Handle) override;
  bool FindSoundHeader(Handle, SoundHeader* header) override;

 private:
  // The tags are used only for their addresses; their values never matter.
  int movieTag_ = 0, visualTag_ = 0, videTag_ = 0, handleTag_ = 0, exporterTag_ = 0;
  int savedPort_ = 0;
  int soundTags_[8] = {};
  uint8_t* buffer_ = nullptr;
  uint32_t rowBytes_ = 0;
  std::vector<uint8_t> resource_;
  // Counts for the whole life of the fake, so only its very first export is a trial; a test that
  // reopens sound needs a fresh fake.
  int exportCalls_ = 0;
};

}  // namespace vexa::qt::test
