// The frame driver: buffers, plane positions in the current and old layouts,
// alpha, grey movies and the returned unchanged count.
#include "decoder/video/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "decoder/video/plane.h"
#include "plane_assembler.h"

namespace {

using vexatest::PlaneSpec;

constexpr uint32_t kGrey = 0x20000, kAlpha = 0x100000, kOld = 0x8000;

// A movie's picture buffers for a w x h picture, cleared, with its map and bundle buffers.
struct Movie {
  VexaFramePlanes planes{};
  std::vector<std::vector<uint8_t>> store;
  std::vector<uint8_t> map;
  uint32_t mapPitch;
  std::vector<std::vector<uint8_t>> bundleStore;
  uint8_t* bundles[kVexaBundleCount];

  Movie(uint32_t w, uint32_t h, uint32_t buffers, bool alpha = true, bool chroma = true) {
    planes.bufferCount = buffers;
    planes.yWidth = (w + 7) & ~7u;
    planes.yHeight = (h + 7) & ~7u;
    planes.chromaWidth = ((w + 1) / 2 + 7) & ~7u;
    planes.chromaHeight = ((h + 1) / 2 + 7) & ~7u;
    planes.current = 0;
    store.reserve(8);
    for (uint32_t b = 0; b < buffers; ++b)
      for (uint32_t s = 0; s < 4; ++s) {
        VexaPlane& p = planes.buffers[b].planes[s];
        const bool isChroma = s == kVexaPlaneChroma1 || s == kVexaPlaneChroma2;
        if ((s == kVexaPlaneAlpha && !alpha) || (isChroma && !chroma)) continue;
        p.present = 1;
        p.pitch = isChroma ? (planes.chromaWidth + 15) & ~15u : planes.yWidth;
        store.emplace_back(
            static_cast<size_t>(p.pitch) * (isChroma ? planes.chromaHeight : planes.yHeight), 0);
        p.samples = store.back().data();
      }
    mapPitch = (w + 15) / 16;
    map.assign(mapPitch * ((h + 15) / 16) + 16, 0);
    uint32_t sizes[kVexaBundleCount];
    VexaBundleBufferSizes((w + 15) & ~15u, sizes);
    bundleStore.resize(kVexaBundleCount);
    for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
      bundleStore[k].assign(sizes[k], 0);
      bundles[k] = bundleStore[k].data();
    }
  }
  uint32_t Decode(const std::vector<uint8_t>& data, uint32_t movieFlags, uint32_t headerFlags) {
    std::fill(map.begin(), map.end(), 0);
    return VexaDecodeVideoFrame(&planes, map.data(), mapPitch, data.data(),
                                data.data() + data.size(), bundles, movieFlags, headerFlags);
  }
  uint8_t At(uint32_t slot, uint32_t x, uint32_t y) const {
    const VexaPlane& p = planes.buffers[planes.current].planes[slot];
    return p.samples[y * p.pitch + x];
  }
};

PlaneSpec FillPlane(uint32_t w, uint32_t h, uint8_t color, uint32_t skipFrom = ~0u) {
  PlaneSpec p = vexatest::MakePlane(w, h);
  for (uint32_t i = 0; i < p.blocks.size(); ++i)
    if (i < skipFrom) {
      p.blocks[i].type = 6;  // Fill
      p.blocks[i].color = color;
    }
  return p;
}

// 32x16 picture: Y 32x16, chroma 16x8.
struct Frame {
  PlaneSpec alpha = FillPlane(32, 16, 0xA1);
  PlaneSpec y = FillPlane(32, 16, 0x11, 4);  // row 1 stays Skip
  PlaneSpec cr = FillPlane(16, 8, 0x22);
  PlaneSpec cb = FillPlane(16, 8, 0x33, 1);  // block 1 Skip
};

TEST(VideoFrame, CurrentLayoutWithAndWithoutAlpha) {
  Frame f;
  vexatest::FrameSpec spec{&f.alpha, &f.y, &f.cr, &f.cb, false};
  const std::vector<uint8_t> data = vexatest::AssembleFrame(spec);
  struct Case {
    const char* name;
    uint32_t movieFlags;
    uint8_t alpha;
  } cases[] = {{"alpha decoded", kAlpha, 0xA1}, {"alpha skipped by its size word", 0, 0x00}};
  for (const Case& c : cases) {
    Movie m(32, 16, 1);
    const uint32_t count = m.Decode(data, c.movieFlags, kAlpha);
    EXPECT_EQ(m.At(kVexaPlaneAlpha, 5, 5), c.alpha) << c.name;
    EXPECT_EQ(m.At(kVexaPlaneY, 30, 2), 0x11) << c.name;
    EXPECT_EQ(m.At(kVexaPlaneY, 30, 10), 0x00) << c.name;
    EXPECT_EQ(m.At(kVexaPlaneChroma1, 15, 7), 0x22) << c.name;
    EXPECT_EQ(m.At(kVexaPlaneChroma2, 3, 3), 0x33) << c.name;
    // The returned count is the last chroma plane's: its Skip block sat in
    // entry 1, which the first chroma plane had marked.
    EXPECT_EQ(count, 0u) << c.name;
    EXPECT_EQ(m.map[0], 1) << c.name;
  }
}

TEST(VideoFrame, OldLayoutChromaFollowsTheDecodedEnd) {
  Frame f;
  f.cr.oldColors = f.cb.oldColors = f.y.oldColors = true;
  vexatest::FrameSpec spec{nullptr, &f.y, &f.cr, &f.cb, true};
  const std::vector<uint8_t> data = vexatest::AssembleFrame(spec);
  Movie m(32, 16, 1, false);
  m.Decode(data, kOld | 0x10000, 0);
  EXPECT_EQ(m.At(kVexaPlaneY, 0, 0), 0x11);
  EXPECT_EQ(m.At(kVexaPlaneChroma1, 0, 0), 0x22);  // stored order, whatever the chroma swap
  EXPECT_EQ(m.At(kVexaPlaneChroma2, 0, 0), 0x33);
  // With alpha the old layout's Y starts right after the alpha data.
  PlaneSpec alpha = FillPlane(32, 16, 0xA1);
  alpha.oldColors = true;
  vexatest::FrameSpec withAlpha{&alpha, &f.y, &f.cr, &f.cb, true};
  Movie a(32, 16, 1, true);
  a.Decode(vexatest::AssembleFrame(withAlpha), kOld | kAlpha, kAlpha);
  EXPECT_EQ(a.At(kVexaPlaneAlpha, 0, 0), 0xA1);
  EXPECT_EQ(a.At(kVexaPlaneY, 0, 0), 0x11);
  EXPECT_EQ(a.At(kVexaPlaneChroma2, 0, 0), 0x33);
}

TEST(VideoFrame, GreyMoviesDecodeYOnlyAndReturnAQuarterOfItsCount) {
  Frame f;
  vexatest::FrameSpec spec{nullptr, &f.y, &f.cr, &f.cb, false};
  const std::vector<uint8_t> data = vexatest::AssembleFrame(spec);
  Movie m(32, 16, 1, false);
  f.y.blocks.assign(f.y.blocks.size(), vexatest::BlockSpec{});  // all Skip: 8 blocks unchanged
  const std::vector<uint8_t> skips = vexatest::AssembleFrame(spec);
  EXPECT_EQ(m.Decode(skips, kGrey, 0), 2u);
  EXPECT_EQ(m.At(kVexaPlaneChroma1, 0, 0), 0);
  m.Decode(data, kGrey, kGrey);
  EXPECT_EQ(m.At(kVexaPlaneY, 0, 0), 0x11);
  EXPECT_EQ(m.At(kVexaPlaneChroma1, 0, 0), 0);
}

TEST(VideoFrame, PlaneStartsOutsideTheFrameStopTheRest) {
  Frame f;
  vexatest::FrameSpec spec{nullptr, &f.y, &f.cr, &f.cb, false};
  std::vector<uint8_t> data = vexatest::AssembleFrame(spec);
  // A Y size word pointing far past the frame: Y decodes, the chroma planes do not.
  data[0] = 0xF0;
  data[1] = 0xFF;
  data[2] = 0xFF;
  data[3] = 0x7F;
  Movie m(32, 16, 1);
  m.Decode(data, 0, 0);
  EXPECT_EQ(m.At(kVexaPlaneY, 0, 0), 0x11);
  EXPECT_EQ(m.At(kVexaPlaneChroma1, 0, 0), 0);
  // An alpha size word past the frame: nothing after it is decoded.
  std::vector<uint8_t> bad = {0x00, 0x00, 0x00, 0x80};
  bad.insert(bad.end(), data.begin(), data.end());
  Movie n(32, 16, 1);
  EXPECT_EQ(n.Decode(bad, 0, kAlpha), 0u);
  EXPECT_EQ(n.At(kVexaPlaneY, 0, 0), 0);
  // An empty frame decodes nothing.
  Movie e(32, 16, 1);
  EXPECT_EQ(e.Decode({}, 0, 0), 0u);
}

TEST(VideoFrame, TwoBuffersSwapAndSkipCopiesThePreviousPicture) {
  Movie m(32, 16, 2, false);
  PlaneSpec y1 = FillPlane(32, 16, 0x50);
  PlaneSpec c1 = FillPlane(16, 8, 0x60);
  vexatest::FrameSpec first{nullptr, &y1, &c1, &c1, false};
  m.Decode(vexatest::AssembleFrame(first), 0, 0);
  EXPECT_EQ(m.planes.current, 1u);
  EXPECT_EQ(m.At(kVexaPlaneY, 0, 0), 0x50);
  // Frame 2: Skip everywhere but one Fill; painted into buffer 0 from buffer 1.
  PlaneSpec y2 = vexatest::MakePlane(32, 16);
  y2.At(3, 1).type = 6;
  y2.At(3, 1).color = 0x99;
  PlaneSpec c2 = vexatest::MakePlane(16, 8);
  vexatest::FrameSpec second{nullptr, &y2, &c2, &c2, false};
  const uint32_t count = m.Decode(vexatest::AssembleFrame(second), 0, 0);
  EXPECT_EQ(m.planes.current, 0u);
  EXPECT_EQ(m.At(kVexaPlaneY, 0, 0), 0x50);
  EXPECT_EQ(m.At(kVexaPlaneY, 31, 15), 0x99);
  EXPECT_EQ(m.At(kVexaPlaneChroma2, 9, 1), 0x60);
  // The second chroma plane's two Skip blocks: entry 1 was marked by Y.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(m.map[1], 1);
  EXPECT_EQ(m.map[0], 0);
  // Frame 3 is empty: painted into buffer 1 (frame 1's), it shows frame 2's picture.
  m.Decode({0x00, 0x00, 0x00, 0x00}, 0, 0);
  EXPECT_EQ(m.planes.current, 1u);
  EXPECT_EQ(m.At(kVexaPlaneY, 31, 15), 0x99);
  // A frame whose chroma planes lie past its end: Y decodes, the chroma planes show the previous
  // picture.
  m.planes.buffers[0].planes[kVexaPlaneChroma1].samples[0] = 0x77;
  std::vector<uint8_t> yOnly = vexatest::AssembleFrame(second);
  yOnly[0] = 0xFC;
  yOnly[1] = 0xFF;
  yOnly[2] = 0xFF;
  yOnly[3] = 0x0F;
  m.Decode(yOnly, 0, 0);
  EXPECT_EQ(m.planes.current, 0u);
  EXPECT_EQ(m.At(kVexaPlaneChroma1, 0, 0), 0x60);
}

TEST(VideoFrame, PlanesAfterOneThatStoppedEarlyKeepThePreviousPicture) {
  // Frame 1 paints every plane; in frame 2 one plane meets a block type of 10
  // and stops. A plane located after it in the frame (the second chroma plane;
  // in the old layout both chroma planes after Y) shows frame 1's picture,
  // even where it would decode from the stop position.
  struct Case {
    const char* name;
    bool old;
    uint32_t stops;  // the slot of the plane that stops
    bool lastRow;    // the stop lies in the plane's last block row, else in its first
  } cases[] = {
      {"first chroma plane, in its last row", false, kVexaPlaneChroma1, true},
      {"first chroma plane, in its first row", false, kVexaPlaneChroma1, false},
      {"old-layout Y, in its last row", true, kVexaPlaneY, true},
      {"old-layout Y, in its first row", true, kVexaPlaneY, false},
  };
  const uint32_t slots[3] = {kVexaPlaneY, kVexaPlaneChroma1, kVexaPlaneChroma2};
  for (const Case& c : cases) {
    Movie m(32, 32, 2, false);
    PlaneSpec first[3] = {FillPlane(32, 32, 0x50), FillPlane(16, 16, 0x60),
                          FillPlane(16, 16, 0x70)};
    PlaneSpec second[3] = {FillPlane(32, 32, 0x51), FillPlane(16, 16, 0x61),
                           FillPlane(16, 16, 0x71)};
    for (PlaneSpec& p : first) p.oldColors = c.old;
    for (PlaneSpec& p : second) p.oldColors = c.old;
    const uint32_t stop = c.stops == kVexaPlaneY ? 0 : 1;
    PlaneSpec& bad = second[stop];
    const uint32_t stopRow = c.lastRow ? bad.height / 8 - 1 : 0;
    bad.At(0, stopRow).type = 10;
    const uint32_t flags = c.old ? kOld : 0;
    vexatest::FrameSpec f1{nullptr, &first[0], &first[1], &first[2], c.old};
    vexatest::FrameSpec f2{nullptr, &second[0], &second[1], &second[2], c.old};
    m.Decode(vexatest::AssembleFrame(f1), flags, 0);
    m.Decode(vexatest::AssembleFrame(f2), flags, 0);
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t size = i == 0 ? 32 : 16;
      uint32_t wrong = 0;
      for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
          // Before the stop the plane is frame 2's; from the stop on frame 1's.
          const bool painted = i < stop || (i == stop && y < 8 * stopRow);
          const uint8_t want = painted ? second[i].blocks[0].color : first[i].blocks[0].color;
          wrong += m.At(slots[i], x, y) != want;
        }
      EXPECT_EQ(wrong, 0u) << c.name << ": plane " << i;
    }
  }
}

}  // namespace
