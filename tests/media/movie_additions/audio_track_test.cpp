// The per-track sound of a Vexa movie: packets refused when malformed.
#include "media/movie_additions/audio_track.h"

#include <gtest/gtest.h>

#include "container_builder.h"
#include "decoder/movie/movie.h"

namespace {

using vexatest::AppendAudioPacket;
using vexatest::AppendWord;

// Owns the container bytes for the movie's whole life, because the movie is opened from memory
// over them and is closed in the destructor.
struct Movie {
  std::vector<uint8_t> bytes;
  VexaMovie* m = nullptr;
  explicit Movie(const std::vector<std::vector<uint8_t>>& frames, uint32_t maxDecoded) {
    vexatest::ContainerBuilder b;
    // One sound track whose largest decoded count is maxDecoded, with its flag bits passed as they
    // stand.
    b.tracks.push_back({maxDecoded, 0x10000000u | 0x40000000u | 22050, 0});
    for (const auto& f : frames) b.frames.push_back({true, f});
    bytes = b.Build();
    // Called before every open, so each movie starts from the same sound-track selection.
    VexaSetNextSoundTracks(0, nullptr);
    m = VexaMovieOpenImage(bytes.data(), bytes.size(), 0x8004000 | kVexaOpenMemory);
  }
  ~Movie() { VexaMovieClose(m); }
};

// Builds a frame of a length word, a count word and 64 zero words, 264 bytes in all.
std::vector<uint8_t> Frame(uint32_t length, uint32_t decoded) {
  std::vector<uint8_t> f;
  AppendWord(f, length);
  AppendWord(f, decoded);
  for (int i = 0; i < 64; ++i) AppendWord(f, 0);
  // The plane data after the packet starts with a Y size word over the rest.
  const uint64_t y = 4ull + length;
  // Example: length 100 gives y = 104, so bytes 104 to 107 hold 160 (264 minus 104), low byte
  // first; length 100000 leaves the frame untouched.
  if (y + 4 <= f.size()) {
    const uint32_t rest = static_cast<uint32_t>(f.size() - y);
    for (int k = 0; k < 4; ++k) f[y + k] = static_cast<uint8_t>(rest >> (8 * k));
  }
  return f;
}

TEST(VexaAudioTrack, RefusesMalformedPackets) {
  struct Case {
    const char* what;
    uint32_t length, decoded;
    bool reads;
  };
  const Case cases[] = {
      {"well formed", 100, 800, true},
      {"count above the largest", 100, 4000, false},
      {"length below its count word", 2, 800, false},
      {"count 0", 100, 0, false},
  };
  // A packet past its frame is damage: such a movie stops before that frame
  // (here frame 1: it does not open).
  {
    // A frame length of 100000 runs past the 264-byte frame.
    Movie damaged({Frame(100000, 800)}, 1024);
    EXPECT_EQ(damaged.m, nullptr);
    EXPECT_STREQ(VexaGetErrorText(), "The file's first frame is damaged.");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Movie movie({Frame(c.length, c.decoded)}, 1024);
    ASSERT_NE(movie.m, nullptr);
    VexaAudioTrack* t = VexaAudioTrackOpen(movie.m, 0);
    ASSERT_NE(t, nullptr);
    // The track reports the maxDecoded value given when the movie was built.
    EXPECT_EQ(t->largestOutput, 1024u);
    // The 64 guard bytes of 0xEE past largestOutput catch any write beyond it, and the loop below
    // checks them.
    std::vector<uint8_t> out(t->largestOutput + 64, 0xEE);
    const uint32_t n = VexaAudioTrackRead(t, out.data());
    EXPECT_EQ(n != 0, c.reads);
    EXPECT_LE(n, t->largestOutput);
    for (size_t i = t->largestOutput; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
    VexaAudioTrackClose(t);
  }
}

// A null movie, a track index with no track and a null track are each refused, and closing a null
// track must not crash.
TEST(VexaAudioTrack, OpenRefusals) {
  Movie movie({Frame(100, 800)}, 1024);
  ASSERT_NE(movie.m, nullptr);
  EXPECT_EQ(VexaAudioTrackOpen(nullptr, 0), nullptr);
  EXPECT_EQ(VexaAudioTrackOpen(movie.m, 1), nullptr);
  EXPECT_EQ(VexaAudioTrackRead(nullptr, nullptr), 0u);
  VexaAudioTrackClose(nullptr);
}

}  // namespace
