// The frame pipeline end to end: key and inter frames of a moving clip decode
// in our decoder to the encoder's reconstruction, the stored squared errors
// equal the decoder-side ones, the bytes do not depend on the worker count,
// and the bytes spent follow the budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "clip.h"
#include "coder_harness.h"
#include "encoder/workers/worker_pool.h"
#include "plane_decode.h"

namespace {

// Sums over a's length, so b must hold at least that many bytes. A 96x64 plane at the worst
// difference of 255 gives 6144 * 65025, about 4.0e8, which fits the 32-bit sum the compressor's
// errors use.
uint32_t SquaredError(const std::vector<uint8_t>& a, const uint8_t* b) {
  uint32_t s = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int d = static_cast<int>(a[i]) - b[i];
    s += static_cast<uint32_t>(d * d);
  }
  return s;
}

// planes gets four entries per frame, in plane order, with empty ones for uncoded planes, so
// comparing two runs' planes compares every plane of every frame.
struct ClipRun {
  std::vector<std::vector<uint8_t>> planes;  // coded bytes, per frame and plane
  std::vector<uint32_t> frameBytes;
};

// Encodes frames of the clip (the first a key frame, then every keyEvery-th),
// checking every plane against our decoder.
// outputTenths: output buffers of that many tenths of a plane (0: the plane
// encoder's worst case); yOutputBytes: a Y buffer of that size (0: as the rest).
ClipRun EncodeClip(uint32_t width, uint32_t height, bool gray, bool alpha, uint32_t workers,
                   uint32_t frames, uint32_t budget, uint32_t features, bool check,
                   uint32_t outputTenths = 0, uint32_t yOutputBytes = 0,
                   VexaWorkerPool* pool = nullptr) {
  TestCoder tc(width, height, gray, alpha, workers);
  tc.coder.features = features;
  tc.coder.pool = pool;
  for (uint32_t k = 0; k < 4; ++k) {
    // For example, 11 tenths of a 96x64 Y plane is 6144 * 11 / 10 = 6758 bytes, and of its 48x32
    // chroma planes 1689.
    if (outputTenths) tc.coder.outputBytes[k] = tc.Width(k) * tc.Height(k) * outputTenths / 10;
    // Set after outputTenths, so a Y size given here wins over the tenths.
    if (k == kVexaPlaneY && yOutputBytes) tc.coder.outputBytes[k] = yOutputBytes;
  }
  ClipRun run;
  std::vector<uint8_t> decoded[4];
  // Zeroed like the encoder's reference buffers, so the decoder's first reference matches the
  // encoder's. Each frame's decoded plane replaces it afterwards.
  for (uint32_t k = 0; k < 4; ++k) decoded[k].assign(size_t{tc.Width(k)} * tc.Height(k), 0);
  for (uint32_t t = 0; t < frames; ++t) {
    const TestClipFrame f =
        MakeTestClipFrame(width, height, tc.coder.chromaWidth, tc.coder.chromaHeight, t);
    const uint8_t* src[4] = {f.planes[0].data(), f.planes[1].data(), f.planes[2].data(),
                             f.planes[3].data()};
    uint32_t sizes[4], errors[4];
    // Key frames fall at frames 0 and 4 only, whatever the frame count. With five frames, three
    // inter frames come between two key frames.
    const bool key = t == 0 || t == 4;
    EXPECT_EQ(tc.Compress(src, key, budget, sizes, errors), 1u);
    uint32_t total = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      // Copied even when the size is 0, which keeps four entries per frame.
      run.planes.emplace_back(tc.outs[k].begin(), tc.outs[k].begin() + sizes[k]);
      total += sizes[k];
      if (!tc.Coded(k)) {
        EXPECT_EQ(sizes[k], 0u);
        EXPECT_EQ(errors[k], 0u);
        continue;
      }
      EXPECT_GT(sizes[k], 0u);
      EXPECT_EQ(sizes[k] % 4, 0u);
      if (!check) continue;
      const std::string what = "frame " + std::to_string(t) + " plane " + std::to_string(k);
      uint32_t end = 0;
      const uint32_t step = (k == kVexaPlaneCr || k == kVexaPlaneCb) ? 2 : 1;
      // Decodes against the previous frame's decoded plane, and end reports how many bytes the
      // decoder used, which must be the whole coded size.
      std::vector<uint8_t> out = DecodeTestPlane(tc.outs[k].data(), sizes[k], decoded[k].data(),
                                                 tc.Width(k), tc.Height(k), step, &end);
      EXPECT_EQ(end, sizes[k]) << what;
      const uint8_t* recon = tc.Current(k);
      size_t bad = 0;
      while (bad < out.size() && out[bad] == recon[bad]) ++bad;
      EXPECT_EQ(bad, out.size()) << what << ": decoded differs from the reconstruction";
      // With the decoded plane equal to the reconstruction, this checks that the compressor's
      // stored error is the source against its own reconstruction.
      EXPECT_EQ(errors[k], SquaredError(f.planes[k], out.data())) << what;
      decoded[k] = out;
    }
    run.frameBytes.push_back(total);
  }
  return run;
}

TEST(CompressFrame, KeyAndInterFramesDecodeToTheReconstruction) {
  struct Case {
    const char* name;
    uint32_t width, height;
    bool gray, alpha;
    uint32_t budget, features;
    // These default to 0, so the last two cases set outputTenths 11 and yOutputBytes 900 by
    // position.
    uint32_t outputTenths = 0, yOutputBytes = 0;
  } cases[] = {
      {"colour", 96, 64, false, false, 3000, 0},
      {"colour sse2", 96, 64, false, false, 3000, 0x8000000F},
      {"gray", 64, 48, true, false, 1500, 0},
      {"alpha, odd block rows", 80, 72, false, true, 4000, 0},
      {"gray with alpha", 48, 40, true, true, 2000, 0},
      {"tight budget", 96, 64, false, false, 200, 0},
      {"rich budget", 96, 64, false, false, 60000, 0},
      {"output buffers of 11/10 of a plane", 96, 64, false, true, 60000, 0, 11},
      {"a Y buffer the choices overflow: the cheapest coding", 96, 64, false, false, 60000, 0, 0,
       900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two workers, five frames, with every plane decoded and compared.
    EncodeClip(c.width, c.height, c.gray, c.alpha, 2, 5, c.budget, c.features, true, c.outputTenths,
               c.yOutputBytes);
  }
}

TEST(CompressFrame, BytesDoNotDependOnTheWorkerCount) {
  // The one-worker run is the reference. planes equality compares every frame's and plane's bytes.
  const ClipRun one = EncodeClip(112, 80, false, true, 1, 3, 5000, 0x8000000F, false);
  for (uint32_t workers : {2u, 8u}) {
    const ClipRun many = EncodeClip(112, 80, false, true, workers, 3, 5000, 0x8000000F, false);
    EXPECT_TRUE(many.planes == one.planes) << workers << " workers";
  }
  // Threads kept across the passes and frames, as the compressor keeps them.
  VexaWorkerPool* pool = VexaWorkerPoolCreate();
  ASSERT_NE(pool, nullptr);
  // One pool serves three runs whose worker counts go up and then down, so threads left from a
  // larger count must not change the bytes.
  for (uint32_t workers : {3u, 8u, 2u}) {
    const ClipRun kept =
        EncodeClip(112, 80, false, true, workers, 3, 5000, 0x8000000F, false, 0, 0, pool);
    EXPECT_TRUE(kept.planes == one.planes) << workers << " workers on kept threads";
  }
  VexaWorkerPoolClose(pool);
}

TEST(CompressFrame, PlainAndVectorKernelsWriteTheSameBytes) {
  // Both use one worker, so only the features word differs.
  const ClipRun plain = EncodeClip(96, 64, false, false, 1, 4, 4000, 0, false);
  const ClipRun sse2 = EncodeClip(96, 64, false, false, 1, 4, 4000, 0x8000000F, false);
  EXPECT_TRUE(plain.planes == sse2.planes);
}

TEST(CompressFrame, BytesSpentTrackTheBudget) {
  uint32_t previous = 0;
  for (uint32_t budget : {600u, 1500u, 3000u, 6000u, 12000u}) {
    const ClipRun run = EncodeClip(128, 96, false, false, 2, 3, budget, 0x8000000F, false);
    uint32_t inter = 0;
    // Frame 0 is a key frame and is left out; only the inter frames form the mean.
    for (size_t t = 1; t < run.frameBytes.size(); ++t) inter += run.frameBytes[t];
    // Three frames give two inter frames, so the divisor is 2.
    const uint32_t mean = inter / static_cast<uint32_t>(run.frameBytes.size() - 1);
    // The mean must rise strictly with each larger budget.
    EXPECT_GT(mean, previous) << "budget " << budget;
    // The allocation prices bits with the models' estimates: within a factor
    // of two of the budget once the budget is above the cost of the cheapest
    // choices.
    if (budget >= 1500) {
      // For budget 3000, for example, the mean must lie strictly between 1500 and 6000.
      EXPECT_LT(mean, 2 * budget) << "budget " << budget;
      EXPECT_GT(mean, budget / 2) << "budget " << budget;
    }
    previous = mean;
  }
}

TEST(CompressFrame, ReportsEveryStageAndPassesOnCancel) {
  TestCoder tc(64, 48, false, true, 1);
  // Static so that the lambda needs no capture and can convert to the plain function pointer the
  // coder stores.
  static std::vector<std::string> texts;
  texts.clear();
  tc.coder.progress = [](int32_t kind, void*, const char* text) VEXA_WINAPI -> int32_t {
    EXPECT_EQ(kind, 1);
    texts.push_back(text);
    // Nonzero only on the third report. The frame still ends with a result of 1, all thirteen
    // reports and an alpha plane, while the cancel word reads 1.
    return texts.size() == 3;
  };
  const TestClipFrame f = MakeTestClipFrame(64, 48, tc.coder.chromaWidth, tc.coder.chromaHeight, 0);
  const uint8_t* src[4] = {f.planes[0].data(), f.planes[1].data(), f.planes[2].data(),
                           f.planes[3].data()};
  uint32_t sizes[4], errors[4];
  EXPECT_EQ(tc.Compress(src, true, 2000, sizes, errors), 1u);
  const std::vector<std::string> expected = {"Compressing Y plane",
                                             "Compressing Cr plane",
                                             "Compressing Cb plane",
                                             "Compressing alpha plane",
                                             "Compressing Y high-plane",
                                             "Compressing Cr high-plane",
                                             "Compressing alpha high-plane",
                                             "Allocating bandwidth",
                                             "Merging multi-resolution planes",
                                             "Encoding Y plane",
                                             "Encoding Cr plane",
                                             "Encoding Cb plane",
                                             "Encoding alpha plane"};
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(tc.cancel, 1u);
  EXPECT_EQ(tc.progressFrame, 0xFFFFFFFFu);
  EXPECT_GT(sizes[kVexaPlaneAlpha], 0u);
}

TEST(CompressFrame, FailsWhenEvenTheCheapestCodingDoesNotFit) {
  TestCoder tc(64, 48, false, false, 1);
  // Too small for Cb's cheapest coding. The alpha source is null because alpha is off.
  tc.coder.outputBytes[kVexaPlaneCb] = 16;
  const TestClipFrame f = MakeTestClipFrame(64, 48, tc.coder.chromaWidth, tc.coder.chromaHeight, 0);
  const uint8_t* src[4] = {f.planes[0].data(), f.planes[1].data(), f.planes[2].data(), nullptr};
  uint32_t sizes[4], errors[4];
  const uint32_t before = tc.coder.current[kVexaPlaneY];
  EXPECT_EQ(tc.Compress(src, true, 2000, sizes, errors), 0u);
  // A failed frame leaves Y's current index as it was, so the reference buffers do not switch.
  EXPECT_EQ(tc.coder.current[kVexaPlaneY], before);
}

// The caller's side work runs in the frame's pass, and the budget it gives
// is the frame's: the same bytes as that budget given outright. A frame that
// fails before its pass still runs it.
struct Side {
  // Atomic, so counts from items run on several pool threads are not lost.
  std::atomic<uint32_t> items{0};
  uint32_t budgets = 0;
  uint32_t itemsAtBudget = 0;
};

// Each call counts one item. The second argument is ignored.
void SideItem(void* task, uint32_t) {
  static_cast<Side*>(task)->items.fetch_add(1);
}

uint32_t SideBudget(void* context) {
  Side* side = static_cast<Side*>(context);
  ++side->budgets;
  // Records how many items had run when the budget was asked for.
  side->itemsAtBudget = side->items.load();
  // The plain coder's budget, so both coders should write the same bytes.
  return 2500;
}

TEST(CompressFrame, SideWorkRunsInThePassAndGivesTheBudget) {
  for (uint32_t workers : {1u, 4u}) {
    TestCoder plain(96, 64, false, false, workers), sided(96, 64, false, false, workers);
    VexaWorkerPool* pool = VexaWorkerPoolCreate();
    sided.coder.pool = pool;
    Side side;
    // 40 + 7 = 47 items per frame.
    const VexaPoolStage stages[2] = {{40, SideItem, &side, 0}, {7, SideItem, &side, 1}};
    const VexaFrameSideWork work{stages, 2, SideBudget, &side};
    for (uint32_t t = 0; t < 3; ++t) {
      const TestClipFrame f =
          MakeTestClipFrame(96, 64, plain.coder.chromaWidth, plain.coder.chromaHeight, t);
      const uint8_t* src[4] = {f.planes[0].data(), f.planes[1].data(), f.planes[2].data(), nullptr};
      uint32_t sizes[4], errors[4], sidedSizes[4], sidedErrors[4];
      ASSERT_EQ(plain.Compress(src, t == 0, 2500, sizes, errors), 1u);
      // Done by hand because Compress has no side-work argument. These are the same estimates
      // Compress runs.
      for (VexaRateModel& m : sided.coder.models) VexaRateModelEstimate(&m);
      ASSERT_EQ(
          VexaCompressVideoFrame(&sided.coder, src, t == 0, 0, sidedSizes, sidedErrors, &work), 1u);
      EXPECT_EQ(side.budgets, t + 1);
      // side lives across frames, so the count is cumulative: 47, 94, 141. Every item, up to this
      // frame's, has run before the budget is asked for.
      EXPECT_EQ(side.itemsAtBudget, 47 * (t + 1)) << "the budget before the side work was done";
      // Only Y, Cr and Cb, as alpha is off.
      for (uint32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(sidedSizes[k], sizes[k]) << workers << " workers, frame " << t;
        EXPECT_TRUE(std::equal(plain.outs[k].begin(), plain.outs[k].begin() + sizes[k],
                               sided.outs[k].begin()))
            << workers << " workers, frame " << t << " plane " << k;
      }
    }
    // Without its Y source the frame fails at once; the side work still runs.
    const uint8_t* none[4] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t sizes[4], errors[4];
    // A fourth call brings the totals to 188 items and four budget calls, so a frame that fails
    // still runs its side work and asks for the budget.
    EXPECT_EQ(VexaCompressVideoFrame(&sided.coder, none, 0, 0, sizes, errors, &work), 0u);
    EXPECT_EQ(side.items.load(), 47u * 4);
    EXPECT_EQ(side.budgets, 4u);
    // Closed per worker count. The plain coder never gets a pool.
    VexaWorkerPoolClose(pool);
  }
}

}  // namespace
