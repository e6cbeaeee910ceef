// The playback cycle on a fake clock: decoding frame by frame, due times,
// lateness without sound, pausing, the restart check, statistics and the
// movie's copy to pixels.
#include "decoder/movie/step.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/timer.h"
#include "container_builder.h"
#include "decoder/convert/copy_pixels.h"
#include "decoder/convert/pixel_formats.h"
#include "decoder/video/frame.h"
#include "fake_clock.h"
#include "plane_assembler.h"
#include "temp_dir.h"

namespace {

using vexatest::ContainerBuilder;
using vexatest::PlaneSpec;

std::atomic<uint64_t>& g_ms = vexatest::g_fakeMs;
std::atomic<uint64_t>& g_msPerRead = vexatest::g_fakeMsPerRead;  // moves the clock on each read

// Y 32x16 and chroma 16x8 planes: frame i fills block i % 8 of Y with a new
// colour and leaves the rest as Skip, so every frame builds on the last.
PlaneSpec Plane(uint32_t w, uint32_t h, uint32_t frame, uint8_t base) {
  PlaneSpec p = vexatest::MakePlane(w, h);
  for (uint32_t b = 0; b < p.blocks.size(); ++b)
    if (frame == 0 || b == frame % p.blocks.size()) {
      p.blocks[b].type = 6;  // Fill
      p.blocks[b].color = static_cast<uint8_t>(base + 7 * frame + b);
    }
  return p;
}

std::vector<uint8_t> PlaneData(uint32_t frame) {
  const PlaneSpec y = Plane(32, 16, frame, 0x10), c1 = Plane(16, 8, frame, 0x60),
                  c2 = Plane(16, 8, frame, 0xA0);
  return vexatest::AssembleFrame({nullptr, &y, &c1, &c2, false});
}

ContainerBuilder PlaneMovie(uint32_t frames) {
  ContainerBuilder b;  // 32x16 at 30 frames per second
  for (uint32_t i = 0; i < frames; ++i) b.frames.push_back({i == 0, PlaneData(i)});
  return b;
}

// The planes decoded directly by the frame driver, frame after frame.
struct Reference {
  VexaFramePlanes planes{};
  std::vector<std::vector<uint8_t>> store;
  std::vector<uint8_t> map;
  std::vector<std::vector<uint8_t>> bundleStore;
  uint8_t* bundles[kVexaBundleCount];
  uint32_t result = 0;

  explicit Reference(const VexaFramePlanes& shape) {
    planes = shape;
    store.reserve(8);
    for (uint32_t b = 0; b < planes.bufferCount; ++b)
      for (uint32_t s = 0; s < 4; ++s) {
        VexaPlane& p = planes.buffers[b].planes[s];
        if (!p.present && s == kVexaPlaneAlpha) {
          p.samples = nullptr;
          continue;
        }
        const uint32_t rows = (s == kVexaPlaneChroma1 || s == kVexaPlaneChroma2)
                                  ? planes.chromaHeight
                                  : planes.yHeight;
        store.emplace_back(static_cast<size_t>(p.pitch) * rows, 0);
        p.samples = store.back().data();
      }
    planes.current = 0;
    map.assign(2 * 1 + 16, 0);
    uint32_t sizes[kVexaBundleCount];
    VexaBundleBufferSizes(32, sizes);
    bundleStore.resize(kVexaBundleCount);
    for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
      bundleStore[k].assign(sizes[k], 0);
      bundles[k] = bundleStore[k].data();
    }
  }
  void Decode(const std::vector<uint8_t>& data, uint32_t movieFlags, uint32_t headerFlags) {
    std::fill(map.begin(), map.end(), 0);
    result = VexaDecodeVideoFrame(&planes, map.data(), 2, data.data(), data.data() + data.size(),
                                  bundles, movieFlags, headerFlags);
  }
};

void ExpectSamePlanes(const VexaFramePlanes& got, const VexaFramePlanes& want, uint32_t frame) {
  const VexaPictureBuffer& g = got.buffers[got.current];
  const VexaPictureBuffer& w = want.buffers[want.current];
  for (uint32_t s = 0; s < 3; ++s) {
    const uint32_t rows = s ? got.chromaHeight : got.yHeight;
    const uint32_t cols = s ? got.chromaWidth : got.yWidth;
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < cols; ++x)
        ASSERT_EQ(g.planes[s].samples[y * g.planes[s].pitch + x],
                  w.planes[s].samples[y * w.planes[s].pitch + x])
            << "frame " << frame << " plane " << s << " at " << x << "," << y;
  }
}

class MovieStep : public ::testing::Test {
 protected:
  void SetUp() override {
    vexatest::InstallFakeClock();
    QELTimerRead();  // the first read is time 0
    g_ms = 1000;     // a running clock never starts at 0 here
  }
  void TearDown() override {
    VexaMovieClose(movie_);
    vexatest::RemoveFakeClock();
  }
  VexaMovie* Open(uint32_t frames, uint32_t flags = 0) {
    bytes_ = PlaneMovie(frames).Build();
    movie_ = VexaMovieOpenImage(bytes_.data(), bytes_.size(), flags);
    EXPECT_NE(movie_, nullptr) << VexaGetErrorText();
    return movie_;
  }
  std::vector<uint8_t> bytes_;
  VexaMovie* movie_ = nullptr;
};

TEST_F(MovieStep, DecodesFrameByFrameLikeTheFrameDriver) {
  VexaMovie* m = Open(12);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->selectedCount, 0u);
  Reference ref(*m->framePlanes);
  for (uint32_t lap = 0; lap < 2; ++lap)
    for (uint32_t i = 0; i < 12; ++i) {
      ASSERT_EQ(m->currentFrame, static_cast<int32_t>(i + 1));
      ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
      ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);  // already decoded: nothing more
      ref.Decode(PlaneData(i), m->flags, m->headerFlags);
      ExpectSamePlanes(*m->framePlanes, ref.planes, i + 1);
      EXPECT_EQ(m->planeResult, ref.result) << i;
      EXPECT_EQ(m->rectCount, -1);
      EXPECT_EQ(m->lastDecodedFrame, i + 1);
      g_ms += 40;
      VexaMovieNextFrame(m);
    }
  EXPECT_EQ(m->framesDecoded, 24u);
  EXPECT_EQ(m->currentFrame, 1);  // after the last comes frame 1
}

TEST_F(MovieStep, CopyRectAndChangedRectsDescribeTheDecodedFrame) {
  VexaMovie* m = Open(3);
  ASSERT_NE(m, nullptr);
  Reference ref(*m->framePlanes);
  for (uint32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    ref.Decode(PlaneData(i), m->flags, m->headerFlags);
    const VexaCopySource s{&ref.planes, ref.map.data(),       2,     32,      16, 32, 16, m->flags,
                           ref.result,  m->quarterBlockCount, false, nullptr, {}};
    for (uint32_t flags : {uint32_t{kVexaBgr32}, kVexaRgb565 | kVexaCopyEverything}) {
      std::vector<uint8_t> got(32 * 4 * 16, 0xEE), want(32 * 4 * 16, 0xEE);
      EXPECT_EQ(VexaMovieCopyRect(m, got.data(), 128, 16, 0, 0, 0, 0, 32, 16, flags), 0u);
      VexaCopyToPixels(s, {want.data(), 128, 16, 0, 0, 0}, 0, 0, 32, 16, flags);
      EXPECT_EQ(got, want) << "frame " << i + 1 << " flags " << flags;
      EXPECT_EQ(m->lastCopyFlags, flags);
    }
    // Frame 1 changes everything; frame 2 a Y block in the left 16x16 area
    // and a chroma block in the right one.
    ASSERT_EQ(VexaMovieChangedRects(m, 0), 1u);
    EXPECT_EQ(m->changedRects[0].width, 32);
    EXPECT_EQ(m->changedRects[0].height, 16);
    VexaMovieNextFrame(m);
  }
}

TEST_F(MovieStep, RateZeroNeverWaitsNorSkips) {
  VexaSetNextFrameRate(0, 0);
  VexaMovie* m = Open(5, kVexaOpenOneShotRate);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->rateNumerator, 0u);
  for (uint32_t i = 0; i < 15; ++i) {
    EXPECT_EQ(VexaMovieShouldWait(m), 0u) << i;
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    EXPECT_EQ(VexaMovieShouldSkip(m, 0), 0u) << i;
    g_ms += (i % 3) * 700;  // whatever the clock does
    VexaMovieNextFrame(m);
  }
  EXPECT_EQ(m->lateCount, 0u);
  EXPECT_EQ(m->skippedBlits, 0u);
  EXPECT_EQ(m->resyncs, 0u);
}

TEST_F(MovieStep, WaitsForTheDueTimeAndWithoutSoundALateFrameRestartsTheClock) {
  VexaMovie* m = Open(5);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(VexaMovieShouldWait(m), 0u);  // nothing decoded yet
  ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  EXPECT_EQ(m->clockStartTime, 1000u);
  EXPECT_NE(VexaMovieShouldWait(m), 0u);
  g_ms += 32;
  EXPECT_NE(VexaMovieShouldWait(m), 0u);
  g_ms += 1;  // 1000 / 30 ms after the start
  EXPECT_EQ(VexaMovieShouldWait(m), 0u);
  // Half a second late: shown, never skipped, and the clock starts again.
  g_ms += 500;
  EXPECT_EQ(VexaMovieShouldSkip(m, 0), 0u);
  EXPECT_EQ(m->skipState, kVexaSkipShown);
  EXPECT_EQ(m->clockStartTime, 1533u);
  EXPECT_EQ(m->skippedBlits, 0u);
  VexaMovieNextFrame(m);
  EXPECT_NE(VexaMovieShouldWait(m), 0u);  // the next frame is a frame time away again
  g_ms += 33;
  EXPECT_EQ(VexaMovieShouldWait(m), 0u);
  ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  // Frame 3 is due at 1599: two frame times late is still on time, one
  // millisecond more restarts the clock.
  g_ms += 99;
  EXPECT_EQ(VexaMovieShouldSkip(m, 0), 0u);
  EXPECT_EQ(m->clockStartTime, 1533u);
  m->skipState = kVexaSkipUndecided;
  g_ms += 1;
  EXPECT_EQ(VexaMovieShouldSkip(m, 0), 0u);
  EXPECT_EQ(m->clockStartTime, 1666u);
  EXPECT_EQ(m->lateCount, 0u);
}

TEST_F(MovieStep, PauseCarriesTheClockOver) {
  VexaMovie* m = Open(5);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  g_ms += 10;
  EXPECT_EQ(VexaMoviePause(m, 1), 1u);
  EXPECT_EQ(m->pauseElapsed, 10u);
  g_ms += 10000;
  EXPECT_NE(VexaMovieShouldWait(m), 0u);  // paused
  EXPECT_EQ(VexaMoviePause(m, 0), 0u);
  EXPECT_NE(VexaMovieShouldWait(m), 0u);  // as if only 10 ms had passed
  g_ms += 22;
  EXPECT_NE(VexaMovieShouldWait(m), 0u);
  g_ms += 1;
  EXPECT_EQ(VexaMovieShouldWait(m), 0u);
  EXPECT_EQ(VexaMovieShouldSkip(m, 0), 0u);
}

TEST_F(MovieStep, RestartCheckAfterFiveMinutesAtFrameOne) {
  VexaMovie* m = Open(2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->restartCheckTime, 1000u);  // the open read frame 1
  for (uint64_t step : {100000u, 200000u, 1u}) {
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    VexaMovieNextFrame(m);
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    g_ms += step;
    VexaMovieNextFrame(m);  // back at frame 1
    ASSERT_EQ(m->currentFrame, 1);
  }
  // 300001 ms after the open.
  EXPECT_EQ(m->restartRequest, 1u);
  EXPECT_EQ(m->restartCheckTime, g_ms.load());
  ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  EXPECT_EQ(m->restartRequest, 0u);
  EXPECT_EQ(m->clockStartTime, static_cast<uint32_t>(g_ms));  // restarted by the decode
}

TEST_F(MovieStep, StatisticsAfterTheFirstFrameAndSummary) {
  VexaMovie* m = Open(40);
  ASSERT_NE(m, nullptr);
  VexaPlaybackSummary summary;
  VexaMovieSummary(m, &summary);  // nothing decoded: no division fails
  EXPECT_EQ(summary.words[9], 0u);
  EXPECT_EQ(summary.words[19], 0u);
  ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  g_ms += 7;
  VexaLiveStats live;
  VexaMovieLiveStats(m, &live);
  EXPECT_EQ(live.words[3], 1u);
  EXPECT_EQ(live.words[4], 33u);  // the ring place before frame 1 holds one frame time earlier
  EXPECT_EQ(live.words[1], 30u);
  EXPECT_EQ(live.words[2], 1u);
  EXPECT_EQ(m->blitMs, 7u);  // end of the decode to this call
  for (uint32_t i = 0; i < 35; ++i) {
    VexaMovieNextFrame(m);
    g_ms += 10;
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  }
  VexaMovieLiveStats(m, &live);
  EXPECT_EQ(live.words[3], 29u);
  EXPECT_EQ(live.words[4], 290u);
  EXPECT_EQ(live.words[0], 36u);
  const uint32_t* index = m->frameIndex;
  EXPECT_EQ(live.words[13], static_cast<uint32_t>(uint64_t{index[36] - index[7]} * 30 / 29));
  VexaMovieSummary(m, &summary);
  EXPECT_EQ(summary.words[0], 32u);
  EXPECT_EQ(summary.words[1], 16u);
  EXPECT_EQ(summary.words[2], 350u + 7u);
  EXPECT_EQ(summary.words[8], 40u);
  EXPECT_EQ(summary.words[9], 36u);
  EXPECT_EQ(summary.words[10], 0u);  // frames are never skipped, only copies
  EXPECT_EQ(summary.words[11], m->skippedBlits);
  EXPECT_EQ(summary.words[25], (m->sizeField - (index[0] & ~1u)) / 40);
  EXPECT_EQ(summary.words[30], m->peakFrame + 1);
}

// The open's first fill of the ring takes time (here every timer read moves
// the clock on): none of it counts in the background read times of the
// frames after frame 1, whose live figures never wrap.
TEST_F(MovieStep, LiveStatsLeaveTheOpensFillOut) {
  ContainerBuilder b;  // larger than its ring, so it is not preloaded
  for (uint32_t i = 0; i < 40; ++i) b.AddFrame(20000, i == 0, 3);
  const auto bytes = b.Build();
  vexatest::TempDir dir;
  const std::string name = dir.File("m.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  g_msPerRead = 1;
  movie_ = VexaMovieOpen(name.c_str(), kVexaOpenNoReadThread | kVexaOpenNoVideo);
  g_msPerRead = 0;
  VexaMovie* m = movie_;
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->memoryData, nullptr);
  ASSERT_GE(m->fileInput.idleBackgroundMs, 1u);  // the fill took time
  VexaLiveStats live;
  for (uint32_t frame = 1; frame <= 35; ++frame) {
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    g_ms += 10;
    VexaMovieLiveStats(m, &live);
    EXPECT_EQ(live.words[8], 0u) << "frame " << frame;
    EXPECT_EQ(live.words[9], 0u) << "frame " << frame;
    VexaMovieNextFrame(m);
  }
  VexaPlaybackSummary summary;
  VexaMovieSummary(m, &summary);
  EXPECT_EQ(summary.words[17], 0u);
  EXPECT_EQ(summary.words[18], 0u);
}

// The sound cases on a movie marked as having one open output: the seam
// of outputs not yet wired feeds nothing, reports no underrun and keeps the
// clock factor at 1.0, so only the stepping's own rules act.
VexaMovie* WithOneOutput(VexaMovie* m) {
  m->selectedCount = 1;
  m->selectedTracks[0] = 0;
  m->soundOn = 1;
  return m;
}

TEST_F(MovieStep, WithSoundEveryFourthLateCopyIsShown) {
  VexaMovie* m = Open(8);
  ASSERT_NE(m, nullptr);
  WithOneOutput(m);
  std::vector<uint8_t> pixels(32 * 4 * 16);
  const uint32_t expected[] = {kVexaSkipSkipped, kVexaSkipSkipped, kVexaSkipSkipped, kVexaSkipShown,
                               kVexaSkipSkipped};
  for (uint32_t k = 1; k <= 5; ++k) {
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    g_ms = 1000 + k * 1000 / 30 + 100;  // 100 ms late: beyond two frame times
    const uint32_t answer =
        VexaMovieCopyRect(m, pixels.data(), 128, 16, 0, 0, 0, 0, 32, 16, kVexaBgr32);
    EXPECT_EQ(m->skipState, expected[k - 1]) << "frame " << k;
    EXPECT_EQ(answer, expected[k - 1] == kVexaSkipSkipped ? 1u : 0u) << "frame " << k;
    // A skipped copy keeps the changed map for the next shown frame.
    EXPECT_EQ(m->keepChangedMap, expected[k - 1] == kVexaSkipSkipped ? 1u : 0u) << "frame " << k;
    VexaMovieNextFrame(m);
  }
  EXPECT_EQ(m->skippedBlits, 4u);
  EXPECT_EQ(m->resyncs, 0u);
  VexaPlaybackSummary summary;
  VexaMovieSummary(m, &summary);
  EXPECT_EQ(summary.words[10], 0u);
  EXPECT_EQ(summary.words[11], 4u);
  // Under never-skip the copy only reports; the step then decides.
  ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  g_ms = 1000 + 6 * 1000 / 30 + 100;
  EXPECT_EQ(VexaMovieCopyRect(m, pixels.data(), 128, 16, 0, 0, 0, 0, 32, 16,
                              kVexaBgr32 | kVexaCopyNeverSkip),
            1u);
  EXPECT_EQ(m->skipState, kVexaSkipUndecided);
  VexaMovieNextFrame(m);
  EXPECT_EQ(m->skippedBlits, 5u);
}

TEST_F(MovieStep, WithSoundEightHundredMillisecondsLateResynchronises) {
  VexaMovie* m = Open(4);
  ASSERT_NE(m, nullptr);
  WithOneOutput(m);
  ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
  g_ms = 1000 + 33 + 800;
  EXPECT_EQ(VexaMovieShouldSkip(m, 0), 1u);
  EXPECT_EQ(m->resyncRequest, 1u);
  VexaMovieNextFrame(m);
  EXPECT_EQ(m->resyncs, 1u);
  EXPECT_EQ(m->resyncRequest, 0u);
  EXPECT_EQ(m->clockStartTime, 0u);
  EXPECT_EQ(m->soundOn, 1u);
  EXPECT_EQ(m->currentFrame, 2);
  VexaPlaybackSummary summary;
  VexaMovieSummary(m, &summary);
  EXPECT_EQ(summary.words[12], 1u);
  // The next wait restarts the clock: frame 2 comes a frame time later.
  EXPECT_NE(VexaMovieShouldWait(m), 0u);
  // With the sound off nothing is due.
  m->soundOn = 0;
  g_ms += 5000;
  EXPECT_NE(VexaMovieShouldWait(m), 0u);
}

// A file one byte short: the frames read whole decode, the last one stops
// the movie for good (also back at frame 1, which is in memory).
TEST_F(MovieStep, AReadErrorStopsDecodingForGood) {
  std::vector<uint8_t> cut = PlaneMovie(4).Build();
  cut.pop_back();
  vexatest::TempDir dir;
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("cut.vxa"), cut.data(), cut.size()));
  movie_ = VexaMovieOpen(dir.File("cut.vxa").c_str(), 0);
  VexaMovie* m = movie_;
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_EQ(VexaMovieDecodeFrame(m), 0u) << frame;
    VexaMovieNextFrame(m);
  }
  EXPECT_EQ(VexaMovieDecodeFrame(m), 1u);
  EXPECT_EQ(m->stopFlag, 1u);
  EXPECT_EQ(m->framesDecoded, 3u);
  EXPECT_EQ(m->fileInput.mainBusy, 0u);
  EXPECT_EQ(VexaMovieShouldWait(m), 0u);
  VexaMovieNextFrame(m);
  EXPECT_EQ(m->currentFrame, 1);
  EXPECT_EQ(VexaMovieDecodeFrame(m), 1u);
  EXPECT_EQ(m->framesDecoded, 3u);
}

TEST_F(MovieStep, EveryCallOnANullMovieDoesNothing) {
  VexaPlaybackSummary summary{};
  VexaLiveStats live{};
  EXPECT_EQ(VexaMovieShouldWait(nullptr), 0u);
  EXPECT_EQ(VexaMovieDecodeFrame(nullptr), 0u);
  VexaMovieNextFrame(nullptr);
  EXPECT_EQ(VexaMovieShouldSkip(nullptr, 0), 0u);
  EXPECT_EQ(VexaMoviePause(nullptr, 1), 0u);
  VexaMovieSummary(nullptr, &summary);
  VexaMovieLiveStats(nullptr, &live);
  EXPECT_EQ(VexaMovieCopyRect(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 1, 1, 0), 0u);
  EXPECT_EQ(VexaMovieChangedRects(nullptr, 0), 0u);
  VexaMovie* m = Open(2);
  ASSERT_NE(m, nullptr);
  VexaMovieLiveStats(m, nullptr);
  VexaMovieSummary(m, nullptr);
}

}  // namespace
