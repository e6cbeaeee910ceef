// Movies with sound tracks on the fake back-end and a fake clock: the
// selected tracks play whole and in order, 8-bit outputs, outputs that cannot
// be had, late frames skipped against the sound clock, resynchronisation,
// switching the sound off and on, pausing, and the sound service thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/timer.h"
#include "decoder/movie/sound_step.h"
#include "decoder/movie/step.h"
#include "decoder/sound_out/sound_fake.h"
#include "decoder/sound_out/sound_output.h"
#include "fake_clock.h"
#include "sound_movie.h"

namespace {

using vexatest::SoundMovie;
using vexatest::SoundTrackSpec;

std::atomic<uint64_t>& g_ms = vexatest::g_fakeMs;

const SoundTrackSpec kMono{0, 22050, 1, true, true, 440};
const SoundTrackSpec kStereo{9, 32000, 2, true, false, 660};

const SoundMovie& TwoTrackMovie() {
  static const SoundMovie movie = vexatest::MakeSoundMovie(45, 30, 1, {kMono, kStereo});
  return movie;
}

class MovieSound : public ::testing::Test {
 protected:
  void SetUp() override {
    vexatest::InstallFakeClock();
    QELTimerRead();
    g_ms = 1000;
    g_vexaFakeSound = VexaFakeSoundConfig{};
    g_vexaFakeSound.servicesItself = true;
    VexaSoundResetBackendForTests();
    ASSERT_EQ(VexaSetSoundBackend(VexaFakeSoundBackend, nullptr), 1u);
  }
  void TearDown() override {
    VexaMovieClose(movie_);
    EXPECT_TRUE(VexaFakeSoundDevices().empty());
    vexatest::RemoveFakeClock();
    VexaSoundResetBackendForTests();
  }
  VexaMovie* Open(const SoundMovie& movie, std::vector<uint32_t> ids = {},
                  bool useDefault = false) {
    uint32_t flags = 0;
    if (!useDefault) {
      VexaSetNextSoundTracks(static_cast<uint32_t>(ids.size()), ids.data());
      flags |= kVexaOpenOneShotTracks;
    }
    movie_ = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), flags);
    EXPECT_NE(movie_, nullptr) << VexaGetErrorText();
    return movie_;
  }
  VexaFakeSoundDevice* Device(uint32_t k) {
    return VexaFakeSoundDeviceOf(&movie_->soundOutputs[k]);
  }
  // Plays frames in simulated real time; after the last frame the rings drain.
  void PlayThrough(uint32_t frames) {
    VexaMovie* m = movie_;
    for (uint32_t i = 0; i < frames; ++i) {
      while (VexaMovieShouldWait(m)) g_ms += 1;
      ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
      if (i + 1 < frames) VexaMovieNextFrame(m);
    }
    for (int i = 0; i < 200; ++i) {
      g_ms += 10;
      VexaMovieShouldWait(m);
    }
  }
  VexaMovie* movie_ = nullptr;
};

TEST_F(MovieSound, TheSelectedTracksPlayWholeAndInOrder) {
  struct Case {
    bool useDefault;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> tracks;  // the tracks that play, output by output
  };
  const Case cases[] = {
      {true, {}, {0}},  // without the one-shot list: id 0
      {false, {9}, {1}},
      {false, {9, 0}, {1, 0}},  // list order
      {false, {7}, {}},         // no such id: no sound
  };
  const SoundMovie& movie = TwoTrackMovie();
  for (const Case& c : cases) {
    VexaMovie* m = Open(movie, c.ids, c.useDefault);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->selectedCount, c.tracks.size());
    PlayThrough(45);
    for (uint32_t k = 0; k < c.tracks.size(); ++k) {
      EXPECT_EQ(m->selectedTracks[k], c.tracks[k]);
      const auto& want = movie.decoded[c.tracks[k]];
      const auto& got = Device(k)->bytes;
      ASSERT_EQ(got.size(), want.size()) << "output " << k;
      EXPECT_TRUE(got == want) << "output " << k;
    }
    EXPECT_EQ(m->resyncs, 0u);
    EXPECT_EQ(m->skippedBlits, 0u);
    VexaMovieClose(m);
    movie_ = nullptr;
  }
}

// Every frame rate plays its track whole: where a frame lasts longer than
// the lead, each packet is a frame's sound (a second at 1 fps), and the
// track starts behind silence of the frame time less half a second, so the
// device never runs dry between two frames.
TEST_F(MovieSound, AnyFrameRatePlaysItsTrackWholeWithoutRunningDry) {
  struct Case {
    uint32_t frames, num, den;
    SoundTrackSpec track;
    uint32_t silenceMs;  // before the track's first sample
  };
  const Case cases[] = {
      {4, 1, 1, {0, 22050, 1, true, true, 440}, 500},
      {4, 1, 1, {0, 44100, 2, true, false, 440}, 500},
      {3, 1, 1, {0, 11025, 1, false, true, 437}, 500},
      {3, 1, 2, {0, 22050, 2, true, true, 300}, 1500},
      {5, 2, 3, {0, 22050, 1, true, true, 300}, 1000},
      {6, 2, 1, {0, 22050, 1, true, true, 300}, 0},  // 2 fps: no silence in front
      {45, 30, 1, {0, 22050, 1, true, true, 440}, 0},
  };
  for (const Case& c : cases) {
    const SoundMovie movie = vexatest::MakeSoundMovie(c.frames, c.num, c.den, {c.track});
    VexaMovie* m = Open(movie, {0});
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->selectedCount, 1u) << c.num << "/" << c.den << " fps";
    EXPECT_STREQ(VexaGetErrorText(), "");
    for (uint32_t i = 0; i < c.frames; ++i) {
      while (VexaMovieShouldWait(m)) g_ms += 1;
      ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
      if (i + 1 < c.frames) VexaMovieNextFrame(m);
    }
    EXPECT_EQ(Device(0)->underruns, 0u) << c.num << "/" << c.den << " fps: the device ran dry";
    for (int i = 0; i < 2000 && VexaSoundLoad(&m->soundOutputs[0].held); ++i) {
      g_ms += 10;
      VexaMovieShouldWait(m);
    }
    const std::vector<uint8_t>& want = movie.decoded[0];
    const std::vector<uint8_t>& got = Device(0)->bytes;
    const uint32_t width = c.track.sixteenBit ? 2 : 1;
    // The silence is whole pairs of 16-bit samples in the ring.
    const size_t silenceAbout =
        size_t{c.silenceMs} * c.track.rate / 1000 * c.track.channels * width;
    ASSERT_GE(got.size(), want.size() / 2 * width) << c.num << "/" << c.den << " fps";
    const size_t silence = got.size() - want.size() / 2 * width;
    EXPECT_LE(silence, silenceAbout) << c.num << "/" << c.den << " fps";
    EXPECT_GE(silence + 2 * width, silenceAbout) << c.num << "/" << c.den << " fps";
    const uint8_t quiet = c.track.sixteenBit ? 0 : 0x80;
    EXPECT_TRUE(
        std::all_of(got.begin(), got.begin() + silence, [&](uint8_t b) { return b == quiet; }));
    if (c.track.sixteenBit) {
      EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin() + silence))
          << c.num << "/" << c.den << " fps";
    } else {
      for (size_t i = 0; i < want.size() / 2; ++i)
        ASSERT_EQ(got[silence + i], static_cast<uint8_t>(want[2 * i + 1] + 128)) << "sample " << i;
    }
    EXPECT_EQ(m->resyncs, 0u);
    VexaMovieClose(m);
    movie_ = nullptr;
  }
}

// A track this system cannot play (a rate above 256,000 Hz once scaled to
// the playback rate) is dropped with a warning; the movie still opens.
TEST_F(MovieSound, ATrackThatCannotPlayIsDroppedWithAWarning) {
  const SoundMovie movie = vexatest::MakeSoundMovie(30, 30, 1, {kMono});
  VexaSetNextFrameRate(400, 1);
  movie_ = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), kVexaOpenOneShotRate);
  ASSERT_NE(movie_, nullptr) << VexaGetErrorText();
  EXPECT_EQ(movie_->selectedCount, 0u);
  EXPECT_STREQ(VexaGetErrorText(), "A sound track cannot be played; the movie plays without it.");
}

TEST_F(MovieSound, AnEightBitTrackPlaysTheHighBytesOfItsSound) {
  // 11025 Hz mono: the ring holds over 0.75 s of 16-bit sound, more than a
  // second of 8-bit bytes, and the track still plays.
  const SoundMovie movie = vexatest::MakeSoundMovie(30, 30, 1, {{3, 11025, 1, false, true, 300}});
  VexaMovie* m = Open(movie, {3});
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->selectedCount, 1u);
  EXPECT_EQ(m->soundOutputs[0].eightBit, 1u);
  PlayThrough(30);
  const auto& d = movie.decoded[0];
  std::vector<uint8_t> want;
  for (size_t i = 0; i + 1 < d.size(); i += 2) want.push_back(static_cast<uint8_t>(d[i + 1] + 128));
  EXPECT_TRUE(Device(0)->bytes == want) << Device(0)->bytes.size() << " of " << want.size();
}

TEST_F(MovieSound, WithoutItsOutputsTheMoviePlaysItsPicturesAlone) {
  g_vexaFakeSound.failInit = true;
  VexaMovie* m = Open(TwoTrackMovie(), {0, 9});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->selectedCount, 0u);
  EXPECT_EQ(m->soundOn, 0u);
  EXPECT_EQ(g_vexaSoundThread, nullptr);
  PlayThrough(45);
  EXPECT_EQ(m->framesDecoded, 45u);
  // A track of no known coding is dropped before its output is asked for.
  g_vexaFakeSound.failInit = false;
  SoundMovie odd = vexatest::MakeSoundMovie(10, 30, 1, {kMono});
  vexatest::PutWord(odd.bytes, vexatest::ContainerBuilder::kHeaderBytes + 4, 22050 | 0x40000000u);
  VexaMovieClose(m);
  movie_ = nullptr;
  m = Open(odd, {0});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->selectedCount, 0u);
}

TEST_F(MovieSound, LateFramesSkipTheirCopiesAgainstTheSoundClock) {
  g_vexaFakeSound.stalled = true;  // a device that never runs dry
  VexaMovie* m = Open(TwoTrackMovie(), {0});
  ASSERT_NE(m, nullptr);
  std::vector<uint32_t> skipped;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    g_ms += 150;  // each frame takes far longer than its 33 ms
    skipped.push_back(VexaMovieShouldSkip(m, 0));
    VexaMovieNextFrame(m);
  }
  EXPECT_EQ(skipped, (std::vector<uint32_t>{1, 1, 1, 0, 1}));
  EXPECT_EQ(m->skippedBlits, 4u);
  EXPECT_EQ(m->resyncs, 0u);
}

TEST_F(MovieSound, AFrameLateBy800MsResynchronisesWithLeadingSilence) {
  VexaMovie* m = Open(TwoTrackMovie(), {0});
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    VexaMovieNextFrame(m);
    g_ms += 33;
  }
  ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  g_ms += 800;
  EXPECT_EQ(VexaMovieShouldSkip(m, 0), 1u);
  const size_t before = Device(0)->bytes.size();
  VexaMovieNextFrame(m);
  EXPECT_EQ(m->resyncs, 1u);
  EXPECT_EQ(Device(0)->offs, 1u);
  EXPECT_EQ(Device(0)->ons, 1u);
  EXPECT_EQ(m->soundOn, 1u);
  EXPECT_EQ(m->clockStartTime, 0u);  // restarted with the sound
  // The device starts again on the preload's silence.
  const VexaSoundOutput& out = m->soundOutputs[0];
  EXPECT_EQ(out.preload, (22050u * 2 * 750 / 1000) & ~3u);
  VexaMovieShouldWait(m);
  const auto& bytes = Device(0)->bytes;
  ASSERT_GT(bytes.size(), before);
  for (size_t i = before; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i - before;
}

TEST_F(MovieSound, SoundOffAndOnPutsThePreloadInFrontOnlyAfterTheStart) {
  g_vexaFakeSound.stalled = true;
  VexaMovie* m = Open(TwoTrackMovie(), {0});
  ASSERT_NE(m, nullptr);
  VexaSoundOutput& out = m->soundOutputs[0];
  EXPECT_EQ(VexaMovieSoundOn(m, 0), 0u);
  EXPECT_EQ(m->soundOn, 0u);
  EXPECT_EQ(VexaMovieSoundOn(m, 1), 1u);
  EXPECT_EQ(out.held, 0u);  // frame 1 not decoded yet: no silence
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    VexaMovieNextFrame(m);
  }
  EXPECT_EQ(VexaMovieSoundOn(m, 0), 0u);
  EXPECT_EQ(out.held, out.preload);
  EXPECT_NE(VexaMovieShouldWait(m), 0u);  // sound off: never due
  EXPECT_EQ(VexaMovieSoundOn(m, 1), 1u);
  EXPECT_EQ(m->clockStartTime, 0u);
  // An output whose device cannot come back leaves the sound off.
  g_vexaFakeSound.failOn = true;
  EXPECT_EQ(VexaMovieSoundOn(m, 0), 0u);
  EXPECT_EQ(VexaMovieSoundOn(m, 1), 0u);
  EXPECT_EQ(m->soundOn, 0u);
}

TEST_F(MovieSound, AnUnderrunResynchronisesOnlyBetweenFrameOneAndTheThreshold) {
  VexaMovie* m = Open(TwoTrackMovie(), {0});
  ASSERT_NE(m, nullptr);
  VexaSoundOutput& out = m->soundOutputs[0];
  EXPECT_EQ(out.frameThreshold, 45u - 22u);
  uint32_t resyncs = 0;
  for (uint32_t frame = 1; frame <= 45; ++frame) {
    ASSERT_EQ(static_cast<uint32_t>(m->currentFrame), frame);
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    g_ms += 33;
    if (frame == 1 || frame == 2 || frame == 23 || frame == 24) {
      VexaSoundStore(&out.underrun, 1);
      VexaMovieNextFrame(m);
      const bool expected = frame == 2 || frame == 23;
      resyncs += expected;
      EXPECT_EQ(m->resyncs, resyncs) << "frame " << frame;
      EXPECT_EQ(out.underrun, 0u);
    } else {
      VexaMovieNextFrame(m);
    }
  }
}

TEST_F(MovieSound, PauseHoldsTheDeviceAndCloseFromAnyStateFreesEverything) {
  VexaMovie* m = Open(TwoTrackMovie(), {0, 9});
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 4; ++i) {
    while (VexaMovieShouldWait(m)) g_ms += 1;
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    VexaMovieNextFrame(m);
  }
  const uint64_t played = Device(0)->played;
  EXPECT_EQ(VexaMoviePause(m, 1), 1u);
  EXPECT_EQ(Device(0)->pauses, 1u);
  EXPECT_EQ(Device(1)->pauses, 1u);
  g_ms += 10000;
  EXPECT_NE(VexaMovieShouldWait(m), 0u);
  EXPECT_EQ(Device(0)->played, played);
  EXPECT_EQ(VexaMoviePause(m, 0), 0u);
  EXPECT_EQ(Device(0)->resumes, 1u);
  EXPECT_EQ(Device(0)->underruns, 0u);
  // Due as if no time had passed: the next frame comes within a frame time.
  uint32_t waited = 0;
  while (VexaMovieShouldWait(m) && waited < 100) ++waited, g_ms += 1;
  EXPECT_LT(waited, 40u);
  // Closing in the middle of playback pauses the outputs first.
  g_vexaFakeSoundClosedPaused = 0;
  VexaMovieClose(m);
  movie_ = nullptr;
  EXPECT_EQ(g_vexaFakeSoundClosedPaused, 2u);
  // Closing a movie that never decoded, and one that is paused.
  m = Open(TwoTrackMovie(), {9});
  VexaMovieClose(m);
  m = Open(TwoTrackMovie(), {9});
  ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  VexaMoviePause(m, 1);
  VexaMovieClose(m);
  movie_ = nullptr;
}

// Paused once its last frame's time is over, the movie has ended: its
// outputs play the end of their tracks on and are closed playing (their
// back-end lets them finish). Paused before that, they stop at once.
TEST_F(MovieSound, PausedAtItsEndTheOutputsPlayOnIntoTheClose) {
  VexaMovie* m = Open(TwoTrackMovie(), {0});
  ASSERT_NE(m, nullptr);
  for (uint32_t i = 0; i < m->frameCount; ++i) {
    while (VexaMovieShouldWait(m)) g_ms += 1;
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    if (i + 1 < m->frameCount) VexaMovieNextFrame(m);
  }
  EXPECT_EQ(VexaMoviePause(m, 1), 1u);  // the last frame is still on
  EXPECT_EQ(Device(0)->pauses, 1u);
  EXPECT_EQ(VexaMoviePause(m, 0), 0u);
  while (VexaMovieShouldWait(m)) g_ms += 1;
  EXPECT_EQ(VexaMoviePause(m, 1), 1u);
  EXPECT_EQ(Device(0)->pauses, 1u);
  g_vexaFakeSoundClosedPaused = 0;
  VexaMovieClose(m);
  movie_ = nullptr;
  EXPECT_EQ(g_vexaFakeSoundClosedPaused, 0u);
}

TEST_F(MovieSound, TheSoundThreadFeedsTheDeviceOnItsOwn) {
  g_vexaFakeSound.servicesItself = false;
  VexaMovie* m = Open(TwoTrackMovie(), {9});
  ASSERT_NE(m, nullptr);
  ASSERT_NE(g_vexaSoundThread, nullptr);
  ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  VexaFakeSoundDevice* d = Device(0);
  const uint64_t first = d->total;
  EXPECT_EQ(first, d->capacity);
  // Time passes on the fake clock; the caller makes no call of its own.
  g_ms += 100;
  for (int i = 0; i < 200; ++i) {
    VexaServiceJobLock(&m->soundJob);
    const uint64_t total = d->total;
    VexaServiceJobUnlock(&m->soundJob);
    if (total > first) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  VexaServiceJobLock(&m->soundJob);
  EXPECT_GT(d->total, first);
  VexaServiceJobUnlock(&m->soundJob);
  VexaMovieClose(m);
  movie_ = nullptr;
  EXPECT_EQ(g_vexaSoundThread, nullptr);
}

}  // namespace
