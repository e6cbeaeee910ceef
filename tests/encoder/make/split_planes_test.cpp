// The picture split and the complexity estimates, and both on the trial
// threads in bands and parts.
#include <gtest/gtest.h>

#include <vector>

#include "encoder/make/internal.h"
#include "encoder/video/rate/plane_entropy.h"
#include "encoder/workers/worker_pool.h"
#include "make_fixture.h"

namespace {

struct Colour {
  const char* name;
  uint8_t b, g, r;
  uint8_t y, cr, cb;
};

TEST(SplitPlanes, ColoursGiveTheirYCrCb) {
  const Colour cases[] = {
      {"white", 255, 255, 255, 235, 128, 128}, {"black", 0, 0, 0, 16, 128, 128},
      {"red", 0, 0, 255, 82, 240, 91},         {"green", 0, 255, 0, 145, 35, 55},
      {"blue", 255, 0, 0, 41, 111, 240},       {"grey 128", 128, 128, 128, 126, 128, 128},
  };
  for (const Colour& c : cases) {
    // A 1x1 picture: 8x8 planes, every sample a copy of the pixel's values.
    const uint8_t pixel[4] = {c.b, c.g, c.r, 77};
    std::vector<uint8_t> y(64), cr(64), cb(64), a(64);
    VexaMakeSplitPlanes(pixel, 4, 1, 1, 8, 8, 8, 8, y.data(), cr.data(), cb.data(), a.data());
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(y[i], c.y) << c.name;
      ASSERT_EQ(cr[i], c.cr) << c.name;
      ASSERT_EQ(cb[i], c.cb) << c.name;
      ASSERT_EQ(a[i], 77) << c.name;
    }
  }
}

TEST(SplitPlanes, OddSizesPairTheLastRowAndColumnWithThemselves) {
  // 3x3 with a negative pitch (rows bottom-up in memory).
  const uint32_t w = 3, h = 3;
  std::vector<uint8_t> top = maketest::Picture(w, h, 5);
  std::vector<uint8_t> flipped(top.size());
  for (uint32_t r = 0; r < h; ++r)
    std::copy_n(&top[r * w * 4], w * 4, &flipped[(h - 1 - r) * w * 4]);
  std::vector<uint8_t> y(64), cr(64), cb(64), a(64);
  VexaMakeSplitPlanes(&flipped[(h - 1) * w * 4], -static_cast<int32_t>(w * 4), w, h, 8, 8, 8, 8,
                      y.data(), cr.data(), cb.data(), a.data());
  maketest::Planes ref = maketest::Split(top, w, h);
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t x = 0; x < 8; ++x) {
      const uint32_t sr = r < h ? r : h - 1, sx = x < w ? x : w - 1;
      ASSERT_EQ(y[r * 8 + x], ref.y[sr * w + sx]) << r << "," << x;
      ASSERT_EQ(a[r * 8 + x], ref.alpha[sr * w + sx]);
      const uint32_t cr2 = r < 2 ? r : 1, cx2 = x < 2 ? x : 1;
      ASSERT_EQ(cr[r * 8 + x], ref.cr[cr2 * 2 + cx2]);
    }
  // The lone last column's chroma is that pixel's own (its pair is itself).
  const uint8_t* p = &top[2 * 4];        // row 0, column 2
  const uint8_t* q = &top[(w + 2) * 4];  // row 1, column 2
  const int32_t rs = 2 * (p[2] + q[2]), gs = 2 * (p[1] + q[1]), bs = 2 * (p[0] + q[0]);
  EXPECT_EQ(cr[1],
            static_cast<uint8_t>((115081 * rs - 96468 * gs - 18612 * bs + 524287) / 1048576 + 128));
}

// The plain weighing the threaded one must match: a key picture 1.5 x its
// planes' entropy, an inter picture its changes against the picture before.
uint32_t PlainComplexity(const VexaCompressor& c, uint8_t* const planes[4],
                         uint8_t* const before[4], bool key) {
  const uint32_t yp = c.paddedWidth * c.paddedHeight, cp = c.chromaWidth * c.chromaHeight;
  const uint32_t bytes[4] = {yp, cp, cp, yp};
  const bool coded[4] = {true, !c.gray, !c.gray, c.alpha != 0};
  uint32_t sum = 0;
  for (int k = 0; k < 4; ++k) {
    if (!coded[k]) continue;
    sum += key ? VexaPlaneEntropy(planes[k], bytes[k])
               : VexaChangedPixelEntropy(planes[k], before[k], bytes[k]);
  }
  return key ? (3 * sum) >> 1 : sum;
}

// A key picture weighs its planes' entropy by 1.5; an inter picture its
// changes; busier pictures weigh more.
TEST(Complexity, BusierPicturesWeighMore) {
  const uint32_t w = 16, h = 16;
  std::vector<uint32_t> counts(kVexaMakePictureParts * 257);
  VexaCompressor c{};
  c.width = w;
  c.height = h;
  c.pitch = static_cast<int32_t>(w * 4);
  c.paddedWidth = c.paddedHeight = 16;
  c.chromaWidth = c.chromaHeight = 8;
  c.pictureCounts = counts.data();
  const std::vector<uint8_t> flat(w * h * 4, 100);
  std::vector<uint8_t> busy(w * h * 4);
  uint32_t s = 1;
  for (auto& v : busy) v = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24);
  // The picture before: the flat picture's planes.
  std::vector<uint8_t> before[4], planes[4];
  for (int k = 0; k < 4; ++k) {
    before[k].assign(k == 1 || k == 2 ? 64 : 256, 0);
    planes[k].assign(before[k].size(), 0);
  }
  uint8_t* const b[4] = {before[0].data(), before[1].data(), before[2].data(), before[3].data()};
  VexaMakeSplitPlanes(flat.data(), c.pitch, w, h, 16, 16, 8, 8, b[0], b[1], b[2], b[3]);
  const auto weigh = [&](const std::vector<uint8_t>& picture, bool key) {
    VexaQueueSlot slot{};
    slot.key = key;
    for (int k = 0; k < 4; ++k) slot.planes[k] = planes[k].data();
    VexaMakeQueuePicture(&c, &slot, b, picture.data());
    return slot.complexity;
  };
  EXPECT_EQ(weigh(flat, true), 0u);
  EXPECT_EQ(weigh(flat, false), 0u);
  const uint32_t key = weigh(busy, true);
  const uint32_t inter = weigh(busy, false);
  EXPECT_GT(key, 0u);
  EXPECT_GT(inter, 0u);
  // Gray leaves the chroma planes out; alpha adds its plane.
  c.gray = 1;
  EXPECT_LT(weigh(busy, true), key);
  c.gray = 0;
  c.alpha = 1;
  EXPECT_GT(weigh(busy, true), key);
}

// A queued picture split in bands of rows and weighed in parts on the trial
// threads gets the planes and the complexity of the plain split and weighing:
// odd and large sizes (several bands and parts), key and inter pictures, gray
// and alpha, one worker and many, kept threads and none.
TEST(Complexity, QueuedPictureOnTheThreadsEqualsThePlainSplit) {
  struct Size {
    uint32_t w, h;
  };
  VexaWorkerPool* pool = VexaWorkerPoolCreate();
  ASSERT_NE(pool, nullptr);
  const uint32_t saved = VexaMakeSetMaxCPUs(0);  // refused: reads the count
  std::vector<uint32_t> counts(kVexaMakePictureParts * 257);
  for (const Size size : {Size{37, 23}, Size{2, 1}, Size{1000, 330}})
    for (uint32_t options = 0; options < 3; ++options) {
      VexaCompressor c{};
      c.width = size.w;
      c.height = size.h;
      c.pitch = static_cast<int32_t>(size.w * 4);
      c.paddedWidth = (size.w + 7) & ~7u;
      c.paddedHeight = (size.h + 7) & ~7u;
      c.chromaWidth = (((size.w + 1) / 2) + 7) & ~7u;
      c.chromaHeight = (((size.h + 1) / 2) + 7) & ~7u;
      c.gray = options == 1;
      c.alpha = options == 2;
      const size_t yp = size_t{c.paddedWidth} * c.paddedHeight,
                   cp = size_t{c.chromaWidth} * c.chromaHeight;
      std::vector<uint8_t> plain[4], queued[4], before[4];
      for (int k = 0; k < 4; ++k) {
        const size_t n = k == 1 || k == 2 ? cp : yp;
        plain[k].assign(n, 0);
        queued[k].assign(n, 0);
        before[k].assign(n, static_cast<uint8_t>(60 + k));
      }
      for (uint32_t frame = 0; frame < 2; ++frame) {
        const std::vector<uint8_t> picture = maketest::Picture(size.w, size.h, 3 + frame);
        uint8_t* const p[4] = {plain[0].data(), plain[1].data(), plain[2].data(), plain[3].data()};
        uint8_t* const b[4] = {before[0].data(), before[1].data(), before[2].data(),
                               before[3].data()};
        VexaMakeSplitPlanes(picture.data(), c.pitch, c.width, c.height, c.paddedWidth,
                            c.paddedHeight, c.chromaWidth, c.chromaHeight, p[0], p[1], p[2], p[3]);
        const bool key = frame == 0;
        const uint32_t complexity = PlainComplexity(c, p, b, key);
        for (uint32_t workers : {1u, 3u, 8u})
          for (VexaWorkerPool* kept : {static_cast<VexaWorkerPool*>(nullptr), pool}) {
            VexaMakeSetMaxCPUs(workers);
            c.coder.pool = kept;
            c.pictureCounts = counts.data();
            VexaQueueSlot slot{};
            slot.key = key;
            for (int k = 0; k < 4; ++k) {
              std::fill(queued[k].begin(), queued[k].end(), 0xEE);
              slot.planes[k] = queued[k].data();
            }
            VexaMakeQueuePicture(&c, &slot, b, picture.data());
            for (int k = 0; k < 4; ++k)
              ASSERT_EQ(queued[k], plain[k]) << size.w << "x" << size.h << " plane " << k;
            ASSERT_EQ(slot.complexity, complexity)
                << size.w << "x" << size.h << " options " << options;
          }
      }
    }
  VexaMakeSetMaxCPUs(saved);
  VexaWorkerPoolClose(pool);
}

}  // namespace
