// The waveOut and DirectSound back-ends on the system's devices (under wine64
// the ALSA null device): a movie with sound plays through each, and a wave
// device that ran dry is reported.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "decoder/movie/step.h"
#include "decoder/sound_out/sound_dsound.h"
#include "decoder/sound_out/sound_output.h"
#include "decoder/sound_out/sound_waveout.h"
#include "sound_movie.h"

namespace {

TEST(WaveOutSystem, AMovieWithSoundPlaysThroughTheDevice) {
  VexaSoundResetBackendForTests();
  ASSERT_EQ(VexaSetSoundBackend(VexaWaveOutBackend, nullptr), 1u);
  const vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(24, 24, 1, {{0, 22050, 2, true, true, 500}});
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u) << "the wave device did not open";
  VexaSoundOutput* out = &m->soundOutputs[0];
  auto* w = VexaSoundBackendPart<VexaWaveOutPart>(out);
  EXPECT_EQ(w->blockSize, 5536u);
  for (uint32_t i = 0; i < 24; ++i) {
    for (int spins = 0; VexaMovieShouldWait(m) && spins < 2000; ++spins)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    if (i + 1 < 24) VexaMovieNextFrame(m);
  }
  EXPECT_EQ(m->framesDecoded, 24u);
  // The whole second of sound went to the device.
  for (int spins = 0; spins < 200 && VexaSoundLoad(&out->held) != 0; ++spins) {
    VexaMovieShouldWait(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(VexaSoundLoad(&out->held), 0u);
  VexaMoviePause(m, 1);
  VexaMoviePause(m, 0);
  out->ops.SetVolume(out, 40000);
  out->ops.SetPan(out, 20000);
  // Nothing more comes: the device plays out and reports it (the null
  // device plays faster than real time, so it may have run dry and stopped
  // already).
  bool underrun = false;
  for (int spins = 0; spins < 400 && !underrun; ++spins) {
    VexaServiceJobLock(&m->soundJob);
    out->ops.Ready(out);
    VexaServiceJobUnlock(&m->soundJob);
    underrun = VexaSoundLoad(&out->underrun) != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(underrun || !w->started);
  EXPECT_EQ(out->ops.Ready(out), 1u);  // a stopped device offers its blocks again
  VexaMovieClose(m);
  VexaSoundResetBackendForTests();
}

}  // namespace

namespace {

TEST(DirectSoundSystem, AMovieWithSoundPlaysThroughTheDevice) {
  VexaSoundResetBackendForTests();
  VexaDirectSoundResetForTests();
  ASSERT_EQ(VexaSetSoundBackend(VexaDirectSoundBackend, nullptr), 1u) << "no DirectSound object";
  const vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(24, 24, 1, {{0, 44100, 2, true, true, 500}});
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u) << "the secondary buffer was not made";
  VexaSoundOutput* out = &m->soundOutputs[0];
  auto* p = VexaSoundBackendPart<VexaDsPart>(out);
  EXPECT_EQ(p->bufferSize, 106496u);
  for (uint32_t i = 0; i < 24; ++i) {
    for (int spins = 0; VexaMovieShouldWait(m) && spins < 2000; ++spins)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    if (i + 1 < 24) VexaMovieNextFrame(m);
  }
  EXPECT_EQ(m->framesDecoded, 24u);
  for (int spins = 0; spins < 300 && VexaSoundLoad(&out->held) != 0; ++spins) {
    VexaMovieShouldWait(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(VexaSoundLoad(&out->held), 0u);  // the whole second went to the buffer
  EXPECT_EQ(p->playing, 1u);
  VexaMoviePause(m, 1);
  VexaMoviePause(m, 0);
  out->ops.SetVolume(out, 16384);
  out->ops.SetPan(out, 20000);
  VexaMovieClose(m);
  VexaSoundResetBackendForTests();
}

}  // namespace
