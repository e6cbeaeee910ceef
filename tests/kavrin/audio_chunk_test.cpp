// Kavrin-compressed sound chunks: round trips of the test writer's chunks
// (8/16-bit, mono/stereo), the edge cases of the chunk format, and damaged
// chunks that must end without a hang or a write past the ring.
#include "kavrin/audio_chunk.h"

#include <gtest/gtest.h>

#include <random>

#include "kavrin_test_util.h"
#include "kavrin_writer.h"

using namespace vexa::kavrin;
using kavrintest::Pack;

namespace {

// Decodes a whole chunk of the writer (length and count words first).
std::vector<uint8_t> Decode(const std::vector<uint8_t>& chunk, uint32_t count, uint32_t room) {
  KavinAudioWork work;
  std::vector<uint8_t> out(room + 16, 0xEE);
  const uint32_t n = KavinDecodeAudioChunk(chunk.data() + 8, chunk.data() + chunk.size(), count,
                                           &work, out.data(), out.data() + room, out.data());
  for (size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "past the ring";
  out.resize(n);
  return out;
}

uint32_t CountOf(const std::vector<uint8_t>& chunk) {
  return chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<uint32_t>(chunk[7]) << 24;
}

TEST(KavinAudioChunk, RoundTrips) {
  std::mt19937 rng(11);
  for (bool stereo : {false, true})
    for (bool wide : {false, true})
      for (size_t frames : {1u, 2u, 3u, 997u}) {
        SCOPED_TRACE(testing::Message() << stereo << wide << " " << frames);
        const size_t k = (stereo ? 2 : 1) * (wide ? 2 : 1);
        std::vector<uint8_t> pcm(frames * k);
        int level = 0;
        for (size_t i = 0; i < pcm.size(); ++i) {
          level += static_cast<int>(rng() % 41) - 20;
          pcm[i] = static_cast<uint8_t>(level);
        }
        const auto chunk = vexatest::CompressedChunk(pcm, stereo, wide);
        EXPECT_EQ(chunk.size() % 4, 0u);
        EXPECT_EQ(CountOf(chunk), pcm.size());
        EXPECT_EQ(Decode(chunk, CountOf(chunk), static_cast<uint32_t>(pcm.size())), pcm);
      }
}

TEST(KavinAudioChunk, FormatEdgeCases) {
  // 16-bit: 0x00FF + 0x01FF = 0x02FE, the low byte carrying into the high byte.
  const std::vector<uint8_t> carry = {0xFF, 0x00, 0xFE, 0x02};
  EXPECT_EQ(Decode(vexatest::CompressedChunk(carry, false, true), 4, 4), carry);
  // Stereo 8-bit: the stream sends the first frame right first; stored left first.
  const auto one = Pack({{1, 1}, {1, 1}, {0, 1}, {0, 2}, {0x22, 8}, {0x11, 8}});
  std::vector<uint8_t> chunk(8, 0);
  chunk.insert(chunk.end(), one.begin(), one.end());
  EXPECT_EQ(Decode(chunk, 2, 2), (std::vector<uint8_t>{0x11, 0x22}));
  // Absent trees: only the raw first frame, whatever the count claims.
  EXPECT_EQ(Decode(chunk, 64, 64), (std::vector<uint8_t>{0x11, 0x22}));
  // Present bit 0 and a count of 0 write nothing.
  std::vector<uint8_t> empty(12, 0);
  EXPECT_TRUE(Decode(empty, 8, 8).empty());
  EXPECT_TRUE(Decode(vexatest::CompressedChunk(carry, false, true), 0, 4).empty());
}

TEST(KavinAudioChunk, RingWrapsAndDamageEnds) {
  std::vector<uint8_t> pcm(64);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 3);
  const auto chunk = vexatest::CompressedChunk(pcm, true, false);
  // A ring of 48 bytes written from byte 32: 16 bytes, then on from the start.
  KavinAudioWork work;
  std::vector<uint8_t> ring(48, 0);
  EXPECT_EQ(KavinDecodeAudioChunk(chunk.data() + 8, chunk.data() + chunk.size(), 40, &work,
                                  ring.data(), ring.data() + 48, ring.data() + 32),
            40u);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 16, ring.begin() + 32));
  EXPECT_TRUE(std::equal(pcm.begin() + 16, pcm.begin() + 40, ring.begin()));
  // A count that is no whole number of frames stops at the last whole frame;
  // one larger than the ring stops at the ring's size.
  EXPECT_EQ(Decode(chunk, 63, 64).size(), 62u);
  EXPECT_EQ(Decode(chunk, 1000, 64).size(), 64u);
  // Bits cut short: whole frames up to the cut, never more than the data holds.
  for (size_t cut = 8; cut < chunk.size(); cut += 3) {
    std::vector<uint8_t> part(chunk.begin(), chunk.begin() + cut);
    const auto got = Decode(part, 64, 64);
    EXPECT_LE(got.size(), 64u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm.begin()));
  }
}

}  // namespace
