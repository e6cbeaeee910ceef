// The bytes the wave device played, captured by an ALSA file device (this
// test's HOME holds an .asoundrc whose default device writes to a file): they
// are the decoded sound of the movie's selected track, whole and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "decoder/movie/step.h"
#include "decoder/sound_out/sound_output.h"
#include "decoder/sound_out/sound_waveout.h"
#include "sound_movie.h"

namespace {

std::vector<uint8_t> ReadFile(const char* name) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(name, "rb")) {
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

}  // namespace
