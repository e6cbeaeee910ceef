#include "decoder/movie/movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "caller_input.h"
#include "container_builder.h"
#include "decoder/container/service_threads.h"
#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/step.h"
#include "plane_assembler.h"
#include "temp_dir.h"

namespace {

using vexatest::ContainerBuilder;

// A movie of varied frame sizes, some larger than a ring slot.
ContainerBuilder VariedMovie(uint32_t frames = 150, uint32_t seed = 1) {
  ContainerBuilder b;
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t size = (i % 7 == 3) ? 150000 + rng() % 100000 : 4 + rng() % 30000;
    b.AddFrame(size, i % 10 == 0, seed);
  }
  return b;
}

std::vector<uint8_t> FrameBytes(const VexaMovie* m) {
  return std::vector<uint8_t>(m->frameData, m->frameData + m->currentFrameSize);
}

void ExpectFrames(VexaMovie* m, const ContainerBuilder& b, const char* what) {
  ASSERT_NE(m, nullptr) << what << ": " << VexaGetErrorText();
  ASSERT_EQ(m->frameCount, b.frames.size());
  EXPECT_EQ(m->currentFrame, 1) << what;
  EXPECT_EQ(FrameBytes(m), b.frames[0].bytes) << what;
  // Forward through every frame, then jumps back and ahead.
  for (uint32_t n = 1; n <= m->frameCount; ++n) {
    ASSERT_TRUE(VexaMovieReadFrame(m, n)) << what << " frame " << n;
    ASSERT_EQ(FrameBytes(m), b.frames[n - 1].bytes) << what << " frame " << n;
  }
  for (uint32_t n : {1u, 5u, 6u, 30u, 2u, 40u, 0u}) {
    if (n > m->frameCount) continue;
    ASSERT_TRUE(VexaMovieReadFrame(m, n)) << what << " frame " << n;
    ASSERT_EQ(FrameBytes(m), b.frames[n ? n - 1 : 0].bytes) << what << " frame " << n;
  }
  EXPECT_EQ(m->stopFlag, 0u);
}

TEST(MovieOpen, SameFramesByNameByHandleAndFromMemory) {
  const ContainerBuilder b = VariedMovie();
  const std::vector<uint8_t> file = b.Build();
  vexatest::TempDir dir;
  const std::string name = dir.File("movie.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, file.data(), file.size()));

  VexaMovie* m = VexaMovieOpen(name.c_str(), 0);
  ExpectFrames(m, b, "by name");
  EXPECT_EQ(m->memoryData, nullptr);
  EXPECT_NE(m->fileInput.readAheadJob.mutex, nullptr);
  VexaMovieClose(m);

  // Inside a larger file: offset 0 is the handle's position.
  std::vector<uint8_t> outer(777 + file.size() + 555, 0xDD);
  std::memset(outer.data(), 0xEE, 777);
  std::memcpy(outer.data() + 777, file.data(), file.size());
  const std::string outerName = dir.File("outer.bin");
  ASSERT_TRUE(vexatest::WriteFileBytes(outerName, outer.data(), outer.size()));
  plat::File* f = plat::FileOpen(outerName.c_str(), plat::kFileRead, plat::FileShare::kRead,
                                 plat::FileMode::kOpenExisting);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(plat::FileSeek(f, 777));
  m = VexaMovieOpen(reinterpret_cast<const void*>(plat::FileNative(f)), kVexaOpenHandle);
  ExpectFrames(m, b, "by handle");
  VexaMovieClose(m);
  // The handle stays open after the close.
  uint8_t first[4];
  uint32_t got = 0;
  ASSERT_TRUE(plat::FileSeek(f, 777));
  EXPECT_TRUE(plat::FileRead(f, first, 4, &got));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::memcmp(first, "VXAi", 4), 0);
  plat::FileClose(f);

  m = VexaMovieOpenImage(file.data(), file.size(), 0);
  ExpectFrames(m, b, "from memory");
  EXPECT_EQ(m->frameIndex, reinterpret_cast<const uint32_t*>(file.data() + b.IndexOffset()));
  EXPECT_EQ(m->fileInput.readAheadJob.mutex, nullptr);
  // A movie in memory has an input that reads nothing: a read-ahead step is harmless.
  EXPECT_EQ(m->fileInput.ops.BackgroundRead(&m->fileInput), 0u);
  VexaMovieClose(m);
  m = VexaMovieOpen(file.data(), kVexaOpenMemory);
  ExpectFrames(m, b, "exported memory open");
  VexaMovieClose(m);
  // An image that is not word-aligned has its tables copied out.
  std::vector<uint8_t> shifted(file.size() + 1);
  std::memcpy(shifted.data() + 1, file.data(), file.size());
  m = VexaMovieOpenImage(shifted.data() + 1, file.size(), 0);
  ExpectFrames(m, b, "unaligned image");
  VexaMovieClose(m);
  // Without threaded reading: the caller's thread reads.
  m = VexaMovieOpen(name.c_str(), kVexaOpenNoReadThread | kVexaOpenNoInitialFill);
  ExpectFrames(m, b, "no read thread");
  EXPECT_EQ(m->fileInput.readAheadJob.mutex, nullptr);
  VexaMovieClose(m);
}

// Opens bytes through a file and as an image; both give the same result.
struct OpenResult {
  bool opened;
  std::string text;
};
OpenResult OpenBoth(const std::vector<uint8_t>& bytes, OpenResult* memory) {
  vexatest::TempDir dir;
  const std::string name = dir.File("m.vxa");
  EXPECT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  VexaMovie* m = VexaMovieOpen(name.c_str(), 0);
  OpenResult file{m != nullptr, VexaGetErrorText()};
  VexaMovieClose(m);
  m = VexaMovieOpenImage(bytes.data(), bytes.size(), 0);
  *memory = OpenResult{m != nullptr, VexaGetErrorText()};
  VexaMovieClose(m);
  return file;
}

TEST(MovieOpen, FailuresGiveTheirTexts) {
  ContainerBuilder b = VariedMovie(12, 4);
  b.tracks = {{1000, 0x80000000 | 22050, 7}};
  const std::vector<uint8_t> good = b.Build();
  const uint32_t index = b.IndexOffset();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* text;  // null: opens
  };
  std::vector<Case> cases;
  cases.push_back({"good", good, nullptr});
  cases.push_back(
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 40), "Not a Vexa file."});
  auto bad = good;
  bad[3] = 'z';
  cases.push_back({"magic", bad, "Not a Vexa file."});
  bad = good;
  vexatest::PutWord(bad, 8, 0);
  vexatest::PutWord(bad, 20, 40000);
  cases.push_back({"no frames", bad, "The file doesn't contain any compressed frames yet."});
  bad = good;
  vexatest::PutWord(bad, 24, 32768);
  cases.push_back({"height", bad, "The file has a corrupt header."});
  cases.push_back({"cut in the index",
                   std::vector<uint8_t>(good.begin(), good.begin() + index + 20),
                   "Error reading Vexa header."});
  bad = good;
  vexatest::PutWord(bad, index + 4 * 5, vexatest::GetWord(bad, index + 4 * 4));
  cases.push_back({"equal index words", bad, "This file has bad frame size data."});
  // A largest frame above all the bytes there are.
  bad = good;
  vexatest::PutWord(bad, 4, 0xFFFFFF00);
  vexatest::PutWord(bad, 12, 0xFFFFFF00);
  cases.push_back({"largest frame beyond the file", bad, "The file has a corrupt header."});
  // A track's largest decoded packet that no packet inside the largest frame
  // can decode to (each coded sound frame takes two words at least).
  for (uint32_t word : {0xFFFFFFF8u, 0xFFFFFFFCu, 0x7FFFFFF0u}) {
    bad = good;
    vexatest::PutWord(bad, 44, word);
    cases.push_back({"largest decoded", bad, "The file has a corrupt header."});
  }
  bad = good;
  const uint64_t reachable = (vexatest::GetWord(good, 12) - 8ull) / 8 * (2048 - 128);
  vexatest::PutWord(bad, 44, static_cast<uint32_t>(reachable));
  cases.push_back({"largest decoded within reach", bad, nullptr});
  // Small frames: a cut inside frame 1 leaves the largest frame within the
  // file, so the header checks pass and the first frame is not whole.
  ContainerBuilder small;
  for (uint32_t i = 0; i < 6; ++i) small.AddFrame(200, i == 0, 5);
  const std::vector<uint8_t> smallBytes = small.Build();
  const uint32_t first = vexatest::GetWord(smallBytes, small.IndexOffset()) & ~1u;
  cases.push_back({"cut inside frame 1",
                   std::vector<uint8_t>(smallBytes.begin(), smallBytes.begin() + first + 150),
                   "The file ends inside its first frame."});
  cases.push_back({"cut after frame 1",
                   std::vector<uint8_t>(smallBytes.begin(), smallBytes.begin() + first + 250),
                   nullptr});
  for (const Case& c : cases) {
    OpenResult memory;
    const OpenResult file = OpenBoth(c.bytes, &memory);
    // From memory the largest frame sizes no buffer: that movie opens.
    const bool memoryOpens =
        c.text == nullptr || std::string(c.what) == "largest frame beyond the file";
    EXPECT_EQ(file.opened, c.text == nullptr) << c.what;
    EXPECT_EQ(memory.opened, memoryOpens) << c.what;
    if (c.text) {
      EXPECT_EQ(file.text, c.text) << c.what;
    }
    if (!memoryOpens) {
      EXPECT_EQ(memory.text, c.text) << c.what;
    }
  }
  // Through the read-ahead ring (not preloaded) the cut frame 1 fails alike.
  {
    vexatest::TempDir dir;
    const std::string name = dir.File("cut.vxa");
    ASSERT_TRUE(vexatest::WriteFileBytes(name, smallBytes.data(), first + 150));
    VexaSetNextReadBuffer(64);
    EXPECT_EQ(VexaMovieOpen(name.c_str(), kVexaOpenOneShotBuffer | kVexaOpenNoReadThread), nullptr);
    EXPECT_STREQ(VexaGetErrorText(), "The file ends inside its first frame.");
  }
  EXPECT_EQ(VexaMovieOpen("/no/such/movie.vxa", 0), nullptr);
  EXPECT_STREQ(VexaGetErrorText(), "Error opening file.");
  // The error text keeps at most 254 characters.
  const std::string longText(400, 'x');
  VexaSetErrorText(longText.c_str());
  EXPECT_EQ(std::strlen(VexaGetErrorText()), 254u);
}

TEST(MovieOpen, GrowingAndEarlyClosedFilesOpen) {
  // A file still being written: room for 100 frames, 10 present, words 0.
  ContainerBuilder growing = VariedMovie(10, 2);
  growing.indexLength = 100;
  const auto bytes = growing.Build();
  VexaMovie* m = VexaMovieOpenImage(bytes.data(), bytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  EXPECT_EQ(m->frameCount, 10u);
  EXPECT_EQ(m->indexLength, 100u);
  ASSERT_TRUE(VexaMovieReadFrame(m, 10));
  EXPECT_EQ(FrameBytes(m), growing.frames[9].bytes);
  VexaMovieClose(m);
  // A file closed early with the index length brought down to the frames
  // written: its index ends before the room left for the planned frames.
  ContainerBuilder early = VariedMovie(5, 3);
  early.tracks = {{0, 0x80000000 | 22050, 1}, {0, 0x10000000 | 11025, 2}};
  for (auto& f : early.frames) {
    f.bytes.insert(f.bytes.begin(), 8, 0);  // two empty packets
  }
  early.gapAfterIndex = 4 * 995;
  const auto earlyBytes = early.Build();
  m = VexaMovieOpenImage(earlyBytes.data(), earlyBytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  EXPECT_EQ(m->frameCount, 5u);
  EXPECT_EQ(FrameBytes(m), early.frames[0].bytes);
  VexaMovieClose(m);
}

TEST(MovieOpen, HeaderFieldsScaleModeAndBuffers) {
  ContainerBuilder b;
  b.width = 100;
  b.height = 50;
  b.headerFlags = 0x40000000 | kVexaHeaderAlpha;  // default scale mode 4
  b.AddFrame(64, true);
  const auto bytes = b.Build();
  struct Case {
    uint32_t flags, width, height, mode;
  } cases[] = {{0, 200, 100, 4},
               {0x70000000, 100, 50, 0},
               {0x30000000, 200, 50, 3},
               {0x10000000, 100, 100, 1},
               {0x60000000, 100, 50, 6}};
  for (const Case& c : cases) {
    VexaMovie* m = VexaMovieOpenImage(bytes.data(), bytes.size(), c.flags | kVexaOpenAlpha);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width, c.width) << c.flags;
    EXPECT_EQ(m->height, c.height) << c.flags;
    EXPECT_EQ((m->flags >> 28) & 7, c.mode) << c.flags;
    EXPECT_EQ(m->decodedWidth, 100u);
    EXPECT_EQ(m->mapPitch, 7u);
    EXPECT_EQ(m->blockCount, 7u * ((c.height + 15) / 16));
    EXPECT_NE(m->flags & kVexaOpenAlpha, 0u);
    // One frame at 30 fps: peak = (word 1 - word 0) x 30 / 1.
    EXPECT_EQ(m->peakBytes, (64u - 1) * 30);  // raw words: frame 1 carries the key mark
    VexaMovieClose(m);
  }
  VexaMovie* m = VexaMovieOpenImage(bytes.data(), bytes.size(), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->flags & kVexaOpenAlpha, 0u);  // not asked for
  const VexaFramePlanes* fp = m->framePlanes;
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(fp->bufferCount, 1u);  // every frame is a key frame
  EXPECT_EQ(fp->yWidth, 104u);
  EXPECT_EQ(fp->yHeight, 56u);
  EXPECT_EQ(fp->chromaWidth, 56u);
  EXPECT_EQ(fp->chromaHeight, 32u);
  const VexaPlane* p = fp->buffers[0].planes;
  EXPECT_EQ(p[kVexaPlaneChroma1].pitch, 64u);
  EXPECT_EQ(p[kVexaPlaneAlpha].present, 0u);
  EXPECT_EQ(fp->buffers[1].planes[kVexaPlaneY].samples, nullptr);
  // The pictures start black, the map clear.
  for (uint32_t i = 0; i < 104u * 56; ++i) ASSERT_EQ(p[kVexaPlaneY].samples[i], 0);
  for (uint32_t i = 0; i < 64u * 32; ++i) ASSERT_EQ(p[kVexaPlaneChroma2].samples[i], 128);
  for (uint32_t i = 0; i < m->blockCount + 16; ++i) ASSERT_EQ(m->changedBlockMap[i], 0);
  uint32_t sizes[kVexaBundleCount];
  VexaBundleBufferSizes(208, sizes);  // the displayed width (doubled by mode 4) rounded to 16
  for (int k = 0; k < kVexaBundleCount; ++k) {
    EXPECT_EQ(m->bundleSizes[k], sizes[k]);
    ASSERT_NE(m->bundleBuffers[k], nullptr);
    std::memset(m->bundleBuffers[k], 0x5A, sizes[k]);  // the whole size is usable
  }
  EXPECT_EQ(m->twoFrameTimes, 2000u / 30);
  VexaMovieClose(m);
  // No video: no planes.
  m = VexaMovieOpenImage(bytes.data(), bytes.size(), kVexaOpenNoVideo);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->framePlanes, nullptr);
  VexaMovieClose(m);
}

int g_constructorCalls = 0;
int CountingConstructor(VexaFileInput* in, const void* source, uint32_t flags) {
  ++g_constructorCalls;
  return VexaFileInputOpen(in, source, flags);
}

TEST(MovieOpen, OneShotSettings) {
  const ContainerBuilder b = VariedMovie(20, 5);
  const auto bytes = b.Build();
  vexatest::TempDir dir;
  const std::string name = dir.File("m.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));

  // The rate is taken only with its flag, and then once.
  VexaSetNextFrameRate(15, 2);
  VexaMovie* m = VexaMovieOpenImage(bytes.data(), bytes.size(), 0);
  EXPECT_EQ(m->rateNumerator, 30u);
  VexaMovieClose(m);
  m = VexaMovieOpenImage(bytes.data(), bytes.size(), kVexaOpenOneShotRate);
  EXPECT_EQ(m->rateNumerator, 15u);
  EXPECT_EQ(m->rateDenominator, 2u);
  EXPECT_EQ(m->fileRateNumerator, 30u);
  EXPECT_EQ(m->twoFrameTimes, 2000u * 2 / 15);
  VexaMovieClose(m);
  m = VexaMovieOpenImage(bytes.data(), bytes.size(), kVexaOpenOneShotRate);
  EXPECT_EQ(m->rateNumerator, 30u);
  VexaMovieClose(m);

  // Read buffer and speed.
  VexaSetNextReadBuffer(300000);
  VexaSetNextReadSpeed(50000000);
  m = VexaMovieOpen(name.c_str(), kVexaOpenOneShotBuffer | kVexaOpenOneShotSpeed);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->readBufferSize, 300000u);
  EXPECT_EQ(m->fileInput.ringSize, 3 * kVexaSlotBytes);
  EXPECT_EQ(m->fileInput.simulatedSpeed, 50000000u);
  VexaMovieClose(m);
  m = VexaMovieOpen(name.c_str(), kVexaOpenOneShotBuffer | kVexaOpenOneShotSpeed);
  EXPECT_EQ(m->readBufferSize, m->peakBytes);
  EXPECT_EQ(m->fileInput.simulatedSpeed, 0u);
  VexaMovieClose(m);

  // The constructor: used with its flag, forgotten after any open not from memory.
  g_constructorCalls = 0;
  VexaSetNextFileInput(CountingConstructor);
  m = VexaMovieOpen(name.c_str(), kVexaOpenOneShotInput);
  EXPECT_EQ(g_constructorCalls, 1);
  ExpectFrames(m, b, "caller's constructor");
  VexaMovieClose(m);
  m = VexaMovieOpen(name.c_str(), kVexaOpenOneShotInput);
  EXPECT_EQ(g_constructorCalls, 1);
  VexaMovieClose(m);
  VexaSetNextFileInput(CountingConstructor);
  m = VexaMovieOpen(name.c_str(), 0);
  VexaMovieClose(m);
  m = VexaMovieOpen(name.c_str(), kVexaOpenOneShotInput);
  EXPECT_EQ(g_constructorCalls, 1);
  VexaMovieClose(m);
}

// The length of a caller's input is unknown: it opens, reads and preloads
// every frame whether it reads memory or a file, with or without a read
// thread.
// A header and tables alone, declaring the largest picture, make no planes:
// the open fails at frame 1 before it asks for them, whether the file's
// length is known or not (under the tests' allocation limit). A frame rate
// beyond any display keeps timing rings of 10000 places; the movie plays.
TEST(MovieOpen, HeaderAloneMakesNoPlanesAndFastRatesKeepShortRings) {
  ContainerBuilder b = VariedMovie(12, 3);
  b.width = b.height = 32767;
  b.headerFlags = kVexaHeaderAlpha;
  std::vector<uint8_t> bytes = b.Build();
  bytes.resize(vexatest::GetWord(bytes, b.IndexOffset()) & ~1u);
  vexatest::TempDir dir;
  const std::string name = dir.File("header.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  EXPECT_EQ(VexaMovieOpen(name.c_str(), kVexaOpenAlpha), nullptr);
  EXPECT_STREQ(VexaGetErrorText(), "The file ends inside its first frame.");
  EXPECT_EQ(VexaMovieOpenImage(bytes.data(), bytes.size(), kVexaOpenAlpha), nullptr);
  EXPECT_STREQ(VexaGetErrorText(), "The file ends inside its first frame.");
  CallerInput state{};
  state.bytes = &bytes;
  g_callerInput = &state;
  VexaSetNextFileInput(CallerInputOpen);
  EXPECT_EQ(VexaMovieOpen("x", kVexaOpenOneShotInput | kVexaOpenAlpha), nullptr);
  EXPECT_STREQ(VexaGetErrorText(), "The file ends inside its first frame.");
  g_callerInput = nullptr;

  for (uint32_t numerator : {9999u, 10000u, 50000000u, 0xFFFFFFFFu}) {
    ContainerBuilder fast = VariedMovie(20, 5);
    fast.rateNumerator = numerator;
    const std::vector<uint8_t> movie = fast.Build();
    VexaMovie* m = VexaMovieOpenImage(movie.data(), movie.size(), 0);
    ExpectFrames(m, fast, "fast");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->framesPerSecond, numerator < 10000 ? numerator : 10000u);
    for (uint32_t n = 1; n <= m->frameCount; ++n) {
      ASSERT_TRUE(VexaMovieReadFrame(m, n));
      VexaMovieDecodeFrame(m);
    }
    VexaLiveStats stats;
    VexaMovieLiveStats(m, &stats);
    EXPECT_EQ(stats.words[3], 19u);  // the window: the frames decoded but one
    VexaMovieClose(m);
  }
}

// Past the plane memory any movie may ask, a first frame whose bytes could
// not code its picture fails the open before the planes are made (natively
// ASan refuses an allocation past 256 MiB); one coded at the plane coding's
// best ratio (every block Skip, fill chunks as long as a chunk holds) still
// opens and decodes, and a small movie opens whatever its first frame holds.
TEST(MovieOpen, PlanesAreMadeOnlyForAFirstFrameThatCouldCodeThePicture) {
  struct Case {
    const char* name;
    uint32_t width, height;
    uint32_t chunkRows;  // 0: the frame holds the Y plane's size word alone
    bool opens;
  };
  const Case cases[] = {
      {"32767 x 32767, size word alone", 32767, 32767, 0, false},
      {"4096 x 3072, size word alone", 4096, 3072, 0, false},
      {"32 x 32, size word alone", 32, 32, 0, true},
      {"4096 x 3072, every block Skip, a chunk a row", 4096, 3072, 1, true},
      {"4096 x 3072, every block Skip, chunks as long as they hold", 4096, 3072, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContainerBuilder b;
    b.width = c.width;
    b.height = c.height;
    std::vector<uint8_t> frame = {4, 0, 0, 0};
    if (c.chunkRows) {
      vexatest::PlaneSpec y = vexatest::MakePlane(c.width, c.height),
                          ch = vexatest::MakePlane(c.width / 2, c.height / 2);
      y.chunkRows = ch.chunkRows = c.chunkRows;
      frame = vexatest::AssembleFrame({nullptr, &y, &ch, &ch, false});
    }
    b.frames.push_back({true, frame});
    const std::vector<uint8_t> bytes = b.Build();
    VexaMovie* m = VexaMovieOpenImage(bytes.data(), bytes.size(), 0);
    ASSERT_EQ(m != nullptr, c.opens) << VexaGetErrorText();
    if (!m) {
      EXPECT_STREQ(VexaGetErrorText(), "The file's first frame is damaged.");
      continue;
    }
    EXPECT_NE(m->framePlanes, nullptr);
    VexaMovieDecodeFrame(m);
    VexaMovieClose(m);
  }
}

TEST(MovieOpen, CallersFileInput) {
  const ContainerBuilder b = VariedMovie(60, 12);
  const auto bytes = b.Build();
  vexatest::TempDir dir;
  const std::string name = dir.File("m.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  for (bool fromFile : {false, true})
    for (uint32_t flags : {uint32_t{kVexaOpenNoReadThread}, 0u, uint32_t{kVexaOpenPreload}}) {
      const std::string what =
          std::string(fromFile ? "file" : "memory") + " flags " + std::to_string(flags);
      CallerInput state{};
      if (fromFile)
        state.file = std::fopen(name.c_str(), "rb");
      else
        state.bytes = &bytes;
      ASSERT_TRUE(state.bytes || state.file);
      g_callerInput = &state;
      VexaSetNextFileInput(CallerInputOpen);
      VexaMovie* m = VexaMovieOpen("not a file name", kVexaOpenOneShotInput | flags);
      ExpectFrames(m, b, what.c_str());
      if (flags & kVexaOpenPreload) {
        EXPECT_NE(m->memoryData, nullptr) << what;
        EXPECT_EQ(state.frameReads, 1) << what;  // everything in one read
        EXPECT_EQ(state.closes, 1) << what;      // closed right after
      } else {
        EXPECT_EQ(state.frameReads, 1 + 60 + 7)
            << what;  // frame 1 at open, every frame, seven jumps
      }
      VexaMovieClose(m);
      EXPECT_EQ(state.closes, 1) << what;
      if (state.file) std::fclose(state.file);
    }
  // A failing constructor keeps its own text.
  VexaSetNextFileInput(FailingInputOpen);
  EXPECT_EQ(VexaMovieOpen("x", kVexaOpenOneShotInput), nullptr);
  EXPECT_STREQ(VexaGetErrorText(), "The caller's input has its own text.");
  // After a failure past the constructor, the input is closed.
  auto bad = bytes;
  bad[0] = 'Q';
  CallerInput state{};
  state.bytes = &bad;
  g_callerInput = &state;
  VexaSetNextFileInput(CallerInputOpen);
  EXPECT_EQ(VexaMovieOpen("x", kVexaOpenOneShotInput), nullptr);
  EXPECT_STREQ(VexaGetErrorText(), "Not a Vexa file.");
  EXPECT_EQ(state.closes, 1);
  g_callerInput = nullptr;
}

// Playing a movie as a player does while the read-ahead thread fills a
// small, slowed-down ring: every frame arrives whole and the statistics stay
// sane. Under ThreadSanitizer this shows any field the two threads share
// without their lock or atomic access.
TEST(MoviePlay, PlaysWhileTheReadAheadThreadReads) {
  const ContainerBuilder b = VariedMovie(60, 13);
  const auto bytes = b.Build();
  vexatest::TempDir dir;
  const std::string name = dir.File("m.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  VexaSetNextReadBuffer(300000);
  VexaSetNextReadSpeed(40000000);  // about 3 ms a slot
  VexaSetNextFrameRate(600, 1);
  VexaMovie* m = VexaMovieOpen(name.c_str(), kVexaOpenOneShotBuffer | kVexaOpenOneShotSpeed |
                                                 kVexaOpenOneShotRate | kVexaOpenNoInitialFill |
                                                 kVexaOpenNoVideo);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_NE(m->fileInput.readAheadJob.mutex, nullptr);
  VexaLiveStats live;
  VexaPlaybackSummary summary;
  for (uint32_t played = 0; played < 2 * m->frameCount; ++played) {
    while (VexaMovieShouldWait(m)) plat::SleepMs(1);
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u) << played;
    const uint32_t current = static_cast<uint32_t>(m->currentFrame);
    ASSERT_EQ(FrameBytes(m), b.frames[current - 1].bytes) << "frame " << current;
    VexaMovieLiveStats(m, &live);
    VexaMovieSummary(m, &summary);
    // Background read time within the window stays within the playback time
    // (give or take a step that began before frame 1).
    ASSERT_LE(live.words[8], summary.words[2] + 500) << "frame " << current;
    ASSERT_LE(live.words[9], summary.words[2] + 500) << "frame " << current;
    VexaMovieNextFrame(m);
  }
  EXPECT_EQ(m->stopFlag, 0u);
  EXPECT_EQ(summary.words[9], 2 * m->frameCount);
  EXPECT_LE(summary.words[28], m->fileInput.ringSize);
  VexaMovieClose(m);
}

TEST(MovieOpen, BigReadBufferPreloadsTheMovie) {
  const ContainerBuilder b = VariedMovie(40, 6);
  const auto bytes = b.Build();
  vexatest::TempDir dir;
  const std::string name = dir.File("m.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  VexaSetNextReadBuffer(static_cast<uint32_t>(bytes.size()));
  VexaMovie* m = VexaMovieOpen(name.c_str(), kVexaOpenOneShotBuffer);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->flags & kVexaOpenPreload, 0u);
  EXPECT_NE(m->memoryData, nullptr);
  EXPECT_EQ(m->fileInput.file, nullptr);  // closed right after the preload
  EXPECT_EQ(m->fileInput.readAheadJob.mutex, nullptr);
  EXPECT_EQ(m->fileInput.frameReadMs, 0u);
  ExpectFrames(m, b, "preloaded");
  VexaMovieClose(m);
  m = VexaMovieOpen(name.c_str(), kVexaOpenPreload);
  ExpectFrames(m, b, "preload asked");
  EXPECT_EQ(m->ring, nullptr);
  VexaMovieClose(m);
}

TEST(MovieOpen, SoundTracksOpenWithoutOutputsUntilSoundIsBuilt) {
  ContainerBuilder b = VariedMovie(12, 8);
  b.tracks = {{20000, 0x80000000 | 0x60000000 | 22050, 3}, {20000, 0x10000000 | 44100, 0}};
  const auto bytes = b.Build();
  const uint32_t ids[] = {3, 0};
  for (uint32_t count : {0u, 1u, 2u}) {
    VexaSetNextSoundTracks(count, ids);
    VexaMovie* m = VexaMovieOpenImage(bytes.data(), bytes.size(), kVexaOpenOneShotTracks);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->selectedCount, 0u);
    EXPECT_EQ(m->soundOn, 0u);
    EXPECT_EQ(g_vexaSoundThread, nullptr);
    EXPECT_EQ(m->trackCount, 2u);
    EXPECT_EQ(m->trackIds[0], 3u);
    EXPECT_EQ(m->trackFlags[1], 0x10000000u | 44100);
    ExpectFrames(m, b, "with tracks");
    VexaMovieClose(m);
  }
}

TEST(MovieOpen, TwoMoviesShareTheReadAheadThreadAndDetachInEitherOrder) {
  const ContainerBuilder a = VariedMovie(150, 9), b = VariedMovie(150, 10);
  vexatest::TempDir dir;
  const auto aBytes = a.Build(), bBytes = b.Build();
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("a.vxa"), aBytes.data(), aBytes.size()));
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("b.vxa"), bBytes.data(), bBytes.size()));
  for (int order = 0; order < 2; ++order) {
    EXPECT_EQ(g_vexaReadAheadThread, nullptr);
    VexaMovie* ma = VexaMovieOpen(dir.File("a.vxa").c_str(), 0);
    VexaServiceThread* thread = g_vexaReadAheadThread;
    ASSERT_NE(thread, nullptr);
    VexaMovie* mb = VexaMovieOpen(dir.File("b.vxa").c_str(), 0);
    ASSERT_TRUE(ma && mb);
    EXPECT_EQ(g_vexaReadAheadThread, thread);
    EXPECT_EQ(thread->jobCount.load(), 2u);
    // Read both while the thread tops up their rings.
    for (uint32_t n = 1; n <= 40; ++n) {
      ASSERT_TRUE(VexaMovieReadFrame(ma, n));
      ASSERT_EQ(FrameBytes(ma), a.frames[n - 1].bytes);
      ASSERT_TRUE(VexaMovieReadFrame(mb, n));
      ASSERT_EQ(FrameBytes(mb), b.frames[n - 1].bytes);
      if (n % 8 == 0) plat::SleepMs(20);
    }
    VexaMovie* first = order ? mb : ma;
    VexaMovie* last = order ? ma : mb;
    const ContainerBuilder& lastB = order ? a : b;
    VexaMovieClose(first);
    EXPECT_EQ(g_vexaReadAheadThread, thread);
    EXPECT_EQ(thread->jobCount.load(), 1u);
    ASSERT_TRUE(VexaMovieReadFrame(last, 1));
    ExpectFrames(last, lastB, "after the other closed");
    VexaMovieClose(last);
    EXPECT_EQ(g_vexaReadAheadThread, nullptr);
    EXPECT_EQ(VexaServiceThreadsInUse(), 0);
  }
}

TEST(MovieRead, FramesOutsideTheMovieAreRefused) {
  ContainerBuilder b = VariedMovie(6, 11);
  auto bytes = b.Build();
  const uint32_t index = b.IndexOffset();
  // Frame 4 ends far beyond the image; frame 5 is larger than the largest frame.
  auto bad = bytes;
  const uint32_t w4 = vexatest::GetWord(bad, index + 16);
  vexatest::PutWord(bad, index + 20, w4 + 0x100000);
  vexatest::PutWord(bad, index + 24, w4 + 0x100004);
  vexatest::PutWord(bad, 4, static_cast<uint32_t>(bad.size()));
  VexaMovie* m = VexaMovieOpenImage(bad.data(), bad.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  EXPECT_TRUE(VexaMovieReadFrame(m, 4));
  EXPECT_FALSE(VexaMovieReadFrame(m, 5));
  EXPECT_EQ(m->currentFrameSize, 0u);
  EXPECT_EQ(m->currentFrame, 5);
  EXPECT_FALSE(VexaMovieReadFrame(m, 7));  // beyond the frame count
  VexaMovieClose(m);
  vexatest::TempDir dir;
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("bad.vxa"), bad.data(), bad.size()));
  m = VexaMovieOpen(dir.File("bad.vxa").c_str(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  EXPECT_TRUE(VexaMovieReadFrame(m, 4));
  EXPECT_FALSE(VexaMovieReadFrame(m, 5));  // larger than the frame buffer
  EXPECT_EQ(m->currentFrameSize, 0u);
  EXPECT_TRUE(VexaMovieReadFrame(m, 1));
  VexaMovieClose(m);
  // A file cut short: the read error stops the movie.
  const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 100);
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("cut.vxa"), cut.data(), cut.size()));
  m = VexaMovieOpen(dir.File("cut.vxa").c_str(), kVexaOpenNoReadThread | kVexaOpenNoInitialFill);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  EXPECT_FALSE(VexaMovieReadFrame(m, 6));
  EXPECT_EQ(m->stopFlag, 1u);
  VexaMovieClose(m);
}

}  // namespace
