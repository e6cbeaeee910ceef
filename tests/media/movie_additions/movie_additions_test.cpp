// The utility library's additions to the decoder: key-frame search, seek
// (which must give the picture of a sequential decode), whole-frame copy.
#include "media/movie_additions/movie_additions.h"

#include <gtest/gtest.h>

#include <vector>

#include "container_builder.h"
#include "decoder/movie/movie.h"
#include "decoder/movie/step.h"
#include "plane_assembler.h"

using vexatest::ContainerBuilder;
using vexatest::PlaneSpec;

namespace {

// Frame i fills block i % 8 of each plane (all blocks on key frames), so a
// non-key frame builds on every frame since the last key frame.
PlaneSpec Plane(uint32_t w, uint32_t h, uint32_t frame, bool key, uint8_t base) {
  PlaneSpec p = vexatest::MakePlane(w, h);
  for (uint32_t b = 0; b < p.blocks.size(); ++b)
    if (key || b == frame % p.blocks.size()) {
      p.blocks[b].type = 6;  // Fill
      p.blocks[b].color = static_cast<uint8_t>(base + 7 * frame + b);
    }
  return p;
}

std::vector<uint8_t> Movie(uint32_t frames, const std::vector<uint32_t>& keys, bool sound) {
  ContainerBuilder b;  // 32x16 at 30 frames per second
  if (sound) b.tracks.push_back({4096, 0x80000000u | 22050u, 0});
  for (uint32_t i = 1; i <= frames; ++i) {
    bool key = std::find(keys.begin(), keys.end(), i) != keys.end();
    std::vector<uint8_t> bytes;
    if (sound) vexatest::AppendEmptyPacket(bytes);
    const PlaneSpec y = Plane(32, 16, i, key, 0x10), c1 = Plane(16, 8, i, key, 0x60),
                    c2 = Plane(16, 8, i, key, 0xA0);
    std::vector<uint8_t> planes = vexatest::AssembleFrame({nullptr, &y, &c1, &c2, false});
    bytes.insert(bytes.end(), planes.begin(), planes.end());
    b.frames.push_back({key, bytes});
  }
  return b.Build();
}

std::vector<uint8_t> Picture(VexaMovie* m, uint32_t format = 5) {
  std::vector<uint8_t> out(32 * 16 * 4, 0xCD);
  VexaMovieCopyFrame(m, format | 0x80000000u, out.data(), 32 * 4, 16, 0, 0);
  return out;
}

struct Opened {
  std::vector<uint8_t> bytes;
  VexaMovie* m;
  explicit Opened(std::vector<uint8_t> b) : bytes(std::move(b)) {
    m = VexaMovieOpenImage(bytes.data(), bytes.size(), kVexaOpenNoReadThread);
    EXPECT_NE(m, nullptr) << VexaGetErrorText();
  }
  ~Opened() { VexaMovieClose(m); }
};

// The picture of frame n by decoding every frame from 1.
std::vector<uint8_t> Sequential(const std::vector<uint8_t>& bytes, uint32_t n) {
  Opened o(bytes);
  for (uint32_t f = 1; f < n; ++f) {
    VexaMovieDecodeFrame(o.m);
    VexaMovieNextFrame(o.m);
  }
  VexaMovieDecodeFrame(o.m);
  return Picture(o.m);
}

}  // namespace

TEST(VexaMovieFindKeyFrame, ModesOverTheIndex) {
  Opened only1(Movie(8, {1}, false));
  EXPECT_EQ(VexaMovieFindKeyFrame(2, 0, only1.m), 1u);
  EXPECT_EQ(VexaMovieFindKeyFrame(5, 0x80, only1.m), 1u);
  EXPECT_EQ(VexaMovieFindKeyFrame(5, 1, only1.m), 0u);
  EXPECT_EQ(VexaMovieFindKeyFrame(1, 0, only1.m), 1u);     // itself a key frame
  EXPECT_EQ(VexaMovieFindKeyFrame(1, 0x80, only1.m), 0u);  // previous of frame 1
  EXPECT_EQ(VexaMovieFindKeyFrame(5, 2, only1.m), 1u);
  EXPECT_EQ(VexaMovieFindKeyFrame(5, 3, only1.m), 0u);
  EXPECT_EQ(VexaMovieFindKeyFrame(9, 0, only1.m), 0u);
  EXPECT_EQ(VexaMovieFindKeyFrame(5, 0, nullptr), 0u);

  Opened keys(Movie(40, {1, 10, 35}, false));
  struct Case {
    uint32_t frame, mode, expected;
  } cases[] = {{20, 0, 10},    {9, 0, 1},      {20, 1, 35}, {36, 1, 0},
               {33, 2, 35},    {12, 2, 10},    {22, 2, 10}, {10, 0x80, 1},
               {10, 0x81, 35}, {35, 0x82, 10}, {3, 2, 1},   {40, 0x82, 35}};
  for (auto& c : cases)
    EXPECT_EQ(VexaMovieFindKeyFrame(c.frame, c.mode, keys.m), c.expected)
        << c.frame << " mode " << c.mode;
}

TEST(VexaMovieSeekFrame, SeekThenDecodeEqualsSequentialDecode) {
  for (bool sound : {false, true}) {
    std::vector<uint8_t> bytes = Movie(40, {1, 35}, sound);
    struct Step {
      uint32_t frame, flags;
    };
    // Each row: seeks made one after another on the same movie, each checked.
    std::vector<std::vector<Step>> rows = {
        {{40, 0}},
        {{37, 0}, {40, 0}},  // from a frame after the key frame
        {{20, 0}, {40, 0}},  // from the lead-in
        {{39, 0}, {36, 0}},  // backwards
        {{12, 2}, {5, 0}, {34, 0}, {35, 1}},
        {{35, 3}, {36, 0}},
        {{0, 0}, {50, 0}},  // clamped to 1 and to the last
    };
    for (auto& row : rows) {
      Opened o(bytes);
      for (const Step& s : row) {
        VexaMovieSeekFrame(s.frame, o.m, s.flags);
        uint32_t target = s.frame == 0 ? 1 : s.frame > 40 ? 40 : s.frame;
        ASSERT_EQ(o.m->currentFrame, static_cast<int32_t>(target));
        VexaMovieDecodeFrame(o.m);
        EXPECT_EQ(Picture(o.m), Sequential(bytes, target))
            << "sound " << sound << " seek " << s.frame << " flags " << s.flags;
        EXPECT_EQ(o.m->videoOn, 1u);
        EXPECT_EQ(o.m->fileInput.mainBusy, 0u);
      }
    }
  }
}

TEST(VexaMovieCopyFrame, ThirtyTwoBitFormatsOnly) {
  Opened o(Movie(2, {1}, false));
  VexaMovieDecodeFrame(o.m);
  std::vector<uint8_t> untouched(32 * 16 * 4, 0xCD);
  EXPECT_EQ(Picture(o.m, 1), untouched);  // 24-bit: this build converts nothing
  std::vector<uint8_t> bgra = Picture(o.m, 5), rgba = Picture(o.m, 6);
  EXPECT_NE(bgra, untouched);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    EXPECT_EQ(bgra[i], rgba[i + 2]);
    EXPECT_EQ(bgra[i + 1], rgba[i + 1]);
  }
  EXPECT_EQ(VexaMovieCopyFrame(nullptr, 5, bgra.data(), 128, 16, 0, 0), 0u);
}
