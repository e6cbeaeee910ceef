// Movie inputs that break part-way (cut short, or frames of zeros where a
// download has not yet arrived): the graphics input gives the whole frames,
// then ends with a warning that names the file; nothing past the break
// counts as read or comes again as new.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "container_builder.h"
#include "gfile_test_support.h"
#include "kavrin_writer.h"
#include "media/flic/flic.h"
#include "media/gfile/gfile.h"
#include "plane_assembler.h"
#include "temp_dir.h"

using namespace gfiletest;

namespace {

constexpr uint32_t kFrames = 12;

// Frame i of every kind is a flat picture of level 10 + 16 x i.
uint8_t Level(uint32_t i) {
  return static_cast<uint8_t>(10 + 16 * i);
}

std::vector<uint8_t> VexaMovie(std::vector<uint32_t>* ends) {
  vexatest::ContainerBuilder b;
  b.tracks.push_back({4096, 0x80000000u | 22050u, 7});
  for (uint32_t i = 0; i < kFrames; ++i) {
    vexatest::PlaneSpec y = vexatest::MakePlane(32, 16), c1 = vexatest::MakePlane(16, 8),
                        c2 = vexatest::MakePlane(16, 8);
    for (auto* p : {&y, &c1, &c2})
      for (auto& blk : p->blocks) {
        blk.type = 6;
        blk.color = p == &y ? Level(i) : 128;
      }
    std::vector<uint8_t> bytes;
    vexatest::AppendEmptyPacket(bytes);
    auto planes = vexatest::AssembleFrame({nullptr, &y, &c1, &c2, false});
    bytes.insert(bytes.end(), planes.begin(), planes.end());
    b.frames.push_back({true, bytes});
  }
  uint32_t at = b.IndexOffset() + 4 * (kFrames + 1);
  for (const auto& f : b.frames) ends->push_back(at += static_cast<uint32_t>(f.bytes.size()));
  return b.Build();
}

std::vector<uint8_t> KavrinMovie(std::vector<uint32_t>*) {
  vexatest::KavrinWriter w;
  std::vector<uint8_t> rgb6(768);
  for (int i = 0; i < 256; ++i)
    rgb6[3 * i] = rgb6[3 * i + 1] = rgb6[3 * i + 2] = static_cast<uint8_t>(i / 4);
  for (uint32_t f = 0; f < kFrames; ++f) {
    vexatest::KavrinFrame k;
    // Varied rows, so that every frame has bytes of its own.
    k.picture.resize(16 * 16);
    for (size_t p = 0; p < k.picture.size(); ++p)
      k.picture[p] = static_cast<uint8_t>(Level(f) + p % 7);
    if (f == 0) k.paletteRecord = vexatest::NewColourRecord(rgb6);
    w.frames.push_back(k);
  }
  return w.Build();
}

std::vector<uint8_t> RawMovie(std::vector<uint32_t>* ends) {
  const std::vector<uint8_t> b = RawFile(kFrames, 8, 4, 4000);
  for (uint32_t i = 0; i < kFrames; ++i) ends->push_back(20 + 4 + 768 + (i + 1) * (4 + 32));
  return b;
}

std::vector<uint8_t> FlicMovie(std::vector<uint32_t>* ends) {
  vexatest::TempDir dir;
  const std::string name = dir.File("whole.flc");
  QELOFlic* w = QELOFlicCreate(name.c_str(), 10, 6, 40);
  if (!w) return {};
  uint8_t palette[768];
  for (int k = 0; k < 768; ++k) palette[k] = static_cast<uint8_t>(k / 3);
  for (uint32_t f = 0; f < kFrames; ++f) {
    uint8_t pixels[60];
    for (uint32_t p = 0; p < 60; ++p) pixels[p] = static_cast<uint8_t>(Level(f) + p);
    QELOFlicPutNext(w, pixels, f == 0 ? palette : nullptr);
  }
  QELOFlicClose(w);
  const std::vector<uint8_t> bytes = vexatest::ReadFileBytes(name);
  // Frame 1's offset is at 80; each frame chunk starts with its size (a
  // prefix chunk, type 0xF100, is no frame). The ring frame after the last
  // frame is not read.
  auto word = [&](size_t at) {
    return at + 4 <= bytes.size() ? vexatest::GetWord(bytes, at) : static_cast<uint32_t>(0);
  };
  size_t at = word(80);
  while (ends->size() < kFrames && at + 16 <= bytes.size()) {
    const uint32_t size = word(at);
    const bool prefix = (word(at + 4) >> 16) == 0xF100;
    if (size < 16) break;
    at += size;
    if (!prefix) ends->push_back(static_cast<uint32_t>(at));
  }
  return ends->size() == kFrames ? bytes : std::vector<uint8_t>{};
}

// The outputs of every frame, as the host reads them.
std::vector<std::vector<uint8_t>> ReadAll(GFile* g, uint32_t limit) {
  std::vector<std::vector<uint8_t>> out;
  for (uint32_t n = 0; n < limit && !g->inputEnded; ++n) {
    if (GFileGet(g, 0, 0, 0, 100, 1.0f, 0) != 1) break;
    out.emplace_back(g->outputBuffer, g->outputBuffer + size_t{g->outputPitch} * g->outputHeight);
  }
  return out;
}

bool WarnedAbout(const std::string& name) {
  for (const Report& r : Reports())
    if (r.kind == 4 && r.text.find(name) != std::string::npos) return true;
  return false;
}

enum class Damage { kCut, kZeroed };

struct Case {
  const char* what;
  const char* extension;
  std::vector<uint8_t> (*make)(std::vector<uint32_t>* ends);
  bool list;     // read through a list file naming the movie, then a whole one
  bool refused;  // a file cut short is refused at its open (Kavrin checks its length)
};

const Case kCases[] = {
    {"Vexa", ".vxa", VexaMovie, false, false},
    {"Kavrin", ".kvn", KavrinMovie, false, true},
    {"raw frames", ".frm", RawMovie, false, false},
    {"Flic", ".flc", FlicMovie, false, false},
    {"list of Vexa movies", ".vxa", VexaMovie, true, false},
};

TEST(GFileBroken, EachMovieKindEndsAtItsLastWholeFrameWithAWarning) {
  vexatest::TempDir dir;
  for (const Case& c : kCases) {
    std::vector<uint32_t> ends;
    const std::vector<uint8_t> whole = c.make(&ends);
    ASSERT_FALSE(whole.empty()) << c.what;
    const std::string wholeName = dir.File(std::string("whole") + c.extension);
    ASSERT_TRUE(vexatest::WriteFileBytes(wholeName, whole.data(), whole.size()));
    GFile* g = Open(wholeName);
    ASSERT_NE(g, nullptr) << c.what;
    const auto reference = ReadAll(g, kFrames + 5);
    GFileClose(g);
    ASSERT_EQ(reference.size(), kFrames) << c.what;

    // Cut inside the last frame, in the middle and inside frame 3; the Vexa
    // movie also zero-filled to its length from the end of frames 11, 6 and 1.
    const size_t size = whole.size();
    for (Damage d : {Damage::kCut, Damage::kZeroed}) {
      if (d == Damage::kZeroed && c.make != VexaMovie) continue;
      const std::vector<size_t> places =
          d == Damage::kZeroed
              ? std::vector<size_t>{ends[10], ends[5], ends[0]}
              : std::vector<size_t>{(ends.empty() ? size : size_t{ends.back()}) - 3, size / 2,
                                    ends.empty() ? size / 4 : size_t{ends[2]} - 8};
      for (const size_t at : places) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(at));
        if (d == Damage::kZeroed) bytes.resize(size, 0);
        const std::string what = std::string(c.what) +
                                 (d == Damage::kCut ? " cut at " : " zeroed from ") +
                                 std::to_string(at);
        const std::string name = dir.File(std::string("broken") + c.extension);
        ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
        std::string openName = name;
        if (c.list) {
          openName = dir.File("movies.lst");
          const std::string text = name + "\n" + wholeName + "\n";
          ASSERT_TRUE(vexatest::WriteFileBytes(openName, text.data(), text.size()));
        }
        ClearReports();
        g = Open(openName);
        if (c.refused) {
          EXPECT_EQ(g, nullptr) << what;
          GFileClose(g);
          continue;
        }
        ASSERT_NE(g, nullptr) << what;
        const auto got = ReadAll(g, 3 * kFrames);
        ASSERT_LT(got.size(), kFrames) << what;
        if (!ends.empty()) {
          size_t wholeFrames = 0;
          while (wholeFrames < ends.size() && ends[wholeFrames] <= at) ++wholeFrames;
          EXPECT_EQ(got.size(), wholeFrames) << what;
        }
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], reference[i]) << what << " " << i;
        // The end: input ended, no frame, and nothing more counts as read.
        EXPECT_EQ(g->inputEnded, 1u) << what;
        EXPECT_EQ(g->framesRead, got.size()) << what;
        EXPECT_TRUE(WarnedAbout(name)) << what;
        EXPECT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 0) << what;
        EXPECT_EQ(g->framesRead, got.size()) << what;
        GFileClose(g);
      }
    }
  }
}

// At half the input rate each output frame fetches two input frames: a break
// after the first of them still gives that frame, then the input ends; at
// twice the rate the last whole frame comes twice, then the end.
TEST(GFileBroken, AnOutputRateStepsUpToTheBreak) {
  vexatest::TempDir dir;
  const std::string name = dir.File("cut.frm");
  const std::vector<uint8_t> raw = RawFile(12, 4, 2, 4000);  // 25 frames a second
  const size_t frameBytes = 4 + 8, start = 20 + 4 + 768;
  // Frames 1-4 whole, frame 5 cut.
  ASSERT_TRUE(vexatest::WriteFileBytes(name, raw.data(), start + 4 * frameBytes + 5));
  struct Case {
    uint32_t rateN, rateD;
    std::vector<uint8_t> levels;  // the first pixel of each output frame
  } cases[] = {{25, 2, {0, 32, 48}}, {50, 1, {0, 0, 16, 16, 32, 32, 48, 48}}};
  for (const Case& c : cases) {
    ClearReports();
    const std::string what = std::to_string(c.rateN) + "/" + std::to_string(c.rateD);
    GFile* g = GFileOpen(name.c_str(), 1, 0, 0, static_cast<int32_t>(c.rateN),
                         static_cast<int32_t>(c.rateD), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2,
                         nullptr, nullptr, Record);
    ASSERT_NE(g, nullptr) << what;
    std::vector<uint8_t> levels;
    while (levels.size() < 20 && GFileGet(g, 0, 0, 0, 100, 1.0f, 0) == 1)
      levels.push_back(g->outputBuffer[0]);
    EXPECT_EQ(levels, c.levels) << what;
    EXPECT_EQ(g->inputEnded, 1u) << what;
    EXPECT_EQ(g->framesRead, 4u) << what;
    EXPECT_TRUE(WarnedAbout(name)) << what;
    GFileClose(g);
  }
}

}  // namespace
