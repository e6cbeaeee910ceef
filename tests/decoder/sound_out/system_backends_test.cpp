// The waveOut and DirectSound back-ends on the system's devices (under wine64
// the ALSA null device): a movie with sound plays through each, and a wave
// device that ran dry is reported.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "decoder/movie/step.h"
#include "decoder/sound_out/sound_dsound.h"
#include "decoder/sound_out/sound_output.h"
#include "decoder/sound_out/sound_waveout.h"
#include "sound_movie.h"

namespace {

void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ResetWaveOut() {
  VexaSoundResetBackendForTests();
}
void ResetDirectSound() {
  VexaSoundResetBackendForTests();
  VexaDirectSoundResetForTests();
}

uint32_t WaveOutBlock(VexaSoundOutput* out) {
  return VexaSoundBackendPart<VexaWaveOutPart>(out)->blockSize;
}
uint32_t DirectSoundBuffer(VexaSoundOutput* out) {
  return VexaSoundBackendPart<VexaDsPart>(out)->bufferSize;
}

// Once the movie's sound is in the buffer: it plays.
void DirectSoundPlays(VexaMovie*, VexaSoundOutput* out) {
  EXPECT_EQ(VexaSoundBackendPart<VexaDsPart>(out)->playing, 1u);
}

// After the movie's sound and the controls: blocks of silence until the device starts again
// (whatever the movie's sound left it doing), then nothing more: the device
// plays out and reports that it ran dry.
void WaveOutReportsRunningDry(VexaMovie* m, VexaSoundOutput* out) {
  auto* w = VexaSoundBackendPart<VexaWaveOutPart>(out);
  VexaSoundTake(&out->underrun);
  for (int spins = 0; spins < 400 && !w->started; ++spins) {
    VexaServiceJobLock(&m->soundJob);
    uint8_t* memory = nullptr;
    uint32_t bytes = 0;
    if (out->ops.Ready(out) && out->ops.Lock(out, &memory, &bytes)) {
      std::memset(memory, 0, bytes);
      out->ops.Unlock(out, bytes);
    }
    VexaServiceJobUnlock(&m->soundJob);
    if (!w->started) Sleep(2);
  }
  ASSERT_EQ(w->started, 1u) << "the device did not start on a reserve of silence";
  bool underrun = false;
  for (int spins = 0; spins < 400 && !underrun; ++spins) {
    VexaServiceJobLock(&m->soundJob);
    out->ops.Ready(out);
    VexaServiceJobUnlock(&m->soundJob);
    underrun = VexaSoundLoad(&out->underrun) != 0;
    if (!underrun) Sleep(10);
  }
  EXPECT_TRUE(underrun) << "a device that ran dry was not reported";
  EXPECT_EQ(w->started, 0u);           // it waits for a fresh reserve
  EXPECT_EQ(out->ops.Ready(out), 1u);  // and offers its blocks again
}

struct Backend {
  const char* name;
  VexaSoundBackendEntry entry;
  void (*reset)();
  uint32_t rate;
  uint32_t (*bufferOf)(VexaSoundOutput*);
  uint32_t buffer;  // the block (waveOut) or secondary buffer (DirectSound) bytes
  int drainSpins;   // 5 ms waits for the movie's sound to reach the device
  uint32_t volume;
  // The back-end's own checks: once the movie's sound reached the device,
  // and after pausing, resuming, volume and pan (either may be null).
  void (*afterSound)(VexaMovie*, VexaSoundOutput*);
  void (*afterControls)(VexaMovie*, VexaSoundOutput*);
};

const Backend kBackends[] = {
    {"WaveOut", VexaWaveOutBackend, ResetWaveOut, 22050, WaveOutBlock, 5536, 200, 40000, nullptr,
     WaveOutReportsRunningDry},
    {"DirectSound", VexaDirectSoundBackend, ResetDirectSound, 44100, DirectSoundBuffer, 106496, 300,
     16384, DirectSoundPlays, nullptr},
};

class SystemBackend : public testing::TestWithParam<Backend> {};

TEST_P(SystemBackend, AMovieWithSoundPlaysThroughTheDevice) {
  const Backend& b = GetParam();
  b.reset();
  ASSERT_EQ(VexaSetSoundBackend(b.entry, nullptr), 1u) << "no device object";
  const vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(24, 24, 1, {{0, b.rate, 2, true, true, 500}});
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u) << "the device did not open";
  VexaSoundOutput* out = &m->soundOutputs[0];
  EXPECT_EQ(b.bufferOf(out), b.buffer);
  for (uint32_t i = 0; i < 24; ++i) {
    for (int spins = 0; VexaMovieShouldWait(m) && spins < 2000; ++spins) Sleep(1);
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    if (i + 1 < 24) VexaMovieNextFrame(m);
  }
  EXPECT_EQ(m->framesDecoded, 24u);
  for (int spins = 0; spins < b.drainSpins && VexaSoundLoad(&out->held) != 0; ++spins) {
    VexaMovieShouldWait(m);
    Sleep(5);
  }
  EXPECT_EQ(VexaSoundLoad(&out->held), 0u);  // the whole second went to the device
  if (b.afterSound) b.afterSound(m, out);
  VexaMoviePause(m, 1);
  VexaMoviePause(m, 0);
  out->ops.SetVolume(out, b.volume);
  out->ops.SetPan(out, 20000);
  if (b.afterControls) b.afterControls(m, out);
  VexaMovieClose(m);
  VexaSoundResetBackendForTests();
}

INSTANTIATE_TEST_SUITE_P(Backends, SystemBackend, testing::ValuesIn(kBackends),
                         [](const testing::TestParamInfo<Backend>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
