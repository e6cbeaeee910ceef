// The host's decode loop with its outputs in memory: a file of our encoder
// decodes to what the decoder library's reader gives, and a damaged sound
// packet gives no more than its track's largest decoded size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "decode_loop.h"
#include "make_fixture.h"
#include "temp_dir.h"

namespace {

// Keeps the sound per track and counts it per frame. Past `cap` bytes in one
// frame it refuses more, so a runaway packet ends the decode.
class MemorySink : public vexahost::DecodeSink {
 public:
  std::vector<std::vector<int16_t>> sound;
  std::vector<uint64_t> frameSound{0};  // sound bytes of each frame
  uint32_t pictures = 0;
  uint64_t cap = 8u << 20;
  bool Picture(const uint8_t*, size_t) override {
    ++pictures;
    frameSound.push_back(0);
    return true;
  }
  bool Sound(uint32_t track, const void* pcm, uint32_t bytes) override {
    if (track >= sound.size()) sound.resize(track + 1);
    const auto* s = static_cast<const int16_t*>(pcm);
    if (sound[track].size() < (64u << 20))
      sound[track].insert(sound[track].end(), s, s + bytes / 2);
    frameSound.back() += bytes;
    return frameSound.back() <= cap;
  }
};

struct Decoded {
  bool opened = false;
  vexahost::DecodeOutcome outcome;
  MemorySink sink;
};

void DecodeBytes(const std::vector<uint8_t>& file, Decoded* d) {
  VexaMovie* m =
      VexaMovieOpenImage(file.data(), static_cast<uint32_t>(file.size()),
                         kVexaOpenNoReadThread | kVexaOpenNeverSkip | (7u << kVexaOpenScaleShift));
  d->opened = m != nullptr;
  if (!m) return;
  d->outcome = vexahost::DecodeMovie(m, true, std::vector<bool>(m->trackCount, true), d->sink);
  VexaMovieClose(m);
}

std::vector<uint8_t> OneTrackClip(uint32_t frames) {
  vexatest::TempDir dir;
  const std::string out = dir.File("clip.vxa");
  EXPECT_TRUE(maketest::WriteOneTrackMovie(out, frames));
  return maketest::ReadFile(out);
}

void Put(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  std::memcpy(&f[at], &v, 4);
}

TEST(HostDecodeLoop, GivesThePicturesAndSoundOfTheDecoderLibrary) {
  const std::vector<uint8_t> file = OneTrackClip(8);
  vexatest::TempDir dir;
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("c.vxa"), file.data(), file.size()));
  const maketest::Decoded want = maketest::DecodeFile(dir.File("c.vxa"));
  Decoded got;
  DecodeBytes(file, &got);
  ASSERT_TRUE(got.opened);
  EXPECT_FALSE(got.outcome.failed) << got.outcome.error;
  EXPECT_EQ(got.outcome.frames, 8u);
  EXPECT_EQ(got.sink.pictures, 8u);
  ASSERT_EQ(got.sink.sound.size(), 1u);
  EXPECT_EQ(got.sink.sound[0], want.sound[0]);
}

// A frame whose planes stop the plane decoder as malformed (noise after its
// Y size word) is damage: the decode ends before it, with neither its
// picture nor its sound, and says which frame.
TEST(HostDecodeLoop, AFrameWhosePlanesStopIsDamage) {
  const std::vector<uint8_t> file = OneTrackClip(8);
  const uint32_t index = 44 + 12, damaged = 5;
  const uint32_t start = maketest::Word(file, index + 4 * (damaged - 1)) & ~1u;
  const uint32_t end = maketest::Word(file, index + 4 * damaged) & ~1u;
  std::vector<uint8_t> f = file;
  const uint32_t planes = start + 4 + maketest::Word(file, start);  // past the packet
  uint32_t noise = 12345;
  for (uint32_t at = planes + 4; at < end; ++at) {
    noise = noise * 1103515245u + 12345u;
    f[at] = static_cast<uint8_t>(noise >> 23);
  }
  Decoded whole, got;
  DecodeBytes(file, &whole);
  DecodeBytes(f, &got);
  ASSERT_TRUE(got.opened);
  EXPECT_TRUE(got.outcome.failed);
  EXPECT_EQ(got.outcome.frames, damaged - 1);
  EXPECT_EQ(got.sink.pictures, damaged - 1);
  EXPECT_NE(got.outcome.error.find("frame " + std::to_string(damaged) + " is damaged"),
            std::string::npos)
      << got.outcome.error;
  uint64_t before = 0;
  for (uint32_t i = 0; i + 1 < damaged; ++i) before += whole.sink.frameSound[i];
  ASSERT_EQ(got.sink.sound.size(), 1u);
  EXPECT_EQ(got.sink.sound[0].size() * 2, before);
  EXPECT_TRUE(
      std::equal(got.sink.sound[0].begin(), got.sink.sound[0].end(), whole.sink.sound[0].begin()));
}

TEST(HostDecodeLoop, DamagedPacketGivesNoMoreThanItsTracksLargest) {
  const std::vector<uint8_t> file = OneTrackClip(4);
  const uint32_t largest = maketest::Word(file, 44);
  const uint32_t frame0 = maketest::Word(file, 44 + 12) & ~1u;
  struct Case {
    const char* name;
    uint32_t length, decoded, tableLargest;
    uint64_t most;  // the most frame 0's packet may give
    bool opens = true;
  };
  const Case cases[] = {
      // 2 bytes of data, no whole word: the first sound frame takes nothing.
      {"a packet of length 6 claiming 2 GB", 6, 0x7FFFFFFF, largest, largest},
      // A table no packet of the movie's frames can reach is a corrupt header.
      {"the same with a table claiming 2 GB", 6, 0x7FFFFFFF, 0x7FFFFFFF, 0, false},
      {"whole data claiming 2 GB", 0, 0x7FFFFFFF, largest, largest},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = file;
    if (c.length) {
      // The shortened packet is followed by a Y size word over the rest of
      // the frame, so the frame stays well formed and only its packet lies.
      const uint32_t frame1 = maketest::Word(file, 44 + 12 + 4) & ~1u;
      Put(f, frame0, c.length);
      Put(f, frame0 + 4 + c.length, frame1 - (frame0 + 4 + c.length));
    }
    Put(f, frame0 + 4, c.decoded);
    Put(f, 44, c.tableLargest);
    Decoded got;
    DecodeBytes(f, &got);
    ASSERT_EQ(got.opened, c.opens) << c.name;
    if (!c.opens) continue;
    EXPECT_LE(got.sink.frameSound[0], c.most) << c.name;
    for (uint64_t bytes : got.sink.frameSound)
      EXPECT_LE(bytes, std::max<uint64_t>(c.most, largest)) << c.name;
  }
}

}  // namespace
