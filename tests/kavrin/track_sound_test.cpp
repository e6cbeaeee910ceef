// One track's sound per frame: raw chunks (their padding kept), Kavrin
// compression for 8/16-bit mono/stereo, Vexa sound against the sound decoder
// fed directly, the track mask, and the caller's capacity.
#include <gtest/gtest.h>

#include <cmath>

#include "decoder/sound/decoder.h"
#include "encoder/sound/sound_encoder.h"
#include "kavrin_test_util.h"
#include "kavrin_writer.h"

using kavrintest::OpenedStream;
using vexatest::KavrinWriter;

namespace {

KavrinWriter Frames(int count) {
  KavrinWriter w;
  w.width = w.codedRows = 8;
  for (int f = 0; f < count; ++f)
    w.frames.push_back({std::vector<uint8_t>(64, uint8_t(f)), {}, {}});
  return w;
}

std::vector<uint8_t> Read(KavinMovie* m, uint32_t mask, uint32_t capacity = 1 << 16) {
  std::vector<uint8_t> out(capacity + 8, 0xEE);
  out.resize(KavinReadTrackSound(mask, m, out.data(), capacity));
  return out;
}

TEST(KavinTrackSound, RawAndCompressedTracks) {
  KavrinWriter w = Frames(2);
  const std::vector<uint8_t> pcm8 = {128, 130, 127, 120, 255, 0, 3};
  std::vector<uint8_t> pcm16;
  for (int i = 0; i < 400; ++i) {
    const int16_t v = static_cast<int16_t>(9000 * std::sin(i * 0.05) + (i * 37 % 200));
    pcm16.push_back(static_cast<uint8_t>(v));
    pcm16.push_back(static_cast<uint8_t>(v >> 8));
  }
  w.trackWords[0] = kKavinTrackSound | 11025;                          // raw 8-bit mono
  w.trackWords[1] = kKavinTrackSound | kKavinTrackCompressed | 11025;  // 8-bit mono
  w.trackWords[2] = kKavinTrackSound | kKavinTrackCompressed | kKavinTrackStereo | 8000;
  w.trackWords[3] = kKavinTrackSound | kKavinTrackCompressed | kKavinTrack16Bit | 22050;
  w.trackWords[4] =
      kKavinTrackSound | kKavinTrackCompressed | kKavinTrack16Bit | kKavinTrackStereo | 44100;
  w.frames[0].chunks[0] = vexatest::RawChunk(pcm8);
  w.frames[0].chunks[1] = vexatest::CompressedChunk(pcm8, false, false);
  w.frames[0].chunks[2] =
      vexatest::CompressedChunk(std::vector<uint8_t>(pcm8.begin(), pcm8.end() - 1), true, false);
  w.frames[0].chunks[3] = vexatest::CompressedChunk(pcm16, false, true);
  w.frames[0].chunks[4] = vexatest::CompressedChunk(pcm16, true, true);
  w.frames[1].chunks[0] = vexatest::RawChunk({});           // length word 4: no sound
  w.frames[1].chunks[1] = vexatest::VexaSoundChunk(0, {});  // decoded count 0
  OpenedStream s(w.Build());
  KavinMovie* m = s.movie;
  ASSERT_NE(m, nullptr);
  auto padded = pcm8;
  padded.push_back(0);  // raw chunks deliver their zero padding
  EXPECT_EQ(Read(m, 1u << 13), padded);
  EXPECT_EQ(Read(m, 1u << 13 | 1u << 15), padded);  // the lowest track bit wins
  EXPECT_EQ(Read(m, 1u << 14), pcm8);
  EXPECT_EQ(Read(m, 1u << 15), std::vector<uint8_t>(pcm8.begin(), pcm8.end() - 1));
  EXPECT_EQ(Read(m, 1u << 16), pcm16);
  EXPECT_EQ(Read(m, 1u << 17), pcm16);
  EXPECT_EQ(Read(m, 1u << 18), std::vector<uint8_t>{});  // no chunk for track 5
  EXPECT_EQ(Read(m, 0x1000), std::vector<uint8_t>{});    // no track bit
  // The capacity bounds what is written: whole sample frames of compressed tracks.
  EXPECT_EQ(Read(m, 1u << 13, 3), std::vector<uint8_t>(pcm8.begin(), pcm8.begin() + 3));
  EXPECT_EQ(Read(m, 1u << 17, 7).size(), 4u);
  KavinAdvanceFrame(m);
  EXPECT_TRUE(Read(m, 1u << 13).empty());
  EXPECT_TRUE(Read(m, 1u << 14).empty());
}

TEST(KavinTrackSound, VexaSoundMatchesTheDecoder) {
  const uint32_t rate = 22050;
  VexaAudioEncoder* e = VexaAudioEncoderOpen(rate, 1, 1);
  ASSERT_NE(e, nullptr);
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint32_t> decoded;
  int t = 0;
  for (int i = 0; i < 3; ++i) {
    uint32_t room = 0;
    int16_t* at = VexaAudioEncoderInput(e, &room);
    for (uint32_t k = 0; k < room / 2; ++k, ++t)
      at[k] = static_cast<int16_t>(8000 * std::sin(t * 0.03));
    const uint8_t* coded;
    uint32_t codedBytes, decodedBytes;
    VexaAudioEncode(e, room, 10, &coded, &codedBytes, &decodedBytes);
    frames.emplace_back(coded, coded + codedBytes);
    decoded.push_back(decodedBytes);
  }
  VexaAudioEncoderClose(e);
  // Frames 0-1 in one chunk, frame 2 in the next with a count below one frame.
  KavrinWriter w = Frames(2);
  w.trackWords[0] =
      kKavinTrackSound | kKavinTrackCompressed | kKavinTrack16Bit | kKavinTrackDct | rate;
  std::vector<uint8_t> two = frames[0];
  two.insert(two.end(), frames[1].begin(), frames[1].end());
  w.frames[0].chunks[0] = vexatest::VexaSoundChunk(decoded[0] + decoded[1], two);
  w.frames[1].chunks[0] = vexatest::VexaSoundChunk(10, frames[2]);
  OpenedStream s(w.Build());
  ASSERT_NE(s.movie, nullptr);

  VexaAudioDecoder* d = VexaAudioDecoderOpen(rate, 1, 1);
  std::vector<uint8_t> want[2];
  for (int i = 0; i < 3; ++i) {
    const int16_t* samples;
    uint32_t bytes;
    VexaAudioDecode(d, frames[i].data(), frames[i].data() + frames[i].size(), &samples, &bytes,
                    nullptr);
    auto* p = reinterpret_cast<const uint8_t*>(samples);
    want[i / 2].insert(want[i / 2].end(), p, p + bytes);
  }
  VexaAudioDecoderClose(d);
  EXPECT_EQ(Read(s.movie, 1u << 13), want[0]);
  KavinAdvanceFrame(s.movie);
  EXPECT_EQ(Read(s.movie, 1u << 13), want[1]);  // the whole frame, though the count is 10
}

TEST(KavinTrackSound, VexaSoundRateZeroAndEndlessCount) {
  KavrinWriter w = Frames(1);
  w.trackWords[0] = kKavinTrackSound | kKavinTrackCompressed | kKavinTrackDct;  // rate 0
  w.trackWords[1] = kKavinTrackSound | kKavinTrackCompressed | kKavinTrackDct | 8000;
  w.frames[0].chunks[0] = vexatest::VexaSoundChunk(4000, std::vector<uint8_t>(40, 1));
  w.frames[0].chunks[1] = vexatest::VexaSoundChunk(0xFFFFFFFF, std::vector<uint8_t>(8, 0));
  OpenedStream s(w.Build());
  ASSERT_NE(s.movie, nullptr);
  EXPECT_TRUE(Read(s.movie, 1u << 13).empty());
  // A count far beyond the chunk's data ends with the chunk.
  EXPECT_LE(Read(s.movie, 1u << 14).size(), 4096u);
}

}  // namespace
