// The bytes the sound devices played, captured by an ALSA file device: they
// are the decoded sound of the movie's selected track, whole and in order.
// The first test's HOME holds an .asoundrc whose default device writes to a
// file; the paced tests run under paced_capture.sh, whose device writes into
// a pipe read at the device's byte rate, so the device plays in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "decoder/movie/step.h"
#include "decoder/sound_out/sound_dsound.h"
#include "decoder/sound_out/sound_output.h"
#include "decoder/sound_out/sound_waveout.h"
#include "sound_movie.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

TEST(SoundCapture, TheWaveDevicePlaysTheSelectedTrackWholeAndInOrder) {
  std::remove(VEXA_CAPTURE_FILE);
  VexaSoundResetBackendForTests();
  ASSERT_EQ(VexaSetSoundBackend(VexaWaveOutBackend, nullptr), 1u);
  // Two tracks; the second plays. 24 frames at 30 per second: four packets.
  const vexatest::SoundMovie movie = vexatest::MakeSoundMovie(
      24, 30, 1, {{1, 22050, 2, true, true, 300}, {2, 22050, 2, true, false, 700}});
  const uint32_t ids[] = {2};
  VexaSetNextSoundTracks(1, ids);
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), kVexaOpenOneShotTracks);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u);
  for (uint32_t i = 0; i < 24; ++i) {
    for (int spins = 0; VexaMovieShouldWait(m) && spins < 2000; ++spins)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    if (i + 1 < 24) VexaMovieNextFrame(m);
  }
  for (int spins = 0; spins < 300 && VexaSoundLoad(&m->soundOutputs[0].held) != 0; ++spins) {
    VexaMovieShouldWait(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last blocks play out
  EXPECT_EQ(m->resyncs, 0u);
  VexaMovieClose(m);
  VexaSoundResetBackendForTests();

  const std::vector<uint8_t> played = ReadFile(VEXA_CAPTURE_FILE);
  const std::vector<uint8_t>& want = movie.decoded[1];
  ASSERT_GE(want.size(), 4096u);
  ASSERT_GE(played.size(), want.size()) << "nothing was captured";
  // Where the track begins in the capture (whole sample frames only).
  auto at = std::search(played.begin(), played.end(), want.begin() + 2048, want.begin() + 4096);
  ASSERT_NE(at, played.end()) << "the track's sound is not in the capture";
  const size_t start = static_cast<size_t>(at - played.begin()) - 2048;
  ASSERT_LE(start + want.size(), played.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), played.begin() + start)) << "at " << start;
}

// The paced device's sessions (one per open of the device) that carried
// sound (a byte other than 0), in order; the folder is named by
// VEXA_PACED_CAPTURE.
struct PacedCapture {
  std::string folder;
  std::vector<std::vector<uint8_t>> sessions;
  uint32_t opens = 0;  // every open of the device, with bytes or not

  // Waits (five seconds at most) until the device has been closed after
  // carrying bytes, then reads what it played.
  void Collect() {
    for (int spins = 0; spins < 100; ++spins) {
      std::ifstream log(folder + "/sessions");
      uint32_t n = 0;
      uint64_t bytes = 0;
      bool carried = false;
      while (log >> n >> bytes) carried |= bytes > 0;
      if (carried) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (uint32_t n = 0;; ++n) {
      const std::string name = folder + "/session-" + std::to_string(n) + ".raw";
      if (!std::filesystem::exists(name)) break;
      ++opens;
      std::vector<uint8_t> bytes = ReadFile(name);
      if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }))
        sessions.push_back(std::move(bytes));
    }
  }
};

// Plays every frame of m on the movie's own clock, then waits until the
// device has played out what it was given.
void PlayInRealTime(VexaMovie* m) {
  for (uint32_t i = 0; i < m->frameCount; ++i) {
    for (int spins = 0; VexaMovieShouldWait(m) && spins < 2000; ++spins)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    if (i + 1 < m->frameCount) VexaMovieNextFrame(m);
  }
  VexaSoundOutput* out = &m->soundOutputs[0];
  for (int spins = 0; spins < 400 && VexaSoundLoad(&out->held) != 0; ++spins) {
    VexaMovieShouldWait(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(VexaSoundLoad(&out->held), 0u) << "the track did not all go to the device";
  // The lead (three quarters of a second) is still on its way at the end.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
}

// Seconds from the first sample above threshold to the first pause (10 ms
// at or below it) after it.
double AudibleSeconds(const std::vector<double>& samples, uint32_t rate, double threshold) {
  size_t first = 0;
  while (first < samples.size() && std::abs(samples[first]) <= threshold) ++first;
  size_t last = first;
  for (size_t i = first; i < samples.size() && i - last <= rate / 100; ++i)
    if (std::abs(samples[i]) > threshold) last = i;
  return first < samples.size() ? double(last + 1 - first) / rate : 0;
}

bool PacedCaptureFolder(std::string* folder) {
  const char* f = std::getenv("VEXA_PACED_CAPTURE");
  if (!f || !*f) return false;
  *folder = f;
  return true;
}

// Three seconds of a stereo tone at 22050 Hz, 30 frames per second.
constexpr uint32_t kPacedFrames = 90;

TEST(PacedSoundCapture, WaveOutPlaysAThreeSecondTrackWholeWithoutResync) {
  PacedCapture capture;
  if (!PacedCaptureFolder(&capture.folder)) GTEST_SKIP() << "run by paced_capture.sh";
  VexaSoundResetBackendForTests();
  ASSERT_EQ(VexaSetSoundBackend(VexaWaveOutBackend, nullptr), 1u);
  const vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(kPacedFrames, 30, 1, {{0, 22050, 2, true, true, 500}});
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u) << "the wave device did not open";
  PlayInRealTime(m);
  EXPECT_EQ(m->resyncs, 0u);
  VexaMovieClose(m);
  VexaSoundResetBackendForTests();

  capture.Collect();
  ASSERT_EQ(capture.sessions.size(), 1u) << capture.opens << " opens of the device";
  const std::vector<uint8_t>& played = capture.sessions[0];
  const std::vector<uint8_t>& want = movie.decoded[0];
  ASSERT_GE(want.size(), 3u * 88200);
  auto at = std::search(played.begin(), played.end(), want.begin(), want.begin() + 4096);
  ASSERT_NE(at, played.end()) << "the track's start is not in the capture";
  const size_t start = static_cast<size_t>(at - played.begin());
  ASSERT_LE(start + want.size(), played.size()) << "the capture ends early";
  EXPECT_TRUE(std::equal(want.begin(), want.end(), played.begin() + start));
}

TEST(PacedSoundCapture, DirectSoundPlaysAThreeSecondTrackWholeWithoutResync) {
  PacedCapture capture;
  if (!PacedCaptureFolder(&capture.folder)) GTEST_SKIP() << "run by paced_capture.sh";
  VexaSoundResetBackendForTests();
  VexaDirectSoundResetForTests();
  ASSERT_EQ(VexaSetSoundBackend(VexaDirectSoundBackend, nullptr), 1u) << "no DirectSound object";
  const vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(kPacedFrames, 30, 1, {{0, 22050, 2, true, true, 500}});
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u) << "the secondary buffer was not made";
  PlayInRealTime(m);
  EXPECT_EQ(m->resyncs, 0u);
  VexaMovieClose(m);
  VexaSoundResetBackendForTests();

  capture.Collect();
  // wine opens the device once at its own format before the primary buffer
  // takes ours; only one open may carry sound.
  ASSERT_EQ(capture.sessions.size(), 1u) << capture.opens << " opens of the device";
  // The device mixes to 48 kHz stereo float: the track's sound, from its
  // first audible sample to the first pause, lasts as long as the track's.
  const std::vector<uint8_t>& played = capture.sessions[0];
  std::vector<double> left;
  for (size_t i = 0; i + 8 <= played.size(); i += 8) {
    float v;
    std::memcpy(&v, &played[i], 4);
    left.push_back(v);
  }
  const double heard = AudibleSeconds(left, 48000, 1e-4);
  std::vector<double> track;
  const std::vector<uint8_t>& want = movie.decoded[0];
  for (size_t i = 0; i + 4 <= want.size(); i += 4) {
    int16_t v;
    std::memcpy(&v, &want[i], 2);
    track.push_back(v / 32768.0);
  }
  const double whole = AudibleSeconds(track, 22050, 1e-4);
  EXPECT_GT(whole, 2.9);
  EXPECT_NEAR(heard, whole, 0.01);
}

}  // namespace
