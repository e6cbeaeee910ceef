// The DirectSound back-end's cursor logic on a fake buffer and a fake clock:
// buffer, chunk and pre-roll sizes, the shared object's choice, the lap rule
// and underrun repositioning, pauses, lost buffers, and the volume, pan and
// speaker conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "common/timer.h"
#include "decoder/movie/movie.h"
#include "decoder/sound_out/sound_dsound.h"
#include "fake_clock.h"

namespace {

std::atomic<uint64_t>& g_ms = vexatest::g_fakeMs;

// One fake buffer at a time; its play cursor moves when the test says so, or
// by bytesPerMs for each millisecond slept while it plays, and the write
// cursor runs 4096 bytes ahead of it.
struct FakeDs {
  bool loadFails = false, createFails = false;
  int objects = 0, buffers = 0;
  std::vector<uint8_t> memory;
  uint32_t play = 0;
  uint64_t travelled = 0;  // bytes the play cursor has moved in all
  uint32_t bytesPerMs = 0;
  uint32_t reads = 0;  // cursor readings so far
  // Readings jitterAt and the one after it lie 200 bytes back: behind the
  // reading a millisecond before.
  uint32_t jitterAt = 0;
  bool playing = false;
  int lostLocks = 0, restores = 0, plays = 0;
  int32_t volume = 1, pan = 1;
  uint32_t frequency = 0;
  uint32_t Write() const { return (play + 4096) % memory.size(); }
  void Advance(uint32_t bytes) {
    play = (play + bytes) % memory.size();
    travelled += bytes;
  }
};
FakeDs g_fake;
int g_object;  // the address of our own object

bool Load() {
  return !g_fake.loadFails;
}
void* Create() {
  if (g_fake.createFails) return nullptr;
  ++g_fake.objects;
  return &g_object;
}
bool SetPriority(void*) {
  return true;
}
bool Emulated(void*) {
  return false;
}
void ReleaseObject(void*) {
  --g_fake.objects;
}
void* CreatePrimary(void*, uint32_t, uint32_t, uint32_t) {
  return &g_fake.frequency;
}
void* CreateBuffer(void*, uint32_t, uint32_t, uint32_t, uint32_t bytes) {
  g_fake.memory.assign(bytes, 0x55);
  ++g_fake.buffers;
  return &g_fake;
}
void ReleaseBuffer(void* b) {
  if (b == &g_fake) --g_fake.buffers;
}
int Lock(void*, uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2,
         uint32_t* n2) {
  if (g_fake.lostLocks > 0) {
    --g_fake.lostLocks;
    return kVexaDsLost;
  }
  const uint32_t size = static_cast<uint32_t>(g_fake.memory.size());
  const uint32_t first = bytes < size - offset ? bytes : size - offset;
  *p1 = g_fake.memory.data() + offset;
  *n1 = first;
  *p2 = bytes > first ? g_fake.memory.data() : nullptr;
  *n2 = bytes - first;
  return kVexaDsOk;
}
void Unlock(void*, uint8_t*, uint32_t, uint8_t*, uint32_t) {}
int Play(void*) {
  g_fake.playing = true;
  ++g_fake.plays;
  return kVexaDsOk;
}
bool Stop(void*) {
  g_fake.playing = false;
  return true;
}
bool Playing(void*) {
  return g_fake.playing;
}
bool Cursors(void*, uint32_t* play, uint32_t* write) {
  const uint32_t size = static_cast<uint32_t>(g_fake.memory.size());
  ++g_fake.reads;
  const bool jitter = g_fake.jitterAt && g_fake.reads - g_fake.jitterAt < 2;
  const uint32_t back = jitter ? 200 : 0;
  *play = (g_fake.play + size - back) % size;
  *write = (g_fake.Write() + size - back) % size;
  return true;
}
void SetPosition(void*, uint32_t offset) {
  g_fake.play = offset;
}
bool Restore(void*) {
  ++g_fake.restores;
  return true;
}
void SetVolume(void*, int32_t v) {
  g_fake.volume = v;
}
void SetPan(void*, int32_t p) {
  g_fake.pan = p;
}
void SetFrequency(void*, uint32_t f) {
  g_fake.frequency = f;
}
void Sleep(uint32_t ms) {
  g_ms += ms;
  if (g_fake.playing) g_fake.Advance(ms * g_fake.bytesPerMs);
}
const VexaDsCalls kFake = {Load,          Create,       SetPriority,   Emulated,     ReleaseObject,
                           CreatePrimary, CreateBuffer, ReleaseBuffer, Lock,         Unlock,
                           Play,          Stop,         Playing,       Cursors,      SetPosition,
                           Restore,       SetVolume,    SetPan,        SetFrequency, Sleep};

class DirectSound : public ::testing::Test {
 protected:
  void SetUp() override {
    vexatest::InstallFakeClock();
    QELTimerRead();
    g_ms = 1000;
    g_fake = FakeDs{};
    VexaDirectSoundSetCalls(&kFake);
    VexaDirectSoundResetForTests();
    std::memset(static_cast<void*>(&movie_), 0, sizeof(movie_));
    movie_.frameCount = 300;
    movie_.rateNumerator = 30;
    movie_.rateDenominator = 1;
  }
  void TearDown() override {
    if (out_.ops.Close) out_.ops.Close(&out_);
    EXPECT_EQ(g_fake.buffers, 0);
    VexaDirectSoundResetForTests();
    VexaDirectSoundSetCalls(nullptr);
    vexatest::RemoveFakeClock();
  }
  VexaDsPart* Part() { return VexaSoundBackendPart<VexaDsPart>(&out_); }
  bool OpenOutput(uint32_t rate = 44100, uint32_t bits = 16, uint32_t channels = 2) {
    VexaSoundOutputInit init = VexaDirectSoundBackend(nullptr);
    return init && init(&out_, rate, bits, channels, 0, &movie_) == 1;
  }
  // Writes n bytes of 0x11 through the slots.
  void Write(uint32_t n) {
    while (n && out_.ops.Ready(&out_)) {
      uint8_t* memory = nullptr;
      uint32_t bytes = 0;
      if (!out_.ops.Lock(&out_, &memory, &bytes)) break;
      const uint32_t k = bytes < n ? bytes : n;
      std::memset(memory, 0x11, k);
      out_.ops.Unlock(&out_, k);
      n -= k;
    }
  }
  // The buffer plays for ms at 44100 Hz 16-bit stereo, with the service
  // looking in every 20 ms and writing nothing.
  void PlayFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 20) {
      g_ms += 20;
      g_fake.Advance(20 * 176);
      out_.ops.Ready(&out_);
    }
  }
  VexaMovie movie_;
  VexaSoundOutput out_{};
};

TEST_F(DirectSound, SizesFollowTheFormat) {
  ASSERT_TRUE(OpenOutput());
  EXPECT_EQ(Part()->bufferSize, 106496u);  // 105840 rounded up to 1024
  EXPECT_EQ(Part()->writeChunk, 8960u);    // 8820 rounded up to 256
  EXPECT_EQ(Part()->nearlyEmpty, 95846u);
  EXPECT_EQ(out_.chunk, 8960u);
  EXPECT_EQ(Part()->preRoll, 106496u);  // a ten-second movie fills the buffer
  EXPECT_EQ(g_fake.frequency, 44100u);
  EXPECT_EQ(g_fake.volume, 0);
  EXPECT_EQ(g_fake.pan, 0);
  for (uint8_t b : g_fake.memory) ASSERT_EQ(b, 0);  // silence
  out_.ops.Close(&out_);
  movie_.frameCount = 3;  // 0.1 s in all
  ASSERT_TRUE(OpenOutput(22050, 8, 1));
  EXPECT_EQ(Part()->preRoll, 2205u);
  EXPECT_EQ(out_.chunk, 2 * Part()->writeChunk);
  EXPECT_EQ(g_fake.memory[0], 0x80);
  out_.ops.Close(&out_);
  movie_.rateNumerator = 0;
  ASSERT_TRUE(OpenOutput());
  EXPECT_EQ(Part()->preRoll, 8960u);
}

TEST_F(DirectSound, TheObjectIsSharedAndChangesOnlyWhileNoOutputIsOpen) {
  int other = 0, another = 0;
  EXPECT_NE(VexaDirectSoundBackend(&other), nullptr);
  ASSERT_EQ(VexaDirectSoundInitOutput(&out_, 44100, 16, 2, 0, &movie_), 1u);
  EXPECT_EQ(VexaDirectSoundBackend(&another), nullptr);  // an output is open
  EXPECT_NE(VexaDirectSoundBackend(&other), nullptr);
  out_.ops.Close(&out_);
  out_ = VexaSoundOutput{};
  EXPECT_NE(VexaDirectSoundBackend(&another), nullptr);
  EXPECT_EQ(g_fake.objects, 0);  // a caller's object is never made or released
  // Our own object: made for a user, released when the last one goes.
  EXPECT_NE(VexaDirectSoundBackend(nullptr), nullptr);
  EXPECT_EQ(g_fake.objects, 0);
  ASSERT_TRUE(OpenOutput());
  EXPECT_EQ(g_fake.objects, 1);
  out_.ops.Close(&out_);
  out_ = VexaSoundOutput{};
  EXPECT_EQ(g_fake.objects, 0);
  VexaDirectSoundResetForTests();
  g_fake.createFails = true;
  EXPECT_EQ(VexaDirectSoundBackend(nullptr), nullptr);
  VexaDirectSoundResetForTests();
  g_fake.loadFails = true;
  EXPECT_EQ(VexaDirectSoundBackend(nullptr), nullptr);
}

TEST_F(DirectSound, PreRollThenPlayThenALongGapIsAnUnderrun) {
  ASSERT_TRUE(OpenOutput());
  EXPECT_EQ(out_.ops.Ready(&out_), 1u);
  Write(106496);  // the pre-roll
  EXPECT_EQ(Part()->playing, 1u);
  EXPECT_TRUE(g_fake.playing);
  // 100 ms later the play cursor has moved on: room behind it.
  g_ms += 100;
  g_fake.Advance(17640);
  ASSERT_EQ(out_.ops.Ready(&out_), 1u);
  EXPECT_EQ(Part()->writable, 17640u - 1024);
  Write(17640 - 1024);
  EXPECT_EQ(out_.underrun, 0u);
  // A 600 ms gap may hide a lap: two chunks of silence at the write cursor.
  g_ms += 600;
  g_fake.Advance(30000);
  const uint32_t write = g_fake.Write();
  std::memset(g_fake.memory.data(), 0x22, g_fake.memory.size());
  EXPECT_EQ(out_.ops.Ready(&out_), 1u);
  EXPECT_EQ(out_.underrun, 1u);
  for (uint32_t i = 0; i < 2 * 8960; ++i) ASSERT_EQ(g_fake.memory[(write + i) % 106496], 0) << i;
  EXPECT_EQ(g_fake.memory[(write + 2 * 8960) % 106496], 0x22);
  EXPECT_EQ(Part()->writeOffset, (write + 2 * 8960) % 106496);
}

TEST_F(DirectSound, CaughtUpKeepsTheSoundNotYetPlayed) {
  ASSERT_TRUE(OpenOutput());
  EXPECT_EQ(out_.ops.Ready(&out_), 1u);
  Write(106496);  // the pre-roll: the write offset is back at 0
  // Nothing more is written: 6496 bytes are left to play, and the device's
  // write cursor lies among them (4096 bytes ahead of the play cursor).
  g_ms += 300;
  g_fake.Advance(52920);
  out_.ops.Ready(&out_);
  g_ms += 270;
  g_fake.Advance(100000 - 52920);
  std::memset(g_fake.memory.data(), 0x22, g_fake.memory.size());
  EXPECT_EQ(out_.ops.Ready(&out_), 1u);
  EXPECT_EQ(out_.underrun, 1u);
  for (uint32_t i = 100000; i < 106496; ++i) ASSERT_EQ(g_fake.memory[i], 0x22) << i;
  for (uint32_t i = 0; i < 2 * 8960; ++i) ASSERT_EQ(g_fake.memory[i], 0) << i;
  EXPECT_EQ(Part()->writeOffset, 2u * 8960);
}

// The bytes of the buffer from the play cursor forward to the write offset
// that still hold the written sound (0x11).
uint32_t SoundAheadOfThePlayCursor(uint32_t writeOffset) {
  const uint32_t size = static_cast<uint32_t>(g_fake.memory.size());
  uint32_t n = 0;
  for (uint32_t at = g_fake.play; at != writeOffset; at = (at + 1) % size)
    n += g_fake.memory[at] == 0x11;
  return n;
}

// A reading that cannot be sound played leaves the written sound alone: a
// cursor a few bytes behind the last reading (driver jitter), or one further
// on than the time since the last reading allows. Readings after them count
// as before.
TEST_F(DirectSound, ACursorStepBackOrAnImpossibleJumpIsNoSoundPlayed) {
  for (const int32_t step : {-8, -4000, 40000}) {
    ASSERT_TRUE(OpenOutput());
    Write(106496);
    g_ms += 100;
    g_fake.Advance(17640);
    ASSERT_EQ(out_.ops.Ready(&out_), 1u);
    Write(Part()->writable);
    const uint32_t ahead = SoundAheadOfThePlayCursor(Part()->writeOffset);
    ASSERT_GT(ahead, 80000u);
    // 20 ms later the cursors read step bytes from where they were.
    g_ms += 20;
    g_fake.Advance(static_cast<uint32_t>(static_cast<int32_t>(g_fake.memory.size()) + step));
    out_.ops.Ready(&out_);
    g_fake.play = (g_fake.play + g_fake.memory.size() - step) % g_fake.memory.size();
    EXPECT_EQ(SoundAheadOfThePlayCursor(Part()->writeOffset), ahead) << "step " << step;
    EXPECT_EQ(out_.underrun, 0u) << "step " << step;
    // Then the cursor moves on as the device plays: that much has played.
    g_ms += 20;
    g_fake.Advance(3528);
    out_.ops.Ready(&out_);
    EXPECT_EQ(SoundAheadOfThePlayCursor(Part()->writeOffset), ahead - 3528) << "step " << step;
    EXPECT_EQ(out_.underrun, 0u) << "step " << step;
    out_.ops.Close(&out_);
    out_ = VexaSoundOutput{};
  }
}

TEST_F(DirectSound, APauseLongerThanALapIsNoUnderrun) {
  ASSERT_TRUE(OpenOutput());
  Write(106496);
  g_ms += 100;
  g_fake.Advance(17640);
  ASSERT_EQ(out_.ops.Ready(&out_), 1u);
  EXPECT_EQ(out_.ops.Pause(&out_, 1), 1u);
  EXPECT_FALSE(g_fake.playing);
  EXPECT_EQ(out_.ops.Ready(&out_), 0u);
  g_ms += 5000;
  EXPECT_EQ(out_.ops.Pause(&out_, 0), 0u);
  EXPECT_TRUE(g_fake.playing);
  g_ms += 20;
  g_fake.Advance(3528);
  out_.ops.Ready(&out_);
  EXPECT_EQ(out_.underrun, 0u);
}

TEST_F(DirectSound, ALostBufferIsRestoredAndTheLockRetried) {
  ASSERT_TRUE(OpenOutput());
  g_fake.lostLocks = 2;
  Write(106496);
  EXPECT_EQ(g_fake.restores, 2);
  EXPECT_EQ(Part()->playing, 1u);
  // A buffer that stays lost gives up instead of holding the service.
  g_ms += 100;
  g_fake.Advance(17640);
  g_fake.lostLocks = 1000;
  ASSERT_EQ(out_.ops.Ready(&out_), 1u);
  uint8_t* memory = nullptr;
  uint32_t bytes = 0;
  EXPECT_EQ(out_.ops.Lock(&out_, &memory, &bytes), 0u);
  g_fake.lostLocks = 0;
}

TEST_F(DirectSound, SwitchingOffSilencesAndOnStartsANewPreRoll) {
  ASSERT_TRUE(OpenOutput());
  Write(106496);
  EXPECT_EQ(out_.ops.SetOnOff(&out_, 0), 0u);
  EXPECT_FALSE(g_fake.playing);
  EXPECT_EQ(g_fake.play, 0u);
  EXPECT_EQ(g_fake.memory[500], 0);
  EXPECT_EQ(out_.ops.Ready(&out_), 0u);
  EXPECT_EQ(out_.ops.SetOnOff(&out_, 1), 1u);
  EXPECT_EQ(Part()->writable, 106496u);
  EXPECT_EQ(Part()->playing, 0u);
}

// The track's last sound is the pre-roll's end (the buffer's end); the play
// cursor is within 50 ms of it when the output is closed while playing.
TEST_F(DirectSound, ClosingWhilePlayingLetsTheWrittenSoundPlayOutOverSilence) {
  ASSERT_TRUE(OpenOutput());
  Write(106496);
  PlayFor(560);
  const uint32_t before = g_fake.play;
  ASSERT_GT(before, 106496u - 50 * 176);
  // What the play cursor passed was silenced: after the last sound the
  // buffer holds silence, never the sound of a lap before.
  EXPECT_EQ(std::count(g_fake.memory.begin(), g_fake.memory.begin() + before, 0),
            static_cast<std::ptrdiff_t>(before));
  g_fake.bytesPerMs = 176;
  const uint64_t travelled = g_fake.travelled;
  out_.ops.Close(&out_);
  out_ = VexaSoundOutput{};
  EXPECT_FALSE(g_fake.playing);
  // Stopped once the play cursor had gone a write chunk past the sound's
  // end (into silence), not before.
  EXPECT_GE(g_fake.travelled - travelled, 106496u - before + 8960);
  EXPECT_LE(g_fake.travelled - travelled, 106496u - before + 8960 + 2 * 176);
}

// The last pass of a looped movie ends later than its pictures (the device
// ran dry where the loop began again): a cursor jitter while that sound
// plays out neither ends the playing out nor silences what is left.
TEST_F(DirectSound, PlayingOutOutlastsCursorJitter) {
  ASSERT_TRUE(OpenOutput());
  Write(106496);
  PlayFor(200);
  Write(Part()->writable);
  const uint32_t end = Part()->writeOffset;
  PlayFor(460);  // about 140 ms of sound are left
  const uint32_t left = (end + 106496 - g_fake.play) % 106496;
  ASSERT_GT(left, 100u * 176);
  ASSERT_LT(left, 150u * 176);
  g_fake.bytesPerMs = 176;
  g_fake.jitterAt = g_fake.reads + 3;
  const uint64_t travelled = g_fake.travelled;
  out_.ops.Close(&out_);
  out_ = VexaSoundOutput{};
  EXPECT_GE(g_fake.travelled - travelled, left + 8960);
  EXPECT_LE(g_fake.travelled - travelled, left + 8960 + 2 * 176);
}

// A pause or a switch off by the user stops at once: the close that follows
// waits for nothing.
TEST_F(DirectSound, ClosingAfterAPauseOrSwitchOffWaitsForNothing) {
  for (const uint32_t pause : {1u, 0u}) {
    ASSERT_TRUE(OpenOutput());
    Write(106496);
    PlayFor(300);
    if (pause)
      EXPECT_EQ(out_.ops.Pause(&out_, 1), 1u);
    else
      EXPECT_EQ(out_.ops.SetOnOff(&out_, 0), 0u);
    g_fake.bytesPerMs = 176;
    const uint64_t ms = g_ms;
    out_.ops.Close(&out_);
    out_ = VexaSoundOutput{};
    EXPECT_EQ(g_ms, ms) << "pause " << pause;
    g_fake.bytesPerMs = 0;
  }
}

// A buffer that cannot play closes at once: one lost (its locks fail so),
// or one whose status says it stopped on its own.
TEST_F(DirectSound, ALostOrStoppedBufferClosesAtOnce) {
  for (const bool lostLocks : {true, false}) {
    ASSERT_TRUE(OpenOutput());
    Write(106496);
    PlayFor(100);
    g_fake.Advance(1764);  // played since the service looked in
    if (lostLocks) g_fake.lostLocks = 1000;
    g_fake.playing = false;
    const uint64_t ms = g_ms;
    out_.ops.Close(&out_);
    out_ = VexaSoundOutput{};
    EXPECT_LE(g_ms - ms, 1u) << "lost " << lostLocks;
    g_fake.lostLocks = 0;
  }
  // Locks that fail while the buffer still says it plays: the same.
  ASSERT_TRUE(OpenOutput());
  Write(106496);
  PlayFor(100);
  g_fake.bytesPerMs = 176;
  g_fake.lostLocks = 1000;
  const uint64_t ms = g_ms;
  out_.ops.Close(&out_);
  out_ = VexaSoundOutput{};
  EXPECT_LE(g_ms - ms, 2u);
  g_fake.lostLocks = 0;
}

// A device whose play cursor stands still is closed after the lap time.
TEST_F(DirectSound, PlayingOutGivesUpAfterTheLapTime) {
  ASSERT_TRUE(OpenOutput());
  Write(106496);
  PlayFor(100);
  const uint64_t ms = g_ms;
  out_.ops.Close(&out_);
  out_ = VexaSoundOutput{};
  EXPECT_GE(g_ms - ms, 540u);
  EXPECT_LE(g_ms - ms, 541u);
}

TEST(DirectSoundLevels, VolumePanAndSpeakerConversions) {
  EXPECT_EQ(VexaDirectSoundDb(16384, 3333.333), -1003);
  EXPECT_EQ(VexaDirectSoundDb(0, 3333.333), -10000);
  EXPECT_EQ(VexaDirectSoundDb(1, 3333.333), -10000);
  EXPECT_EQ(VexaDirectSoundDb(32767, 3333.333), 0);
  EXPECT_EQ(VexaDirectSoundDb(16384, 2000), -602);
  EXPECT_EQ(VexaDirectSoundPan(0), -10000);
  EXPECT_EQ(VexaDirectSoundPan(32768), 0);
  EXPECT_EQ(VexaDirectSoundPan(65536), 10000);
  EXPECT_EQ(VexaDirectSoundPan(1), -9999);  // toward 0
}

}  // namespace
