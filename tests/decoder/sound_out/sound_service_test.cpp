// The sound output interface on the fake device with a frozen clock: the
// ring, the service's chunk, mask and drain rules, 8-bit output, the silence
// preload and the back-end choice.
#include "decoder/sound_out/sound_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "common/timer.h"
#include "decoder/sound_out/sound_fake.h"
#include "fake_clock.h"

namespace {

std::atomic<uint64_t>& g_ms = vexatest::g_fakeMs;

class SoundService : public ::testing::Test {
 protected:
  void SetUp() override {
    vexatest::InstallFakeClock();
    g_vexaFakeSound = VexaFakeSoundConfig{};
  }
  void TearDown() override {
    for (auto& o : outputs_)
      if (o.ops.Close) o.ops.Close(&o);
    vexatest::RemoveFakeClock();
  }
  // An output of the fake back-end with a ring of ringBytes.
  VexaSoundOutput* Open(uint32_t bits, uint32_t ringBytes, uint32_t threshold = 1000) {
    outputs_.emplace_back();
    VexaSoundOutput* out = &outputs_.back();
    EXPECT_EQ(VexaFakeSoundInitOutput(out, 22050, bits, 2, 0, nullptr), 1u);
    out->sampleMask = 0xFFFFFFFFu;
    rings_.emplace_back(ringBytes, 0xEE);
    out->ringSize = ringBytes;
    out->ringStart = out->readPosition = out->writePosition = rings_.back().data();
    out->ringEnd = out->ringStart + ringBytes;
    out->eightBit = bits == 8;
    out->frameThreshold = threshold;
    return out;
  }
  std::vector<uint8_t> Ramp(uint32_t n, uint32_t from = 0) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i * 7);
    return v;
  }
  std::vector<VexaSoundOutput> outputs_ = std::vector<VexaSoundOutput>();
  std::vector<std::vector<uint8_t>> rings_;
  void Reserve() { outputs_.reserve(8); }
};

TEST_F(SoundService, RingWrapsAndIsCutToItsFreeRoom) {
  Reserve();
  VexaSoundOutput* out = Open(16, 256);
  const auto a = Ramp(200), b = Ramp(200, 3);
  EXPECT_EQ(VexaSoundRingPut(out, a.data(), 200), 200u);
  EXPECT_EQ(VexaSoundRingPut(out, b.data(), 200), 56u);  // only the free room
  EXPECT_EQ(out->held, 256u);
  EXPECT_EQ(out->writePosition, out->ringStart);
  // The service takes everything out, past the threshold even below a chunk.
  VexaSoundServiceOutputs(out, 1, 2000);
  VexaFakeSoundDevice* d = VexaFakeSoundDeviceOf(out);
  std::vector<uint8_t> want(a);
  want.insert(want.end(), b.begin(), b.begin() + 56);
  EXPECT_EQ(d->bytes, want);
  EXPECT_EQ(out->held, 0u);
  // Then it wraps: 100 more bytes go in at the start and come out in order.
  EXPECT_EQ(VexaSoundRingPut(out, b.data(), 100), 100u);
  VexaSoundServiceOutputs(out, 1, 2000);
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 100, d->bytes.end() - 100));
}

TEST_F(SoundService, WritesOnlyAboveTheChunkUntilPastTheThresholdAndAppliesTheMask) {
  Reserve();
  g_vexaFakeSound.chunk = 1000;
  VexaSoundOutput* out = Open(16, 4096, 10);
  out->sampleMask = ~0x3FFu;  // whole KB only
  const auto a = Ramp(2500);
  VexaSoundRingPut(out, a.data(), 1000);
  VexaSoundServiceOutputs(out, 1, 5);  // held 1000 is not above the chunk
  VexaFakeSoundDevice* d = VexaFakeSoundDeviceOf(out);
  EXPECT_TRUE(d->bytes.empty());
  VexaSoundRingPut(out, a.data() + 1000, 1500);
  VexaSoundServiceOutputs(out, 1, 10);  // 2500 held: 2048 taken, 452 left (below the chunk)
  EXPECT_EQ(d->bytes.size(), 2048u);
  EXPECT_EQ(out->held, 452u);
  VexaSoundServiceOutputs(out, 1, 11);  // past the threshold: the rest, unmasked
  EXPECT_EQ(d->bytes, a);
  EXPECT_EQ(out->held, 0u);
}

TEST_F(SoundService, EightBitDevicesGetTheHighBytePlus128AndCountDeviceBytes) {
  Reserve();
  g_vexaFakeSound.bufferMs = 1;  // 44 device bytes of 8-bit stereo at 22050 Hz
  VexaSoundOutput* out = Open(8, 512);
  const int16_t samples[] = {0, -1, 32767, -32768, 256, -256, 0x1234, -0x1234};
  std::vector<uint8_t> ring;
  for (int rep = 0; rep < 8; ++rep)
    for (int16_t s : samples)
      ring.push_back(uint8_t(s & 0xFF)), ring.push_back(uint8_t((s >> 8) & 0xFF));
  ASSERT_EQ(VexaSoundRingPut(out, ring.data(), 128), 128u);
  VexaSoundServiceOutputs(out, 1, 2000);
  VexaFakeSoundDevice* d = VexaFakeSoundDeviceOf(out);
  ASSERT_EQ(d->bytes.size(), 44u);   // the device took what it offered, in device bytes
  EXPECT_EQ(out->held, 128u - 88u);  // twice that in ring bytes
  const uint8_t want[] = {0x80, 0x7F, 0xFF, 0x00, 0x81, 0x7F, 0x92, 0x6D};
  for (size_t i = 0; i < d->bytes.size(); ++i) EXPECT_EQ(d->bytes[i], want[i % 8]) << i;
}

TEST_F(SoundService, PreloadPutsSilenceInFrontWrappingBelowTheRingStart) {
  Reserve();
  VexaSoundOutput* out = Open(16, 1024);
  out->preload = 400;  // 400 bytes of 22050 Hz 16-bit stereo: 4 ms
  const auto a = Ramp(100, 1);
  VexaSoundRingPut(out, a.data(), 100);
  EXPECT_EQ(VexaSoundPutPreload(out), 300u * 1000 / 88200);
  EXPECT_EQ(out->held, 400u);
  EXPECT_EQ(out->readPosition, out->ringEnd - 300);
  EXPECT_EQ(VexaSoundPutPreload(out), 0u);  // already enough held
  VexaSoundServiceOutputs(out, 1, 2000);
  const auto& got = VexaFakeSoundDeviceOf(out)->bytes;
  ASSERT_EQ(got.size(), 400u);
  EXPECT_EQ(std::count(got.begin(), got.begin() + 300, 0), 300);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), got.begin() + 300));
  VexaSoundRingEmpty(out);
  EXPECT_EQ(out->held, 0u);
  EXPECT_EQ(out->readPosition, out->ringStart);
}

TEST_F(SoundService, NothingIsWrittenWhenTheLastOutputHasNoReadySlotOrTheDeviceIsPaused) {
  Reserve();
  VexaSoundOutput* a = Open(16, 256);
  VexaSoundOutput* b = Open(16, 256);
  const auto bytes = Ramp(256);
  VexaSoundRingPut(a, bytes.data(), 256);
  auto ready = b->ops.Ready;
  b->ops.Ready = nullptr;
  VexaSoundServiceOutputs(&outputs_[0], 2, 2000);
  EXPECT_TRUE(VexaFakeSoundDeviceOf(a)->bytes.empty());
  b->ops.Ready = ready;
  a->ops.Pause(a, 1);
  VexaSoundServiceOutputs(&outputs_[0], 2, 2000);
  EXPECT_TRUE(VexaFakeSoundDeviceOf(a)->bytes.empty());
  a->ops.Pause(a, 0);
  VexaSoundServiceOutputs(&outputs_[0], 2, 2000);
  EXPECT_EQ(VexaFakeSoundDeviceOf(a)->bytes, bytes);
}

VexaSoundOutputInit NoBackend(void*) {
  return nullptr;
}

TEST(SoundBackend, ChoiceIsFrozenForAnotherEntryOnceAnOutputWasOpened) {
  VexaSoundResetBackendForTests();
  EXPECT_EQ(VexaSetSoundBackend(nullptr, nullptr), 0u);
  EXPECT_EQ(VexaSetSoundBackend(NoBackend, nullptr), 0u);  // unusable: nothing set
  EXPECT_EQ(VexaSoundOutputInitFunction(), nullptr);
  EXPECT_EQ(VexaSetSoundBackend(VexaFakeSoundBackend, nullptr), 1u);
  EXPECT_EQ(VexaSoundOutputInitFunction(), &VexaFakeSoundInitOutput);
  EXPECT_EQ(VexaSetSoundBackend(NoBackend, nullptr), 1u);  // a null answer keeps the last
  EXPECT_EQ(VexaSoundOutputInitFunction(), &VexaFakeSoundInitOutput);
  EXPECT_EQ(VexaSetSoundBackend(VexaFakeSoundBackend, nullptr), 1u);
  VexaSoundCountOutputOpened();
  EXPECT_EQ(VexaSetSoundBackend(VexaFakeSoundBackend, nullptr), 1u);  // the same entry
  EXPECT_EQ(VexaSetSoundBackend(NoBackend, nullptr), 0u);             // another one: refused
  EXPECT_EQ(VexaSoundOutputInitFunction(), &VexaFakeSoundInitOutput);
  EXPECT_EQ(VexaSoundOutputsEverOpened(), 1u);
  VexaSoundResetBackendForTests();
}

}  // namespace
