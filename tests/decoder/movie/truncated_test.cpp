// Movies cut short: every frame that lies wholly inside the bytes read is
// delivered and decoded, whichever way the movie reads its file; the movie
// stops at the first frame that reaches past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "caller_input.h"
#include "container_builder.h"
#include "decoder/movie/movie.h"
#include "decoder/movie/step.h"
#include "platform/file.h"
#include "temp_dir.h"

namespace {

using vexatest::ContainerBuilder;

// 120 frames of varied sizes, some larger than a ring slot: about 4 MB, so a
// ring of 384 KB is refilled many times before the end.
ContainerBuilder CutMovie() {
  ContainerBuilder b;
  std::mt19937 rng(29);
  for (uint32_t i = 0; i < 120; ++i) {
    const uint32_t size = (i % 7 == 3) ? 150000 + rng() % 100000 : 4 + rng() % 30000;
    b.AddFrame(size, i % 10 == 0, 29);
  }
  return b;
}

// A constructor of the caller's that hands the open to the library's own: the
// movie then knows no length of its file.
const char* g_wrappedName = nullptr;
int WrappingInputOpen(VexaFileInput* in, const void*, uint32_t flags) {
  return VexaFileInputOpen(in, g_wrappedName, flags);
}

enum class Source { kName, kHandle, kCallerBytes, kCallerWrapped };

struct Path {
  const char* what;
  Source source;
  uint32_t flags;
  uint32_t readBuffer;  // 0: the movie's own choice
};

const Path kPaths[] = {
    {"preloaded", Source::kName, kVexaOpenPreload, 0},
    {"ring and read thread", Source::kName, 0, 300000},
    {"ring without a read thread", Source::kName, kVexaOpenNoReadThread, 300000},
    {"ring without the first fill", Source::kName, kVexaOpenNoInitialFill, 300000},
    {"the movie's own ring", Source::kName, 0, 0},
    {"by handle, ring", Source::kHandle, 0, 300000},
    {"by handle, preloaded", Source::kHandle, kVexaOpenPreload, 0},
    {"caller's input", Source::kCallerBytes, 0, 0},
    {"caller's input, preloaded", Source::kCallerBytes, kVexaOpenPreload, 0},
    {"caller's constructor over a file, ring", Source::kCallerWrapped, 0, 300000},
    {"caller's constructor over a file, preloaded", Source::kCallerWrapped, kVexaOpenPreload, 0},
};

// Opens the cut movie (bytes, written as name) the way the path says; a
// handle it opens is returned in *handle, to close after the movie.
VexaMovie* OpenThrough(const Path& p, const std::string& name, const std::vector<uint8_t>& bytes,
                       CallerInput* caller, plat::File** handle) {
  uint32_t flags = p.flags;
  if (p.readBuffer) {
    VexaSetNextReadBuffer(p.readBuffer);
    flags |= kVexaOpenOneShotBuffer;
  }
  switch (p.source) {
    case Source::kName:
      return VexaMovieOpen(name.c_str(), flags);
    case Source::kHandle:
      *handle = plat::FileOpen(name.c_str(), plat::kFileRead, plat::FileShare::kRead,
                               plat::FileMode::kOpenExisting);
      if (!*handle) return nullptr;
      return VexaMovieOpen(reinterpret_cast<const void*>(plat::FileNative(*handle)),
                           flags | kVexaOpenHandle);
    case Source::kCallerBytes:
      caller->bytes = &bytes;
      g_callerInput = caller;
      VexaSetNextFileInput(CallerInputOpen);
      return VexaMovieOpen("not a file name", flags | kVexaOpenOneShotInput);
    case Source::kCallerWrapped:
      g_wrappedName = name.c_str();
      VexaSetNextFileInput(WrappingInputOpen);
      return VexaMovieOpen("not a file name", flags | kVexaOpenOneShotInput);
  }
  return nullptr;
}

// Plays the movie once through as a player does (decode, step on) and
// returns the frames decoded; each must be the frame written, in order. The
// decodes read ahead as they go (the planes are noise; no picture is checked).
uint32_t FramesShown(VexaMovie* m, const ContainerBuilder& b, const std::string& what) {
  uint32_t shown = 0;
  for (uint32_t n = 1; n <= m->frameCount; ++n) {
    if (VexaMovieDecodeFrame(m) == 0) {
      ++shown;
      EXPECT_EQ(m->currentFrame, static_cast<int32_t>(shown)) << what;
      const auto& want = b.frames[static_cast<size_t>(m->currentFrame) - 1].bytes;
      EXPECT_EQ(std::vector<uint8_t>(m->frameData, m->frameData + m->currentFrameSize), want)
          << what << " frame " << m->currentFrame;
    }
    VexaMovieNextFrame(m);
  }
  VexaPlaybackSummary summary{};
  VexaMovieSummary(m, &summary);
  EXPECT_EQ(summary.words[9], shown) << what;
  return shown;
}

// The end of each frame in the built file.
std::vector<uint32_t> FrameEnds(const ContainerBuilder& b) {
  std::vector<uint32_t> ends;
  uint32_t at = b.IndexOffset() + 4 * (static_cast<uint32_t>(b.frames.size()) + 1);
  for (const auto& f : b.frames) ends.push_back(at += static_cast<uint32_t>(f.bytes.size()));
  return ends;
}

// The movie cut at each cut, opened through every path: cut inside frame 1
// it fails to open and says so; otherwise it shows the frames wholly in the
// file and stops.
void ShowEveryCut(const ContainerBuilder& b, const std::vector<uint32_t>& cuts) {
  const std::vector<uint8_t> whole = b.Build();
  const std::vector<uint32_t> ends = FrameEnds(b);
  vexatest::TempDir dir;
  const std::string name = dir.File("cut.vxa");
  for (uint32_t cut : cuts) {
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    uint32_t inFile = 0;
    while (inFile < ends.size() && ends[inFile] <= cut) ++inFile;
    for (const Path& p : kPaths) {
      const std::string what = std::string(p.what) + ", cut at " + std::to_string(cut);
      CallerInput caller{};
      plat::File* handle = nullptr;
      VexaMovie* m = OpenThrough(p, name, bytes, &caller, &handle);
      if (inFile == 0) {
        EXPECT_EQ(m, nullptr) << what;
        EXPECT_STREQ(VexaGetErrorText(), "The file ends inside its first frame.") << what;
      } else if (m == nullptr) {
        ADD_FAILURE() << what << ": " << VexaGetErrorText();
      } else {
        EXPECT_EQ(FramesShown(m, b, what), inFile) << what;
        EXPECT_EQ(m->stopFlag, 1u) << what;
      }
      VexaMovieClose(m);
      if (handle) plat::FileClose(handle);
      g_callerInput = nullptr;
    }
  }
}

TEST(MovieTruncated, EveryFrameWhollyInTheFileIsShown) {
  const ContainerBuilder b = CutMovie();
  const std::vector<uint32_t> ends = FrameEnds(b);
  const uint32_t size = static_cast<uint32_t>(b.Build().size());
  ShowEveryCut(b, {size - 1, size / 2, ends[60], ends[88] - 5000, ends[118] + 1});
}

// Ten small frames, then frames larger than all the bytes of an early cut:
// cut before the file holds its largest frame, the movie opens and shows the
// frames wholly in the file, whichever way it reads them; cut inside frame 1
// it says so.
TEST(MovieTruncated, CutBeforeTheLargestFrameShowsItsWholeFrames) {
  ContainerBuilder b;
  for (uint32_t i = 0; i < 40; ++i) b.AddFrame(i < 10 ? 2000 : 60000, i % 8 == 0, 31);
  const std::vector<uint32_t> ends = FrameEnds(b);
  // Inside frame 1; after frames 1, 5 and 10; inside frame 11 (the file then
  // holds less than one large frame); after frame 13.
  ShowEveryCut(b, {ends[0] - 100, ends[0], ends[4], ends[9], ends[9] + 30000, ends[12]});
}

// A download in progress: the file has its whole length, with zeros from the
// end of a frame on. Each zero frame's size words cannot be: the movie shows
// the frames before it and stops there, on every path; with frame 1 zeros
// the open fails and says so.
TEST(MovieTruncated, ZeroFilledFramesStopTheMovieBeforeThem) {
  const ContainerBuilder b = CutMovie();
  const std::vector<uint8_t> whole = b.Build();
  const std::vector<uint32_t> ends = FrameEnds(b);
  vexatest::TempDir dir;
  const std::string name = dir.File("arriving.vxa");
  for (uint32_t frames : {0u, 1u, 60u, 119u}) {
    std::vector<uint8_t> bytes = whole;
    std::fill(bytes.begin() + (frames ? ends[frames - 1] : ends[0] - b.frames[0].bytes.size()),
              bytes.end(), 0);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    for (const Path& p : kPaths) {
      const std::string what = std::string(p.what) + ", " + std::to_string(frames) + " arrived";
      CallerInput caller{};
      plat::File* handle = nullptr;
      VexaMovie* m = OpenThrough(p, name, bytes, &caller, &handle);
      if (frames == 0) {
        EXPECT_EQ(m, nullptr) << what;
        EXPECT_STREQ(VexaGetErrorText(), "The file's first frame is damaged.") << what;
      } else if (m == nullptr) {
        ADD_FAILURE() << what << ": " << VexaGetErrorText();
      } else {
        EXPECT_EQ(FramesShown(m, b, what), frames) << what;
        EXPECT_EQ(m->stopFlag, 1u) << what;
        EXPECT_EQ(m->damagedFrame, frames + 1) << what;
      }
      VexaMovieClose(m);
      if (handle) plat::FileClose(handle);
      g_callerInput = nullptr;
    }
  }
}

// A movie still being written: at the open its file holds more than its
// largest frame but less than frame 1's offset plus that frame. Completed
// before its frames are read, every frame plays, whichever way it reads.
TEST(MovieTruncated, AFileThatGrewAfterTheOpenPlaysToItsEnd) {
  ContainerBuilder b;
  for (uint32_t i = 0; i < 400; ++i)
    b.AddFrame(i == 300 ? 50000 : 600 + i % 13 * 4, i % 50 == 0, 5);
  const std::vector<uint8_t> whole = b.Build();
  const uint32_t first = FrameEnds(b)[0] - static_cast<uint32_t>(b.frames[0].bytes.size());
  vexatest::TempDir dir;
  const std::string name = dir.File("growing.vxa");
  const Path paths[] = {
      {"preloaded", Source::kName, kVexaOpenPreload, 0},
      {"ring and read thread", Source::kName, 0, 300000},
      {"ring without a read thread", Source::kName, kVexaOpenNoReadThread, 300000},
      {"ring without the first fill", Source::kName, kVexaOpenNoInitialFill, 300000},
      {"the movie's own ring", Source::kName, 0, 0},
  };
  for (const Path& p : paths) {
    // The writer keeps its file open, shared for reading, as a download does.
    plat::File* writer = plat::FileOpen(name.c_str(), plat::kFileRead | plat::kFileWrite,
                                        plat::FileShare::kReadWrite, plat::FileMode::kCreateAlways);
    ASSERT_NE(writer, nullptr);
    // More than the largest frame, less than frame 1's offset plus it: a
    // frame buffer sized by the file would not hold frame 301.
    const uint32_t early = 50000 + 8;
    ASSERT_LT(early - first + 1024, 50000u);
    uint32_t written = 0;
    ASSERT_TRUE(plat::FileWrite(writer, whole.data(), early, &written));
    CallerInput caller{};
    plat::File* handle = nullptr;
    VexaMovie* m = OpenThrough(p, name, whole, &caller, &handle);
    EXPECT_NE(m, nullptr) << p.what << ": " << VexaGetErrorText();
    ASSERT_TRUE(plat::FileWrite(writer, whole.data() + early,
                                static_cast<uint32_t>(whole.size() - early), &written));
    plat::FileClose(writer);
    if (!m) continue;
    EXPECT_EQ(FramesShown(m, b, p.what), 400u) << p.what;
    EXPECT_EQ(m->stopFlag, 0u) << p.what;
    VexaMovieClose(m);
  }
}

}  // namespace
