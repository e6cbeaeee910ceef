// Looped movies through the DirectSound back-end on a fake device that mixes
// as a real one does: its play cursor is the position it has taken the
// buffer's bytes to, moving a mixing period at a time and some way ahead of
// the time when it starts; its write cursor leads it by 10 ms. What the
// device takes is what is heard. Each pass of the loop must be heard whole,
// in order, with silence only before, between and after the passes, and the
// join of two passes short (never a lap of the buffer late).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/timer.h"
#include "decoder/container/service_threads.h"
#include "decoder/movie/step.h"
#include "decoder/sound_out/sound_dsound.h"
#include "decoder/sound_out/sound_output.h"
#include "fake_clock.h"
#include "sound_movie.h"

namespace {

std::atomic<uint64_t>& g_ms = vexatest::g_fakeMs;

struct DeviceTiming {
  uint32_t periodMs;         // the play cursor moves this much at a time
  uint32_t aheadMs;          // taken at once when playing starts
  uint32_t perMille = 1000;  // the device's speed against the clock
};

// One buffer at a time, as in a movie with one track. The sound service
// thread calls it too: every call takes the lock.
struct MixingDevice {
  std::mutex lock;
  DeviceTiming timing{};
  uint32_t bytesPerSecond = 0, align = 1;
  uint8_t silence = 0;
  std::vector<uint8_t> memory;
  bool playing = false;
  uint32_t position = 0;  // the play cursor
  uint64_t startMs = 0;   // when playing last started
  uint64_t taken = 0;     // bytes taken since then
  std::vector<uint8_t> heard;
  uint32_t switchedOff = 0;  // times the buffer was set back to 0 (switched off)

  uint32_t Size() const { return static_cast<uint32_t>(memory.size()); }
  uint32_t Bytes(uint64_t ms) const {
    return static_cast<uint32_t>(ms * bytesPerSecond * timing.perMille / 1000000 / align * align);
  }
  // Takes the bytes the device has mixed by now.
  void Mix() {
    if (!playing || memory.empty()) return;
    const uint64_t periods = (g_ms - startMs) / timing.periodMs;
    const uint64_t due = Bytes(timing.aheadMs + periods * timing.periodMs);
    for (; taken < due; ++taken) {
      heard.push_back(memory[position]);
      position = (position + 1) % Size();
    }
  }
};
MixingDevice g_dev;
int g_object;

bool Load() {
  return true;
}
void* Create() {
  return &g_object;
}
bool SetPriority(void*) {
  return true;
}
bool Emulated(void*) {
  return false;
}
void ReleaseObject(void*) {}
void* CreatePrimary(void*, uint32_t, uint32_t, uint32_t) {
  return nullptr;
}
void* CreateBuffer(void*, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(g_dev.lock);
  g_dev.align = bits / 8 * channels;
  g_dev.bytesPerSecond = rate * g_dev.align;
  g_dev.silence = bits == 8 ? 0x80 : 0;
  g_dev.memory.assign(bytes, 0x55);
  g_dev.position = 0;
  g_dev.playing = false;
  return &g_dev;
}
void ReleaseBuffer(void*) {
  std::lock_guard<std::mutex> hold(g_dev.lock);
  g_dev.Mix();
  g_dev.playing = false;
}
int Lock(void*, uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2,
         uint32_t* n2) {
  std::lock_guard<std::mutex> hold(g_dev.lock);
  g_dev.Mix();
  const uint32_t size = g_dev.Size();
  if (offset >= size || bytes > size) return kVexaDsFailed;
  const uint32_t first = std::min(bytes, size - offset);
  *p1 = g_dev.memory.data() + offset;
  *n1 = first;
  *p2 = bytes > first ? g_dev.memory.data() : nullptr;
  *n2 = bytes - first;
  return kVexaDsOk;
}
void Unlock(void*, uint8_t*, uint32_t, uint8_t*, uint32_t) {}
int Play(void*) {
  std::lock_guard<std::mutex> hold(g_dev.lock);
  if (!g_dev.playing) {
    g_dev.playing = true;
    g_dev.startMs = g_ms;
    g_dev.taken = 0;
  }
  g_dev.Mix();
  return kVexaDsOk;
}
bool Stop(void*) {
  std::lock_guard<std::mutex> hold(g_dev.lock);
  g_dev.Mix();
  g_dev.playing = false;
  return true;
}
bool Playing(void*) {
  std::lock_guard<std::mutex> hold(g_dev.lock);
  return g_dev.playing;
}
bool Cursors(void*, uint32_t* play, uint32_t* write) {
  std::lock_guard<std::mutex> hold(g_dev.lock);
  g_dev.Mix();
  *play = g_dev.position;
  *write = (g_dev.position + g_dev.Bytes(10)) % g_dev.Size();
  return true;
}
void SetPosition(void*, uint32_t offset) {
  std::lock_guard<std::mutex> hold(g_dev.lock);
  g_dev.Mix();
  ++g_dev.switchedOff;
  g_dev.position = offset % g_dev.Size();
  g_dev.startMs = g_ms;
  g_dev.taken = 0;
}
bool Restore(void*) {
  return true;
}
void SetVolume(void*, int32_t) {}
void SetPan(void*, int32_t) {}
void SetFrequency(void*, uint32_t) {}
void Sleep(uint32_t ms) {
  g_ms += ms;
}
const VexaDsCalls kMixing = {
    Load,          Create,  SetPriority, Emulated, ReleaseObject, CreatePrimary, CreateBuffer,
    ReleaseBuffer, Lock,    Unlock,      Play,     Stop,          Playing,       Cursors,
    SetPosition,   Restore, SetVolume,   SetPan,   SetFrequency,  Sleep};

// The device bytes of a decoded 16-bit track: as they are, or the high
// bytes + 128 for an 8-bit output.
std::vector<uint8_t> DeviceBytes(const std::vector<uint8_t>& decoded, bool sixteenBit) {
  if (sixteenBit) return decoded;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < decoded.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(decoded[i + 1] + 128));
  return bytes;
}

struct LoopCase {
  uint32_t rate, channels;
  bool sixteenBit;
  uint32_t frames;  // at 30 per second
  uint32_t passes;
  DeviceTiming timing;
  // Each pass after the first begins five minutes after the last restart:
  // the sound and the clock restart with it.
  bool restarts = false;
};

std::string Name(const LoopCase& c) {
  return std::to_string(c.rate) + " Hz " + std::to_string(c.sixteenBit ? 16 : 8) + "-bit x" +
         std::to_string(c.channels) + ", " + std::to_string(c.frames) + " frames x" +
         std::to_string(c.passes) + ", period " + std::to_string(c.timing.periodMs) +
         " ms, ahead " + std::to_string(c.timing.aheadMs) + " ms, speed " +
         std::to_string(c.timing.perMille) + (c.restarts ? ", restarting" : "");
}

class DirectSoundLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    vexatest::InstallFakeClock();
    QELTimerRead();
    g_ms = 1000;
    VexaDirectSoundSetCalls(&kMixing);
    VexaDirectSoundResetForTests();
    VexaSoundResetBackendForTests();
    ASSERT_EQ(VexaSetSoundBackend(VexaDirectSoundBackend, nullptr), 1u);
  }
  void TearDown() override {
    VexaSoundResetBackendForTests();
    VexaDirectSoundResetForTests();
    VexaDirectSoundSetCalls(nullptr);
    vexatest::RemoveFakeClock();
  }
};

// The sound thread's rounds run on the test's thread, one each period of
// the fake clock (the thread itself is made but never started): what the
// device takes then depends only on the clock the test gives it, never on
// when a busy machine gets round to a thread.
VexaServiceThread* g_sound = nullptr;
uint64_t g_nextRoundMs = 0;

// One millisecond of the fake clock, and the sound round that falls due.
void Tick() {
  g_ms += 1;
  if (g_sound && g_ms >= g_nextRoundMs) {
    VexaServiceRunRound(g_sound);
    g_nextRoundMs = g_ms + g_sound->period;
  }
}

// Plays the movie passes times as the player does with /L: the frame after
// the last is frame 1 again; after the last pass, once its last frame's
// time is over, it pauses (its close then lets the sound play out).
void PlayLooped(VexaMovie* m, uint32_t passes, bool restarts) {
  for (uint32_t pass = 0; pass < passes; ++pass) {
    for (uint32_t i = 0; i < m->frameCount; ++i) {
      while (VexaMovieShouldWait(m)) Tick();
      ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
      if (pass + 1 == passes && i + 1 == m->frameCount) break;
      if (restarts && i + 1 == m->frameCount) m->restartCheckTime = QELTimerRead() - 300001;
      VexaMovieNextFrame(m);
    }
  }
  while (VexaMovieShouldWait(m)) Tick();
  VexaMoviePause(m, 1);
}

// Plays the case's movie looped and checks what the device took.
void ExpectEveryPassHeard(const LoopCase& c) {
  const vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(c.frames, 30, 1, {{0, c.rate, c.channels, c.sixteenBit, true, 437}});
  {
    std::lock_guard<std::mutex> hold(g_dev.lock);
    g_dev.timing = c.timing;
    g_dev.heard.clear();
    g_dev.switchedOff = 0;
  }
  // The movie takes the sound thread made here and, as it is one, leaves it
  // unstarted; its close ends it.
  ASSERT_EQ(g_vexaSoundThread, nullptr);
  g_vexaSoundThread = g_sound = VexaServiceThreadCreate(kVexaSoundRate);
  ASSERT_NE(g_sound, nullptr);
  g_nextRoundMs = g_ms + g_sound->period;
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u);
  ASSERT_EQ(g_vexaSoundThread, g_sound);
  PlayLooped(m, c.passes, c.restarts);
  // The device ran dry at a loop's restart: no sound skip.
  EXPECT_EQ(m->resyncs, 0u) << "sound skips: the device ran dry";
  VexaMovieClose(m);
  g_sound = nullptr;
  EXPECT_EQ(g_vexaSoundThread, nullptr);

  std::vector<uint8_t> heard;
  uint8_t silence = 0;
  uint32_t perSecond = 0;
  {
    std::lock_guard<std::mutex> hold(g_dev.lock);
    EXPECT_EQ(g_dev.switchedOff, c.restarts ? c.passes - 1 : 0);
    heard = g_dev.heard;
    silence = g_dev.silence;
    perSecond = g_dev.bytesPerSecond;
  }
  const std::vector<uint8_t> pass = DeviceBytes(movie.decoded[0], c.sixteenBit);
  const size_t sound = static_cast<size_t>(
      std::find_if(pass.begin(), pass.end(), [&](uint8_t b) { return b != silence; }) -
      pass.begin());
  ASSERT_LT(sound, pass.size());
  // Each pass where its first sound is heard, whole; silence up to it.
  size_t at = 0;
  for (uint32_t k = 0; k < c.passes; ++k) {
    const size_t first =
        static_cast<size_t>(std::find_if(heard.begin() + static_cast<std::ptrdiff_t>(at),
                                         heard.end(), [&](uint8_t b) { return b != silence; }) -
                            heard.begin());
    ASSERT_LT(first, heard.size()) << "pass " << k + 1 << " is not heard";
    ASSERT_GE(first, at + sound) << "pass " << k + 1 << " begins over the pass before";
    const size_t start = first - sound;
    if (k > 0) {
      // The join, the silence between two passes: the device ran dry where
      // the loop began again, and writing started again ahead of it after
      // two write chunks of silence, at most twice (the next pass's sound
      // may come after the device has played the first silence). A pass
      // written behind the play cursor would begin a lap (600 ms) late.
      const double chunkMs = 1000.0 * ((perSecond * 50 / 1000 + 255) & ~255u) / perSecond;
      const double ms = 1000.0 * static_cast<double>(start - at) / perSecond;
      EXPECT_LT(ms, 4 * chunkMs + 50) << "pass " << k + 1 << " begins late";
    }
    ASSERT_LE(start + pass.size(), heard.size()) << "pass " << k + 1 << " is cut short";
    const auto diverges =
        std::mismatch(pass.begin(), pass.end(), heard.begin() + static_cast<std::ptrdiff_t>(start));
    ASSERT_TRUE(diverges.first == pass.end())
        << "pass " << k + 1 << " differs " << (diverges.first - pass.begin()) << " bytes in, of "
        << pass.size();
    at = start + pass.size();
  }
  EXPECT_TRUE(std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(at), heard.end(),
                          [&](uint8_t b) { return b == silence; }))
      << "sound heard after the last pass";
}

TEST_F(DirectSoundLoop, EveryPassIsHeardWholeAndInOrder) {
  const DeviceTiming wine{40, 70};  // as measured under wine
  const DeviceTiming exact{10, 0};  // a device that takes its bytes as it plays them
  const LoopCase cases[] = {
      {11025, 1, false, 30, 2, wine},
      {11025, 1, false, 30, 3, exact},
      {8000, 2, false, 30, 3, wine},
      // The next pass's sound comes while the device has not yet run dry:
      // writing must not go on where its next mixing step takes the bytes.
      {8000, 1, false, 30, 2, {40, 12}},
      {8000, 1, false, 30, 2, {32, 21}},
      {8000, 1, true, 30, 2, wine},
      {8000, 1, true, 30, 2, exact},
      {8000, 1, false, 9, 2, wine},  // 0.3 s: all of its sound comes with frame 1
      {8000, 1, false, 9, 3, {32, 40}},
      {22050, 1, false, 120, 2, wine},
      {11025, 2, false, 120, 2, {32, 40}},
      {11025, 1, false, 30, 2, {40, 70, 1003}},  // a device a little fast
      {11025, 1, false, 30, 2, {40, 70, 997}},   // or slow
      {22050, 2, true, 30, 2, wine},
      {44100, 2, true, 30, 2, wine},
      {44100, 2, true, 30, 3, exact},
      {11025, 1, false, 30, 3, wine, true},
      {8000, 1, true, 30, 2, exact, true},
      {44100, 2, true, 30, 2, {40, 12}, true},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(Name(c));
    ExpectEveryPassHeard(c);
  }
}

}  // namespace
