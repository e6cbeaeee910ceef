// A movie cut short, decoded by vexahost and opened as the player opens it: a
// fade-in (flat frames, then noisy ones larger than the bytes an early cut
// holds) long enough to be read through the read-ahead ring, cut inside frame
// 1, at every frame boundary and inside later frames. The decode writes
// exactly the whole frames before the cut; the open succeeds wherever frame 1
// is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/movie.h"
#include "make_fixture.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

// 160 x 120 at 4 frames a second with a mono track: 6 flat grey frames, then
// 18 of noise. The busiest second is far below the movie, so every cut is
// read through the smallest ring (two 128 KB slots), which the movie
// outgrows: early cuts end inside the ring's first fill, later ones beyond it.
constexpr uint32_t kW = 160, kH = 120, kFlat = 6, kFrames = 24;

std::vector<uint8_t> FadeIn(uint32_t frame) {
  std::vector<uint8_t> p(static_cast<size_t>(kW) * kH * 4, 128);
  uint32_t noise = 77 + frame * 7919;
  for (size_t i = 0; i < p.size(); i += 4) {
    if (frame >= kFlat) {
      noise = noise * 1103515245u + 12345u;
      p[i] = p[i + 1] = p[i + 2] = static_cast<uint8_t>(noise >> 24);
    }
    p[i + 3] = 255;
  }
  return p;
}

std::vector<uint8_t> MakeMovie(const std::string& name) {
  maketest::Sine tone;
  tone.rate = 11025;
  VexaTrackDescriptor track = maketest::Track(&tone, 3);
  VexaCompressor* h =
      VexaMake(name.c_str(), kW * 4, kW, kH, kFrames, 0, 0, 4, 1, 1, &track, 4, nullptr);
  EXPECT_NE(h, nullptr);
  if (!h) return {};
  for (uint32_t i = 0; i < kFrames; ++i) VexaMakePutVideo(h, 30000, 120000, 0, FadeIn(i).data());
  EXPECT_GT(VexaMakeClose(h, 0), 0u);
  return maketest::ReadFile(name);
}

// The end of each frame in the file, and the sound bytes its packets decode to.
struct Layout {
  uint32_t firstStart = 0;
  std::vector<uint32_t> ends, sound;
};
Layout FrameLayout(const std::vector<uint8_t>& file) {
  Layout l;
  const uint32_t tracks = maketest::Word(file, 40);
  const size_t index = kVexaHeaderBytes + 12 * tracks;
  for (uint32_t f = 0; f < kFrames; ++f) {
    const uint32_t start = maketest::Word(file, index + 4 * f) & ~1u;
    const uint32_t end = maketest::Word(file, index + 4 * (f + 1)) & ~1u;
    if (f == 0) l.firstStart = start;
    l.ends.push_back(end);
    uint32_t sound = 0;
    VexaWalkAudioPackets(
        &file[start], end - start, tracks, nullptr,
        [](void* c, const VexaAudioPacket& p) { *static_cast<uint32_t*>(c) += p.decodedBytes; },
        &sound);
    l.sound.push_back(sound);
  }
  return l;
}

bool StartsWith(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& part, size_t from) {
  return part.size() >= from && whole.size() >= part.size() &&
         std::equal(part.begin() + from, part.end(), whole.begin() + from);
}

TEST(VexaHostCut, DecodesTheWholeFramesBeforeTheCutAndThePlayerOpensThem) {
  vexatest::TempDir dir;
  const std::vector<uint8_t> whole = MakeMovie(dir.File("whole.vxa"));
  ASSERT_FALSE(whole.empty());
  const Layout l = FrameLayout(whole);
  // The smallest ring (two slots and the room to align them) is below 90%
  // of the movie, so no cut is preloaded.
  const uint32_t largest = maketest::Word(whole, 12), ring = 2 * 131072 + 4096;
  ASSERT_GT(largest, l.ends[kFlat - 1]) << "an early cut holds less than the largest frame";
  ASSERT_GT(whole.size() / 10 * 9, ring) << "the movie outgrows the ring";

  std::string said;
  const std::string y4m = dir.File("out.y4m"), wav = dir.File("t");
  ASSERT_EQ(maketest::RunProgram(
                maketest::HostPath(),
                {"decode", dir.File("whole.vxa"), "--y4m", y4m, "--wav-prefix", wav}, &said),
            0)
      << said;
  const std::vector<uint8_t> wholeY4m = maketest::ReadFile(y4m),
                             wholeWav = maketest::ReadFile(wav + "3.wav");
  const size_t y4mHeader =
      static_cast<size_t>(std::find(wholeY4m.begin(), wholeY4m.end(), '\n') - wholeY4m.begin()) + 1;
  const size_t y4mFrame = 6 + kW * kH * 3 / 2;
  ASSERT_EQ(wholeY4m.size(), y4mHeader + kFrames * y4mFrame);
  uint64_t allSound = 0;
  for (uint32_t s : l.sound) allSound += s;
  ASSERT_GT(allSound, 0u);
  ASSERT_EQ(wholeWav.size(), 44 + allSound);

  // Inside frame 1, at the end of every frame but the last, and inside
  // frames 2, kFlat + 1 and the last.
  std::vector<uint32_t> cuts = {(l.firstStart + l.ends[0]) / 2};
  for (uint32_t f = 0; f + 1 < kFrames; ++f) cuts.push_back(l.ends[f]);
  for (uint32_t f : {1u, kFlat, kFrames - 1}) cuts.push_back(l.ends[f] - 1);
  // The player's own open: its flags without a switch, and with /K, /G and /P.
  const uint32_t playerFlags[] = {0, kVexaOpenNoReadThread, kVexaOpenNoInitialFill,
                                  kVexaOpenPreload};
  const std::string cutName = dir.File("cut.vxa");
  for (uint32_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ASSERT_TRUE(vexatest::WriteFileBytes(cutName, whole.data(), cut));
    uint32_t frames = 0;
    uint64_t sound = 0;
    while (frames < kFrames && l.ends[frames] <= cut) sound += l.sound[frames++];
    std::remove(y4m.c_str());
    std::remove((wav + "3.wav").c_str());
    EXPECT_EQ(maketest::RunProgram(maketest::HostPath(),
                                   {"decode", cutName, "--y4m", y4m, "--wav-prefix", wav}, &said),
              1)
        << said;
    if (frames == 0) {
      EXPECT_NE(said.find("The file ends inside its first frame."), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find(std::to_string(frames) + " of " + std::to_string(kFrames) +
                          " frames were written"),
                std::string::npos)
          << said;
      const std::vector<uint8_t> gotY4m = maketest::ReadFile(y4m),
                                 gotWav = maketest::ReadFile(wav + "3.wav");
      EXPECT_EQ(gotY4m.size(), y4mHeader + frames * y4mFrame);
      EXPECT_TRUE(StartsWith(wholeY4m, gotY4m, 0));
      EXPECT_EQ(gotWav.size(), 44 + sound);
      EXPECT_TRUE(StartsWith(wholeWav, gotWav, 44));
    }
    for (uint32_t flags : playerFlags) {
      VexaMovie* m = VexaMovieOpen(cutName.c_str(), flags);
      EXPECT_EQ(m != nullptr, frames > 0) << "flags " << flags << ": " << VexaGetErrorText();
      if (!m) {
        EXPECT_STREQ(VexaGetErrorText(), "The file ends inside its first frame.");
      }
      VexaMovieClose(m);
    }
  }
}

// A download in progress: the file has its whole length, with zeros where
// its frames have not yet arrived (everything after the index, or from the
// end of a frame on). The decode writes the frames before the first zero
// frame, says which frame is damaged and exits 1; the player's open fails
// when frame 1 is zeros; mix refuses the file and writes nothing.
TEST(VexaHostCut, ZeroFilledFramesAreDamageWhereTheMovieStops) {
  vexatest::TempDir dir;
  const std::vector<uint8_t> whole = MakeMovie(dir.File("whole.vxa"));
  ASSERT_FALSE(whole.empty());
  const Layout l = FrameLayout(whole);
  std::string said;
  const std::string y4m = dir.File("out.y4m"), wav = dir.File("t");
  ASSERT_EQ(maketest::RunProgram(
                maketest::HostPath(),
                {"decode", dir.File("whole.vxa"), "--y4m", y4m, "--wav-prefix", wav}, &said),
            0)
      << said;
  const std::vector<uint8_t> wholeY4m = maketest::ReadFile(y4m);
  const size_t y4mHeader =
      static_cast<size_t>(std::find(wholeY4m.begin(), wholeY4m.end(), '\n') - wholeY4m.begin()) + 1;
  const size_t y4mFrame = 6 + kW * kH * 3 / 2;
  const std::string name = dir.File("arriving.vxa"), mixed = dir.File("mixed.vxa");
  for (uint32_t frames : {0u, 1u, kFlat, kFlat + 3, kFrames - 1}) {
    SCOPED_TRACE(std::to_string(frames) + " frames arrived");
    std::vector<uint8_t> bytes = whole;
    std::fill(bytes.begin() + (frames ? l.ends[frames - 1] : l.firstStart), bytes.end(), 0);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    std::remove(y4m.c_str());
    EXPECT_EQ(maketest::RunProgram(maketest::HostPath(), {"decode", name, "--y4m", y4m}, &said), 1)
        << said;
    if (frames == 0) {
      EXPECT_NE(said.find("The file's first frame is damaged."), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find("frame " + std::to_string(frames + 1) + " is damaged"), std::string::npos)
          << said;
      EXPECT_NE(said.find(std::to_string(frames) + " of " + std::to_string(kFrames) +
                          " frames were written"),
                std::string::npos)
          << said;
      const std::vector<uint8_t> got = maketest::ReadFile(y4m);
      EXPECT_EQ(got.size(), y4mHeader + frames * y4mFrame);
      EXPECT_TRUE(StartsWith(wholeY4m, got, 0));
    }
    for (uint32_t flags : {0u, static_cast<uint32_t>(kVexaOpenPreload)}) {
      VexaMovie* m = VexaMovieOpen(name.c_str(), flags);
      EXPECT_EQ(m != nullptr, frames > 0) << "flags " << flags << ": " << VexaGetErrorText();
      if (!m) {
        EXPECT_STREQ(VexaGetErrorText(), "The file's first frame is damaged.");
      }
      VexaMovieClose(m);
    }
    std::filesystem::remove(mixed);
    EXPECT_NE(
        maketest::RunProgram(maketest::HostPath(), {"mix", name, mixed, "--remove", "3"}, &said), 0)
        << said;
    EXPECT_NE(said.find("is damaged"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(mixed));
  }
}

}  // namespace
