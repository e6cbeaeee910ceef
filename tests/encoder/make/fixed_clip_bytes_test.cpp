// The whole compressor on one fixed clip writes one fixed file: the same
// bytes (by hash) for 1, 2, 8 and 32 workers, with the vector kernels and
// with the plain ones. A change of the hash means the encoder's output
// changed; a speed-up of the encoder must leave it as it is. Short and narrow
// pictures, where some passes of a frame have nothing to do, write the
// one-worker bytes at every worker count, run after run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "make_fixture.h"
#include "temp_dir.h"
#include "vexamake.h"

namespace {

constexpr uint32_t kWidth = 160, kHeight = 120, kFrames = 14;

// Integer arithmetic only, so every build makes the same pictures: a panning
// landscape of smooth bands and ridges, a textured square moving over it, a
// flat patch, fine noise and an alpha ramp.
std::vector<uint8_t> Picture(uint32_t t) {
  std::vector<uint8_t> p(size_t{kWidth} * kHeight * 4);
  uint32_t seed = 977u + t * 7919u;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t n = (seed >> 24) & 3;
      const uint32_t u = x + 2 * t, v = y + t / 2;
      const uint32_t ridge = (u * 7 + v * 3) % 64, band = (v * 5 + u / 3) % 96;
      uint32_t b = 40 + (ridge < 32 ? ridge : 63 - ridge) * 3 + n;
      uint32_t g = 60 + band + (u & 8) + n;
      uint32_t r = 90 + (u * v) % 41 + n;
      const uint32_t sx = 20 + 3 * t, sy = 30 + t;
      if (x >= sx && x < sx + 28 && y >= sy && y < sy + 20) {
        const bool check = ((x - sx) / 4 + (y - sy) / 4) & 1;
        b = check ? 220 : 30;
        g = check ? 200 : 50;
        r = check ? 40 : 230;
      }
      if (x >= 120 && y >= 80) b = g = r = 128;
      uint8_t* q = &p[(size_t{y} * kWidth + x) * 4];
      q[0] = static_cast<uint8_t>(b);
      q[1] = static_cast<uint8_t>(g);
      q[2] = static_cast<uint8_t>(r);
      q[3] = static_cast<uint8_t>(x < 64 ? 255 : (x * 3 + y) & 255);
    }
  return p;
}

uint64_t EncodedHash(const std::string& out) {
  VexaCompressor* h = VexaMake(out.c_str(), static_cast<int32_t>(kWidth * 4), kWidth, kHeight,
                               kFrames, 8, VEXA_MAKE_ALPHA, 30, 1, 0, nullptr, 4, nullptr);
  if (!h) return 0;
  for (uint32_t t = 0; t < kFrames; ++t) {
    const std::vector<uint8_t> pic = Picture(t);
    const uint32_t target = t == 5 ? 300 : 900 + 150 * (t % 3);
    VexaMakePutVideo(h, target, 4 * target, 0, pic.data());
  }
  if (VexaMakeClose(h, 0) == 0) return 0;
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t b : maketest::ReadFile(out)) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

TEST(FixedClip, TheSameBytesForEveryWorkerCountAndKernelChoice) {
  constexpr uint64_t kHash = 0xd891f2758312043dull;  // recorded from the encoder as it stood
  vexatest::TempDir dir;
  const uint32_t workersBefore = VexaMakeSetMaxCPUs(1);
  for (uint32_t workers : {1u, 2u, 8u, 32u}) {
    VexaMakeSetMaxCPUs(workers);
    EXPECT_EQ(EncodedHash(dir.File("clip.vxa")), kHash) << workers << " workers";
  }
  // The plain kernels (SSE2 switched off) write the same file.
  constexpr uint32_t kSse2 = 8;
  const uint32_t enabled = VexaControlPlatformFeatures(0, 0);
  VexaControlPlatformFeatures(0, kSse2);
  VexaMakeSetMaxCPUs(2);
  EXPECT_EQ(EncodedHash(dir.File("plain.vxa")), kHash) << "plain kernels";
  VexaControlPlatformFeatures(enabled & kSse2, 0);
  VexaMakeSetMaxCPUs(workersBefore);
}

// The count acts on the whole library at any time: set from another thread
// while the clip is written, it leaves the one-worker file as it is.
TEST(FixedClip, TheSameBytesWhileTheWorkerCountChanges) {
  vexatest::TempDir dir;
  const uint32_t workersBefore = VexaMakeSetMaxCPUs(1);
  const uint64_t one = EncodedHash(dir.File("one.vxa"));
  ASSERT_NE(one, 0u);
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (uint32_t i = 0; !done.load(); ++i) {
      VexaMakeSetMaxCPUs(uint32_t{1} << (i % 6));  // 1 .. 32
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  EXPECT_EQ(EncodedHash(dir.File("changing.vxa")), one);
  done.store(true);
  changer.join();
  VexaMakeSetMaxCPUs(workersBefore);
}

// A short clip of the fixture's pictures (key frames forced by the interval, inter
// frames between), with one sound track when sound is set; the file's bytes.
struct ShortClip {
  uint32_t width, height, options;
  bool sound;
};

std::vector<uint8_t> EncodedBytes(const ShortClip& clip, const std::string& out) {
  constexpr uint32_t kClipFrames = 4;
  maketest::Sine sine;
  const VexaTrackDescriptor track = maketest::Track(&sine, 1);
  VexaCompressor* h = VexaMake(out.c_str(), static_cast<int32_t>(clip.width * 4), clip.width,
                               clip.height, kClipFrames, 3, clip.options, 30, 1, clip.sound ? 1 : 0,
                               clip.sound ? &track : nullptr, 2, nullptr);
  if (!h) return {};
  const uint32_t target = 40 + clip.width * clip.height / 6;
  for (uint32_t t = 0; t < kClipFrames; ++t) {
    const std::vector<uint8_t> pic = maketest::Picture(clip.width, clip.height, t);
    VexaMakePutVideo(h, target, 4 * target, 0, pic.data());
  }
  if (VexaMakeClose(h, 0) == 0) return {};
  return maketest::ReadFile(out);
}

TEST(FixedClip, ShortPicturesWriteTheOneWorkerBytesAtEveryWorkerCount) {
  const ShortClip clips[] = {
      {1, 1, 0, false},   {3, 5, VEXA_MAKE_ALPHA, false},   {16, 8, 0, true},   {20, 4, 0, false},
      {640, 8, 0, false}, {8192, 8, VEXA_MAKE_GRAY, false}, {640, 9, 0, false}, {16, 16, 0, false}};
  // A race between the passes of a frame changes the bytes in most runs (and
  // the thread sanitizer sees it in any): two runs of each count over four
  // frames catch it without making the test slow.
  constexpr uint32_t kRuns = 2;
  vexatest::TempDir dir;
  const uint32_t workersBefore = VexaMakeSetMaxCPUs(1);
  for (const ShortClip& clip : clips) {
    VexaMakeSetMaxCPUs(1);
    const std::vector<uint8_t> one = EncodedBytes(clip, dir.File("one.vxa"));
    ASSERT_FALSE(one.empty()) << clip.width << "x" << clip.height;
    for (uint32_t workers : {1u, 2u, 8u, 32u}) {
      VexaMakeSetMaxCPUs(workers);
      for (uint32_t run = 0; run < (workers == 1 ? 1 : kRuns); ++run) {
        const std::vector<uint8_t> bytes = EncodedBytes(clip, dir.File("many.vxa"));
        EXPECT_TRUE(bytes == one) << clip.width << "x" << clip.height << ", " << workers
                                  << " workers, run " << run << ": " << bytes.size()
                                  << " bytes, one worker " << one.size();
      }
    }
  }
  VexaMakeSetMaxCPUs(workersBefore);
}

}  // namespace
