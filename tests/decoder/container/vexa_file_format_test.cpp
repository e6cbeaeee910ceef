/*
 * Tests the Vexa container checks against hand-built inputs. GoodHeader gives a header that
 * passes, and each table case changes one copy of it; the case then compares the text returned by
 * VexaHeaderCheck, where null means accepted. The index tests build arrays of ascending offset
 * words whose low bit marks a key frame, then check the scan's key flag, its peak rate and its
 * rejection of words that are out of order. The frame tests build raw frames with the
 * container_builder helpers and check the audio packet walk and the plane offsets. The last test
 * checks that the SSE2 index sums agree with the plain ones on random indexes.
 */
#include "decoder/container/vexa_file_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "container_builder.h"
#include "decoder/container/index_scan.h"
#include "kernel_check.h"

namespace {

// This header passes every check: the index length 10 covers the 10 frames, and the size 100000 is
// far above 4 x 10 x (2 + 1) = 120 bytes of index words.
VexaFileHeader GoodHeader() {
  VexaFileHeader h;
  h.magic = kVexaMagicI;
  h.size = 100000;
  h.frameCount = 10;
  h.largestFrame = 5000;
  h.indexLength = 10;
  h.width = 320;
  h.height = 240;
  h.rateNumerator = 30;
  h.rateDenominator = 1;
  h.flags = 0;
  h.tracks = 2;
  return h;
}

// The cases that pair two bad fields pin the order of the checks: a bad magic is reported before
// zero frames, and zero frames before any other bad field.
TEST(VexaHeader, ChecksInTheirOrderWithTheirTexts) {
  struct Case {
    const char* what;
    void (*change)(VexaFileHeader&);
    const char* text;
  } cases[] = {
      {"good", [](VexaFileHeader&) {}, nullptr},
      {"older magics", [](VexaFileHeader& h) { h.magic = kVexaMagicF; }, nullptr},
      {"bad magic", [](VexaFileHeader& h) { h.magic = VexaMagicWord('V', 'X', 'A', 'j'); },
       kVexaTextNotVexa},
      {"bad magic beats no frames",
       [](VexaFileHeader& h) {
         h.magic = 0;
         h.frameCount = 0;
       },
       kVexaTextNotVexa},
      // No frames beats every other bad field.
      {"no frames",
       [](VexaFileHeader& h) {
         h.frameCount = 0;
         h.width = 99999;
         h.rateNumerator = 0;
         h.tracks = 999;
         h.indexLength = 5000000;
       },
       kVexaTextNoFrames},
      {"index shorter than frames", [](VexaFileHeader& h) { h.indexLength = 9; },
       kVexaTextCorruptHeader},
      {"index 1000000",
       [](VexaFileHeader& h) {
         // The size is raised so that 4 x 1000000 x 3 = 12000000 index bytes fit, which leaves
         // only the index length bound under test.
         h.indexLength = 1000000;
         h.size = 0xFFFFFFF0;
       },
       nullptr},
      {"index 1000001",
       [](VexaFileHeader& h) {
         h.indexLength = 1000001;
         h.size = 0xFFFFFFF0;
       },
       kVexaTextCorruptHeader},
      {"largest above size", [](VexaFileHeader& h) { h.largestFrame = h.size + 1; },
       kVexaTextCorruptHeader},
      {"256 tracks", [](VexaFileHeader& h) { h.tracks = 256; }, nullptr},
      {"257 tracks", [](VexaFileHeader& h) { h.tracks = 257; }, kVexaTextCorruptHeader},
      {"size below index words",
       [](VexaFileHeader& h) {
         // 4 x 10 x (2 + 1) = 120 bytes of index words, so 119 must fail and 120 (the next case)
         // must pass; largestFrame is zeroed so that the largest-above-size check cannot fire
         // first.
         h.size = 4 * 10 * 3 - 1;
         h.largestFrame = 0;
       },
       kVexaTextCorruptHeader},
      {"size at index words",
       [](VexaFileHeader& h) {
         h.size = 4 * 10 * 3;
         h.largestFrame = 0;
       },
       nullptr},
      // 4 x index length x (tracks + 1), products in 64 bits.
      {"size below the largest index words",
       [](VexaFileHeader& h) {
         // 4 x 1000000 x 257 = 1028000000, which is more than 2^30, so the product needs the wide
         // arithmetic; one byte below it fails and the value itself passes.
         h.indexLength = 1000000;
         h.frameCount = 1;
         h.tracks = 256;
         h.size = 1027999999;
       },
       kVexaTextCorruptHeader},
      {"size at the largest index words",
       [](VexaFileHeader& h) {
         h.indexLength = 1000000;
         h.frameCount = 1;
         h.tracks = 256;
         h.size = 1028000000;
       },
       nullptr},
      {"width 32767", [](VexaFileHeader& h) { h.width = 32767; }, nullptr},
      {"width 32768", [](VexaFileHeader& h) { h.width = 32768; }, kVexaTextCorruptHeader},
      {"height 32768", [](VexaFileHeader& h) { h.height = 32768; }, kVexaTextCorruptHeader},
      {"numerator 0", [](VexaFileHeader& h) { h.rateNumerator = 0; }, kVexaTextCorruptHeader},
      {"denominator 0", [](VexaFileHeader& h) { h.rateDenominator = 0; }, kVexaTextCorruptHeader},
  };
  for (const Case& c : cases) {
    VexaFileHeader h = GoodHeader();
    c.change(h);
    const char* got = VexaHeaderCheck(h, true);
    if (!c.text) {
      EXPECT_EQ(got, nullptr) << c.what << ": " << got;
    } else {
      // The ASSERT ends the whole test at the first case that wrongly passes, so EXPECT_STREQ
      // never compares against a null pointer.
      ASSERT_NE(got, nullptr) << c.what;
      EXPECT_STREQ(got, c.text) << c.what;
    }
  }
  EXPECT_STREQ(VexaHeaderCheck(GoodHeader(), false), "Not a Vexa file.");
  // These pin the exact user-facing texts as well as the identity of the constants.
  EXPECT_STREQ(kVexaTextCorruptHeader, "The file has a corrupt header.");
  EXPECT_STREQ(kVexaTextNoFrames, "The file doesn't contain any compressed frames yet.");
  EXPECT_STREQ(kVexaTextHeaderRead, "Error reading Vexa header.");
  EXPECT_STREQ(kVexaTextBadFrameSizes, "This file has bad frame size data.");
}

TEST(VexaHeader, MagicGivesLayoutFlags) {
  EXPECT_EQ(VexaMagicFlags(kVexaMagicI), 0u);
  EXPECT_EQ(VexaMagicFlags(kVexaMagicH), 0x8000u);
  EXPECT_EQ(VexaMagicFlags(kVexaMagicG), 0x18000u);
  EXPECT_EQ(VexaMagicFlags(kVexaMagicF), 0x18000u);
  const uint8_t bytes[4] = {'V', 'X', 'A', 'i'};
  EXPECT_EQ(VexaReadWord(bytes), kVexaMagicI);
}

TEST(VexaIndex, ScanChecksOnlyFramesPresent) {
  // A growing file: 10 frames, room for 100, the later words 0.
  std::vector<uint32_t> index(101, 0);
  // Words 1001, 1065, ... step by 64, and the odd ones mark key frames 0 to 9; word 10 is 1640.
  // The later zero words would break the ascending order, so the scan passing shows it stops at
  // the frame count.
  for (uint32_t i = 0; i <= 10; ++i) index[i] = 1000 + 64 * i + (i < 10 ? 1 : 0);
  VexaIndexScan scan;
  ASSERT_TRUE(VexaScanIndex(index.data(), 10, 30, &scan));
  EXPECT_TRUE(scan.allKeyFrames);
  // Frame count 10 <= fps 30: the average scaled to a second, raw words.
  EXPECT_EQ(scan.peakBytes, (index[10] - index[0]) * 30 / 10);

  // Clearing the mark of one frame is enough to clear allKeyFrames.
  index[5] &= ~1u;
  ASSERT_TRUE(VexaScanIndex(index.data(), 10, 30, &scan));
  EXPECT_FALSE(scan.allKeyFrames);

  // Equal consecutive words fail; one larger only through the key mark passes.
  std::vector<uint32_t> equal = {201, 301, 301, 400};
  EXPECT_FALSE(VexaScanIndex(equal.data(), 3, 1, &scan));
  std::vector<uint32_t> mark = {200, 201, 300};
  // 200 to 201 differs only in the mark bit, so the scan passes; VexaFrameSize masks the mark,
  // giving frame 0 a size of 0 and frame 1 a size of 300 - 200 = 100.
  ASSERT_TRUE(VexaScanIndex(mark.data(), 2, 1, &scan));
  EXPECT_EQ(VexaFrameSize(mark.data(), 0), 0u);
  EXPECT_EQ(VexaFrameSize(mark.data(), 1), 100u);
  std::vector<uint32_t> down = {300, 200, 400};
  EXPECT_FALSE(VexaScanIndex(down.data(), 2, 1, &scan));
}

TEST(VexaIndex, PeakIsTheBusiestRunOfFpsFrames) {
  // Frame sizes 10, 10, 50, 50, 10, 10 with fps 2: the run starting at 2.
  const uint32_t sizes[] = {10, 10, 50, 50, 10, 10};
  std::vector<uint32_t> index = {1};
  // Each word is the previous one with its mark cleared, plus the size, plus 1, so the words are
  // 1, 11, 21, 71, 121, 131, 141 and every frame is a key frame.
  for (uint32_t s : sizes) index.push_back((index.back() & ~1u) + s + 1);
  VexaIndexScan scan;
  ASSERT_TRUE(VexaScanIndex(index.data(), 6, 2, &scan));
  // Runs of two frames sum to 20, 60, 100, 60 and 20, so the largest is 100, starting at frame 2.
  EXPECT_EQ(scan.peakBytes, 100u);
  EXPECT_EQ(scan.peakFrame, 2u);
  // One frame at 30 fps: (word 1 - word 0) x 30 / 1.
  std::vector<uint32_t> one = {101, 141};
  ASSERT_TRUE(VexaScanIndex(one.data(), 1, 30, &scan));
  EXPECT_EQ(scan.peakBytes, 40u * 30);
}

// This is the context the walk passes back to both callbacks. Bit t of selectedMask says whether
// track t is played; the default plays every track.
struct Walk {
  std::vector<VexaAudioPacket> packets;
  uint32_t selectedMask = ~0u;
};

TEST(VexaFrame, AudioPacketWalk) {
  std::vector<uint8_t> frame;
  vexatest::AppendAudioPacket(frame, 4000, std::vector<uint8_t>(10, 7));  // track 0
  vexatest::AppendEmptyPacket(frame);                                     // track 1: no sound
  vexatest::AppendAudioPacket(frame, 2000, std::vector<uint8_t>(8, 9));   // track 2
  // The walk returns the offset where the plane data begins, just past the last packet.
  const uint32_t planes = static_cast<uint32_t>(frame.size());
  vexatest::AppendPlaneData(frame, nullptr, std::vector<uint8_t>(16, 1), {}, {});
  Walk walk;
  // The captureless lambdas take the context as void* and cast it back to Walk.
  auto sink = [](void* c, const VexaAudioPacket& p) {
    static_cast<Walk*>(c)->packets.push_back(p);
  };
  auto selected = [](void* c, uint32_t t) {
    return (static_cast<Walk*>(c)->selectedMask >> t & 1) != 0;
  };
  EXPECT_EQ(VexaWalkAudioPackets(frame.data(), static_cast<uint32_t>(frame.size()), 3, selected,
                                 sink, &walk),
            planes);
  ASSERT_EQ(walk.packets.size(), 2u);
  EXPECT_EQ(walk.packets[0].track, 0u);
  EXPECT_EQ(walk.packets[0].decodedBytes, 4000u);
  EXPECT_EQ(walk.packets[0].dataBytes, 12u);
  EXPECT_EQ(walk.packets[1].track, 2u);
  EXPECT_EQ(walk.packets[1].data[0], 9);

  // A track not played is stepped over by its length.
  walk = Walk{};
  // Mask 4 sets only bit 2, so track 0 must be skipped by its length and track 2 still reached.
  walk.selectedMask = 4;
  EXPECT_EQ(VexaWalkAudioPackets(frame.data(), static_cast<uint32_t>(frame.size()), 3, selected,
                                 sink, &walk),
            planes);
  ASSERT_EQ(walk.packets.size(), 1u);
  EXPECT_EQ(walk.packets[0].track, 2u);

  // A packet that does not fit ends the walk: later tracks get nothing.
  std::vector<uint8_t> bad = frame;
  // A length far beyond the frame makes the walk return 0 before calling the sink at all.
  vexatest::PutWord(bad, 0, 0x7FFFFFF0);
  walk = Walk{};
  EXPECT_EQ(
      VexaWalkAudioPackets(bad.data(), static_cast<uint32_t>(bad.size()), 3, selected, sink, &walk),
      0u);
  EXPECT_TRUE(walk.packets.empty());
  // A length word of 1 to 3 cannot hold the decoded-count word.
  vexatest::PutWord(bad, 0, 2);
  EXPECT_EQ(
      VexaWalkAudioPackets(bad.data(), static_cast<uint32_t>(bad.size()), 3, selected, sink, &walk),
      0u);
  // The walk never reads a length word past the frame.
  EXPECT_EQ(VexaWalkAudioPackets(frame.data(), 2, 3, selected, sink, &walk), 0u);
}

TEST(VexaFrame, PlaneFraming) {
  const std::vector<uint8_t> alpha(20, 0xAA), y(64, 0x11), c1(16, 0x22), c2(16, 0x33);
  std::vector<uint8_t> frame;
  vexatest::AppendEmptyPacket(frame);
  vexatest::AppendPlaneData(frame, &alpha, y, c1, c2);
  const uint32_t n = static_cast<uint32_t>(frame.size());
  VexaPlaneFraming f;
  // Plane data starts at byte 4, after the empty packet that AppendEmptyPacket wrote first.
  VexaLocatePlanes(frame.data(), n, 4, 0, kVexaHeaderAlpha, &f);
  ASSERT_TRUE(f.alphaPresent && f.yPresent && f.chromaKnown);
  EXPECT_EQ(frame[f.alphaOffset], 0xAA);
  EXPECT_EQ(f.alphaBytes, 20u);
  EXPECT_EQ(frame[f.yOffset], 0x11);
  EXPECT_EQ(f.yBytes, 64u);
  EXPECT_EQ(frame[f.chromaOffset], 0x22);
  // Gray: no chroma.
  VexaLocatePlanes(frame.data(), n, 4, kVexaHeaderGray, kVexaHeaderAlpha, &f);
  EXPECT_FALSE(f.chromaKnown);
  // The old layout has no Y size word: Y follows the alpha plane at once.
  std::vector<uint8_t> old;
  // In the old layout, the word 24 counts itself and the 20 alpha bytes, so Y begins at byte 24.
  vexatest::AppendWord(old, 24);
  old.insert(old.end(), alpha.begin(), alpha.end());
  old.insert(old.end(), y.begin(), y.end());
  VexaLocatePlanes(old.data(), static_cast<uint32_t>(old.size()), 0, kVexaFlagOldLayout,
                   kVexaHeaderAlpha, &f);
  ASSERT_TRUE(f.yPresent);
  EXPECT_EQ(f.yOffset, 24u);
  EXPECT_EQ(old[f.yOffset], 0x11);
  // A Y size word beyond the frame is cut to the frame.
  vexatest::PutWord(frame, 4 + 24, 0xFFFFFFF0);
  VexaLocatePlanes(frame.data(), n, 4, 0, kVexaHeaderAlpha, &f);
  EXPECT_TRUE(f.yPresent);
  EXPECT_LE(f.yOffset + f.yBytes, n);
  // With Y cut to the frame end, no bytes remain to place the chroma.
  EXPECT_FALSE(f.chromaKnown);
}

}  // namespace

namespace {

TEST(VexaIndex, VectorScanEqualsPlain) {
  const uint32_t one[1] = {0};
  VexaIndexSums probe{};
  // A zero-count probe tells whether the SSE2 version exists on this build and machine; if not,
  // the test is skipped.
  if (!VexaIndexSumsSse2(one, 0, 0, 1, &probe)) GTEST_SKIP() << "no SSE2 version";
  vexatest::RandomTrials(21, 300, [](std::mt19937& rng, int) {
    const uint32_t count = rng() % 200;
    const uint32_t fps = 1 + rng() % 40;
    std::vector<uint32_t> index(count + 1 + 64);
    // One start in three lies near 2^32, so the running words wrap.
    uint32_t w = rng() % 3 == 0 ? 0xFFF00000u + rng() % 1000 : rng() % 100000;
    for (auto& x : index) {
      w += rng() % 4 == 0 ? rng() : rng() % 70000;  // large steps wrap past 2^31 and 2^32
      // Seven words in eight carry the key mark, so the keys result takes both values across
      // trials.
      x = w | (rng() % 8 ? 1u : 0u);
    }
    // One overwritten word usually breaks the ascending order, which exercises the bad result.
    if (rng() % 2) index[rng() % (count + 1)] = rng();  // often out of order
    // There are count - fps runs only when count exceeds fps: count 50 and fps 30 give 20 runs,
    // while count 20 gives 0.
    const size_t runs = count > fps ? count - fps : 0;
    VexaIndexSums plain{}, vector{};
    VexaIndexSumsPlain(index.data(), count, runs, fps, &plain);
    ASSERT_TRUE(VexaIndexSumsSse2(index.data(), count, runs, fps, &vector));
    // Only whether bad is set, bit 0 of keys, and peak are compared, so the two versions may
    // differ in the other bits of those fields.
    ASSERT_EQ(plain.bad != 0, vector.bad != 0);
    ASSERT_EQ(plain.keys & 1, vector.keys & 1);
    ASSERT_EQ(plain.peak, vector.peak);
  });
}

}  // namespace
