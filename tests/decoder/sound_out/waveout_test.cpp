// The waveOut back-end's block logic on a fake wave device: block and reserve
// sizes, the kept-back start, underrun and a fresh reserve, volume and pan
// words, and devices that cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "decoder/movie/movie.h"
#include "decoder/sound_out/sound_service.h"
#include "decoder/sound_out/sound_waveout.h"

namespace {

struct FakeHeader {
  uint8_t* data;
  uint32_t length;
  bool done;
};

// A device that plays queued blocks when the test says so.
struct FakeWave {
  bool failOpen = false;
  bool open = false;
  bool paused = false;
  uint32_t volume = 0;
  std::deque<FakeHeader*> queue;
  std::vector<uint8_t> played;
  uint32_t writes = 0, resets = 0, sleeps = 0;
  uint32_t sinceReset = 0;  // bytes played since the last reset
  // Plays n bytes of the queued blocks, oldest first; a block is done once
  // played whole.
  void PlayBytes(uint32_t n) {
    while (n && !queue.empty() && !paused) {
      FakeHeader* h = queue.front();
      const uint32_t k = std::min(n, h->length - partly);
      played.insert(played.end(), h->data + partly, h->data + partly + k);
      partly += k;
      sinceReset += k;
      n -= k;
      if (partly == h->length) {
        queue.pop_front();
        h->done = true;
        partly = 0;
      }
    }
  }
  // Plays the oldest n queued blocks (the rest of one partly played).
  void Play(uint32_t n) {
    while (n-- && !queue.empty()) PlayBytes(queue.front()->length - partly);
  }
  uint32_t partly = 0;  // bytes played of the oldest queued block
};
FakeWave g_wave;

void* Open(uint32_t, uint32_t, uint32_t) {
  if (g_wave.failOpen) return nullptr;
  g_wave.open = true;
  return &g_wave;
}
void Prepare(void*, void* header, uint8_t* block, uint32_t bytes) {
  *static_cast<FakeHeader*>(header) = {block, bytes, true};
}
bool Done(void*, void* header) {
  return static_cast<FakeHeader*>(header)->done;
}
void Write(void*, void* header, uint32_t bytes) {
  auto* h = static_cast<FakeHeader*>(header);
  h->length = bytes;
  h->done = false;
  g_wave.queue.push_back(h);
  ++g_wave.writes;
}
// Like the system's device under wine, a pause drops what the device had
// taken for mixing (20 ms at 11,025 Hz); nothing plays while it is paused.
void Pause(void*, bool on) {
  if (on && !g_wave.paused) {
    const bool was = g_wave.paused;
    g_wave.paused = false;
    const size_t heard = g_wave.played.size();
    g_wave.PlayBytes(217);
    g_wave.played.resize(heard);
    g_wave.paused = was;
  }
  g_wave.paused = on;
}
void SetVolume(void*, uint32_t v) {
  g_wave.volume = v;
}
void Reset(void*) {
  for (FakeHeader* h : g_wave.queue) h->done = true;
  g_wave.queue.clear();
  g_wave.partly = g_wave.sinceReset = 0;
  ++g_wave.resets;
}
void Unprepare(void*, void* header, uint32_t bytes) {
  *static_cast<FakeHeader*>(header) = {nullptr, bytes, true};
}
void Close(void*) {
  g_wave.open = false;
}
bool Position(void*, uint32_t* bytes) {
  *bytes = g_wave.sinceReset;
  return true;
}
// The device plays on while the caller sleeps: a block per call.
void Sleep(uint32_t) {
  ++g_wave.sleeps;
  g_wave.Play(1);
}
const VexaWaveDevice kFake = {
    sizeof(FakeHeader), Open,  Prepare,  Done,  Write, Pause, SetVolume, Reset,
    Unprepare,          Close, Position, Sleep, 0};

class WaveOut : public ::testing::Test {
 protected:
  void SetUp() override {
    g_wave = FakeWave{};
    VexaWaveOutSetDevice(&kFake);
    std::memset(static_cast<void*>(&movie_), 0, sizeof(movie_));
    movie_.frameCount = 300;
    movie_.rateNumerator = 30;
    movie_.rateDenominator = 1;
  }
  void TearDown() override {
    if (out_.ops.Close) out_.ops.Close(&out_);
    EXPECT_FALSE(g_wave.open);
    VexaWaveOutSetDevice(nullptr);
  }
  VexaWaveOutPart* Part() { return VexaSoundBackendPart<VexaWaveOutPart>(&out_); }
  // Writes n device bytes of a ramp through the slots, block by block.
  void Feed(uint32_t n) {
    while (n) {
      ASSERT_EQ(out_.ops.Ready(&out_), 1u);
      uint8_t* memory = nullptr;
      uint32_t bytes = 0;
      ASSERT_EQ(out_.ops.Lock(&out_, &memory, &bytes), 1u);
      const uint32_t k = bytes < n ? bytes : n;
      for (uint32_t i = 0; i < k; ++i) memory[i] = static_cast<uint8_t>(fed_++ * 13);
      out_.ops.Unlock(&out_, k);
      n -= k;
    }
  }
  VexaMovie movie_;
  VexaSoundOutput out_{};
  uint32_t fed_ = 0;
};

TEST_F(WaveOut, BlockSizeReserveAndChunkFollowTheFormat) {
  struct Case {
    uint32_t rate, bits, channels, frames;
    uint32_t block, threshold, chunk;
  };
  const Case cases[] = {
      {22050, 16, 2, 300, 5536, 44128, 5536},  // 88200 bytes per second
      {22050, 16, 2, 10, 5536, 29400, 5536},   // a third of a second in all caps the reserve
      {11025, 8, 1, 300, 704, 5536, 1408},     // 8-bit: the chunk counts ring bytes
  };
  for (const Case& c : cases) {
    movie_.frameCount = c.frames;
    ASSERT_EQ(VexaWaveOutInitOutput(&out_, c.rate, c.bits, c.channels, 0, &movie_), 1u);
    EXPECT_EQ(Part()->blockSize, c.block);
    EXPECT_EQ(Part()->startThreshold, c.threshold);
    EXPECT_EQ(out_.chunk, c.chunk);
    EXPECT_EQ(Part()->volume, 32767u);
    EXPECT_EQ(out_.ops.SetSpeakers, nullptr);
    out_.ops.Close(&out_);
  }
}

TEST_F(WaveOut, KeepsBlocksBackUntilTheReserveThenPlaysThemInOrder) {
  movie_.frameCount = 10;  // 29400 bytes: the reserve is the whole movie
  ASSERT_EQ(VexaWaveOutInitOutput(&out_, 22050, 16, 2, 0, &movie_), 1u);
  Feed(5536 * 5);
  EXPECT_EQ(g_wave.writes, 0u);  // 27680 bytes: still kept back
  Feed(29400 - 5536 * 5);        // the last, short block completes the movie
  EXPECT_EQ(Part()->started, 1u);
  EXPECT_EQ(g_wave.writes, 6u);
  g_wave.Play(6);
  // What played is the bytes fed, then silence for the short block's rest.
  ASSERT_EQ(g_wave.played.size(), 6u * 5536);
  for (uint32_t i = 0; i < 29400; ++i)
    ASSERT_EQ(g_wave.played[i], static_cast<uint8_t>(i * 13)) << i;
  for (uint32_t i = 29400; i < 6 * 5536; ++i) ASSERT_EQ(g_wave.played[i], 0) << i;
}

TEST_F(WaveOut, APlayedOutDeviceReportsAnUnderrunAndWaitsForANewReserve) {
  ASSERT_EQ(VexaWaveOutInitOutput(&out_, 22050, 16, 2, 0, &movie_), 1u);
  Feed(44128 + 5536);
  EXPECT_EQ(Part()->started, 1u);
  const uint32_t writes = g_wave.writes;
  g_wave.Play(16);
  EXPECT_EQ(out_.ops.Ready(&out_), 1u);
  EXPECT_EQ(out_.underrun, 1u);
  EXPECT_EQ(Part()->started, 0u);
  EXPECT_EQ(Part()->lockedBlock, 0);  // the block after "none written"
  Feed(5536 * 4);
  EXPECT_EQ(g_wave.writes, writes);  // kept back again
  Feed(44128 - 5536 * 4);
  EXPECT_EQ(Part()->started, 1u);
  // All 16 blocks queued and none played: nothing offered.
  Feed(5536 * 8);
  EXPECT_EQ(out_.ops.Ready(&out_), 0u);
  out_.ops.Pause(&out_, 1);
  EXPECT_EQ(g_wave.resets, 1u);  // the pause holds the queued blocks off the device
  g_wave.Play(1);
  EXPECT_EQ(out_.ops.Ready(&out_), 0u);  // paused
  out_.ops.Pause(&out_, 0);
  EXPECT_EQ(out_.ops.Ready(&out_), 0u);  // the 16 blocks are queued again
  g_wave.Play(1);
  EXPECT_EQ(out_.ops.Ready(&out_), 1u);
}

// The bytes fed so far (the ramp Feed writes).
std::vector<uint8_t> Ramp(uint32_t n) {
  std::vector<uint8_t> r(n);
  for (uint32_t i = 0; i < n; ++i) r[i] = static_cast<uint8_t>(i * 13);
  return r;
}

// A pause keeps the place of the last byte played and the resume goes on
// from it: every byte fed is played once and in order, wherever the pauses
// fall (in a block, at its end, before anything played, twice in a row).
TEST_F(WaveOut, APauseResumesFromTheLastBytePlayed) {
  struct Case {
    uint32_t rate, bits, channels;
    std::vector<uint32_t> pauses;  // bytes played before each pause
  };
  const Case cases[] = {
      {11025, 8, 1, {217, 3000}},  // 704-byte blocks
      {11025, 8, 1, {704, 704}},   // at a block's end; again at once
      {11025, 8, 1, {0}},          // before the first byte is heard
      {22050, 16, 2, {5536 * 3 + 1000, 20000}},
  };
  for (const Case& c : cases) {
    g_wave = FakeWave{};
    fed_ = 0;
    movie_.frameCount = 300;
    ASSERT_EQ(VexaWaveOutInitOutput(&out_, c.rate, c.bits, c.channels, 0, &movie_), 1u);
    const uint32_t block = Part()->blockSize;
    Feed(16 * block);  // the reserve is reached: all 16 blocks are queued
    ASSERT_EQ(Part()->started, 1u);
    for (uint32_t at : c.pauses) {
      g_wave.PlayBytes(at);
      out_.ops.Pause(&out_, 1);
      EXPECT_EQ(out_.ops.Ready(&out_), 0u);
      g_wave.PlayBytes(block);  // nothing is queued while paused
      out_.ops.Pause(&out_, 0);
    }
    // Playing on, the service refills each block the device frees.
    while (g_wave.played.size() < 24u * block) {
      g_wave.Play(1);
      while (out_.ops.Ready(&out_)) Feed(block);
    }
    g_wave.Play(16);
    const std::vector<uint8_t> want = Ramp(fed_);
    ASSERT_EQ(g_wave.played.size(), want.size()) << c.rate << " Hz";
    EXPECT_TRUE(g_wave.played == want) << c.rate << " Hz";
    EXPECT_EQ(out_.underrun, 0u);
    out_.ops.Close(&out_);
  }
}

// Closed while it plays, the output lets its queued blocks play first, and
// blocks still kept back for the reserve (a short end) go to the device;
// paused, it drops them.
TEST_F(WaveOut, CloseLetsTheSoundGivenPlayUnlessPaused) {
  struct Case {
    uint32_t fed;    // device bytes fed (the reserve is 44128)
    uint32_t heard;  // played before the close
    bool paused;
    uint32_t played;  // after the close, the silence block included
  };
  const Case cases[] = {
      {5536 * 12, 5536 * 2, false, 5536 * 13},
      {5536 * 3, 0, false, 5536 * 4},  // kept back: still heard
      {5536 * 12, 5536 * 2, true, 5536 * 2},
  };
  for (const Case& c : cases) {
    g_wave = FakeWave{};
    fed_ = 0;
    ASSERT_EQ(VexaWaveOutInitOutput(&out_, 22050, 16, 2, 0, &movie_), 1u);
    Feed(c.fed);
    g_wave.PlayBytes(c.heard);
    if (c.paused) out_.ops.Pause(&out_, 1);
    out_.ops.Close(&out_);
    EXPECT_FALSE(g_wave.open);
    ASSERT_EQ(g_wave.played.size(), c.played) << c.fed;
    const std::vector<uint8_t> want = Ramp(std::min(c.fed, c.played));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), g_wave.played.begin())) << c.fed;
    for (size_t i = want.size(); i < g_wave.played.size(); ++i) ASSERT_EQ(g_wave.played[i], 0) << i;
  }
}

TEST_F(WaveOut, VolumeAndPanWords) {
  ASSERT_EQ(VexaWaveOutInitOutput(&out_, 22050, 16, 2, 0, &movie_), 1u);
  struct Case {
    uint32_t level, pan, word;
  };
  const Case cases[] = {
      {65535, 32767, 32767u | 32767u << 16},                      // full volume at centre
      {70000, 32767, 32767u | 32767u << 16},                      // above 65535 counts as 65535
      {32767, 32767, 16383u | 16383u << 16}, {65535, 0, 32767u},  // full left
      {65535, 70000, 32767u << 16},  // full right (above 65536 counts as 65536)
      {65535, 49152, 16383u | 32767u << 16}, {0, 32767, 0},
  };
  for (const Case& c : cases) {
    out_.ops.SetPan(&out_, c.pan);
    out_.ops.SetVolume(&out_, c.level);
    EXPECT_EQ(g_wave.volume, c.word) << c.level << " " << c.pan;
  }
}

TEST_F(WaveOut, ADeviceThatCannotBeOpenedFailsTheInitOrLeavesTheOutputOff) {
  g_wave.failOpen = true;
  EXPECT_EQ(VexaWaveOutInitOutput(&out_, 22050, 16, 2, 0, &movie_), 0u);
  out_ = VexaSoundOutput{};
  g_wave.failOpen = false;
  ASSERT_EQ(VexaWaveOutInitOutput(&out_, 22050, 16, 2, 0, &movie_), 1u);
  EXPECT_EQ(out_.ops.SetOnOff(&out_, 0), 0u);
  EXPECT_FALSE(g_wave.open);
  EXPECT_EQ(out_.ops.Ready(&out_), 0u);
  g_wave.failOpen = true;
  EXPECT_EQ(out_.ops.SetOnOff(&out_, 1), 0u);
  g_wave.failOpen = false;
  EXPECT_EQ(out_.ops.SetOnOff(&out_, 1), 1u);
  EXPECT_EQ(out_.ops.SetOnOff(&out_, 2), 1u);  // other values only report
  EXPECT_EQ(out_.ops.Ready(&out_), 1u);
}

}  // namespace
