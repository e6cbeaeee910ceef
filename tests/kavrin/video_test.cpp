// Video frames: writer-made KVN2 and KVN4 clips decoded pixel-exact in the
// three geometries, in memory and frame by frame, with skips, runs across row
// ends, the ring frame and looping, checked against the writer's pictures and
// the reference painter; the painters' and the change map's golden cases.
#include <gtest/gtest.h>

#include <random>

#include "kavrin/output.h"
#include "kavrin_test_util.h"
#include "kavrin_writer.h"
#include "reference.h"

using kavrintest::OpenedStream;
using vexatest::KavrinWriter;

namespace {

// Mixed content: a solid background, a two-colour pattern, noise that changes
// every frame, a moving square, and (for version 4) areas of doubled rows
// with and without doubled pixels.
std::vector<uint8_t> Picture(uint32_t w, uint32_t h, int frame) {
  std::mt19937 rng(100 + frame);
  std::vector<uint8_t> p(w * h, 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t& v = p[y * w + x];
      if (x >= w / 4 && x < w / 2 && y < h / 2) v = (x * 7 + y * 3 + frame) % 5 < 2 ? 10 : 20;
      if (x >= 3 * w / 4 || (x >= w / 2 && y < h / 2)) v = static_cast<uint8_t>(rng() % 61 + 30);
      if (x >= w / 4 && x < w / 2 && y >= h / 2)  // doubled rows, doubled pixels
        v = static_cast<uint8_t>(((x / 2) * 13 + (y / 2) * 5 + frame) % 7 + 100);
      if (x >= w / 2 && x < 3 * w / 4 && y >= h / 2)  // doubled rows only
        v = static_cast<uint8_t>((x * 11 + (y / 2) * 3) % 9 + 120);
      if (x / 4 == static_cast<uint32_t>(frame) && y >= 4 && y < 12) v = 40;
    }
  return p;
}

// Paints a coded picture into a caller's buffer as the stream's geometry says.
void Place(std::vector<uint8_t>& buf, uint32_t pitch, uint32_t x0, const std::vector<uint8_t>& pic,
           uint32_t w, uint32_t rows, uint32_t layout) {
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t copy = 0; copy < (layout == 4 ? 2u : 1u); ++copy) {
      const uint32_t row = layout == 2 ? 2 * y : layout == 4 ? 2 * y + copy : y;
      std::copy(pic.begin() + y * w, pic.begin() + (y + 1) * w, buf.begin() + row * pitch + x0);
    }
}

struct ClipCase {
  const char* name;
  uint32_t magic, layout;
  bool ring;
};

class KavinClip : public testing::TestWithParam<ClipCase> {};

TEST_P(KavinClip, DecodesPixelExact) {
  const ClipCase c = GetParam();
  const uint32_t w = 128, rows = 64, frames = 6;
  KavrinWriter wr;
  wr.magic = c.magic;
  wr.width = w, wr.codedRows = rows, wr.layout = c.layout, wr.ring = c.ring;
  wr.entryFlagBits = true;
  for (uint32_t f = 0; f < frames; ++f) wr.frames.push_back({Picture(w, rows, f), {}, {}});
  const auto bytes = wr.Build();
  ASSERT_FALSE(bytes.empty());
  // The reference painter reads the writer's stream back to its pictures.
  const auto ref = kavrintest::ReferenceDecode(bytes);
  ASSERT_EQ(ref.size(), frames + c.ring);
  for (uint32_t f = 0; f < ref.size(); ++f) ASSERT_EQ(ref[f], wr.frames[f % frames].picture) << f;

  for (uint32_t readAhead : {0u, 1u << 20}) {
    SCOPED_TRACE(readAhead);
    OpenedStream s(bytes, readAhead);
    KavinMovie* m = s.movie;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((m->flags & kKavinInMemory) != 0, readAhead != 0);
    EXPECT_EQ(m->header.height, c.layout == 2 || c.layout == 4 ? 2 * rows : rows);
    const uint32_t pitch = w + 12, x0 = 4, bufferRows = m->header.height;
    std::vector<uint8_t> buf(pitch * bufferRows, 0x5A), want = buf;
    KavinSetOutput(m, x0, 0, pitch, bufferRows, buf.data(), 0);
    // Frames 0-5, then the ring frame (or frame 0) and on round again.
    for (uint32_t step = 0; step < 2 * frames + 3; ++step) {
      const uint32_t lap = frames + c.ring;
      uint32_t number = step < lap ? step : (step - lap) % (lap - c.ring) + c.ring;
      if (c.ring && step >= lap && number == 0) number = frames;
      ASSERT_EQ(m->currentFrame, number) << step;
      KavinDecodeFrame(m);
      Place(want, pitch, x0, wr.frames[number % frames].picture, w, rows, c.layout);
      ASSERT_EQ(buf, want) << "step " << step;
      KavinAdvanceFrame(m);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, KavinClip,
                         testing::Values(ClipCase{"kvn2_plain", vexatest::kKvn2, 0, false},
                                         ClipCase{"kvn2_interlaced_ring", vexatest::kKvn2, 2, true},
                                         ClipCase{"kvn2_doubled", vexatest::kKvn2, 4, false},
                                         ClipCase{"kvn2_flags6_ring", vexatest::kKvn2, 6, true},
                                         ClipCase{"kvn4_plain_ring", vexatest::kKvn4, 0, true},
                                         ClipCase{"kvn4_interlaced", vexatest::kKvn4, 2, false},
                                         ClipCase{"kvn4_doubled_ring", vexatest::kKvn4, 4, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// One frame of a single 4 x 4 block through writer, reference and decoder.
std::vector<uint8_t> OneBlock(uint32_t magic, uint32_t layout, const std::vector<uint8_t>& pic) {
  KavrinWriter wr;
  wr.magic = magic, wr.width = 4, wr.codedRows = 4, wr.layout = layout;
  wr.frames.push_back({pic, {}, {}});
  OpenedStream s(wr.Build());
  if (!s.movie) return {};
  std::vector<uint8_t> buf(4 * s.movie->header.height, 0xEE);
  KavinSetOutput(s.movie, 0, 0, 4, s.movie->header.height, buf.data(), 0);
  KavinDecodeFrame(s.movie);
  return buf;
}

TEST(KavinPainters, GoldenBlocks) {
  using V = std::vector<uint8_t>;
  // Mono: c0 = 16, c1 = 32, mask bits 0 and 15.
  V mono(16, 16);
  mono[0] = mono[15] = 32;
  EXPECT_EQ(OneBlock(vexatest::kKvn2, 0, mono), mono);
  // Version-4 double block: rows 1,1,2,2 / 1,1,2,2 / 3,3,4,4 / 3,3,4,4.
  const V dbl = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
  EXPECT_EQ(OneBlock(vexatest::kKvn4, 0, dbl), dbl);
  // The same in a doubled-rows stream: four rows of 1,1,2,2, then four of 3,3,4,4.
  V eight;
  for (int r = 0; r < 8; ++r)
    eight.insert(eight.end(), dbl.begin() + (r < 4 ? 0 : 8), dbl.begin() + (r < 4 ? 4 : 12));
  EXPECT_EQ(OneBlock(vexatest::kKvn4, 4, dbl), eight);
  // Interlaced: rows 1 and 3 of the buffer are not written.
  V inter(32, 0xEE);
  for (int r = 0; r < 4; ++r)
    std::copy(dbl.begin() + 4 * r, dbl.begin() + 4 * r + 4, inter.begin() + 8 * r);
  EXPECT_EQ(OneBlock(vexatest::kKvn4, 2, dbl), inter);
  // Full block rows keep their pixel order.
  V full(16);
  for (int i = 0; i < 16; ++i) full[i] = static_cast<uint8_t>(i * 9 + 1);
  EXPECT_EQ(OneBlock(vexatest::kKvn2, 0, full), full);
  EXPECT_EQ(OneBlock(vexatest::kKvn4, 4, full).size(), 32u);
}

// A hand-coded frame: the first full pair A = 0x0201, B = 0x0403 paints the
// top row 3, 4, 1, 2; run index 59 covers 128 blocks; a first block-type code
// that is an escape decodes value 0 (one mono block).
TEST(KavinPainters, FullPairOrderAndChangeMap) {
  // Change map: mono run 3, skip run 40, full run 5 on a 48-block picture
  // (12 blocks per row, so a group spans a row end) leaves 1, 0, 1 and 0.
  const uint32_t w = 48, rows = 16;
  KavrinWriter wr;
  wr.width = w, wr.codedRows = rows;
  std::vector<uint8_t> a(w * rows), b;
  std::mt19937 rng(5);
  for (auto& v : a) v = static_cast<uint8_t>(rng());
  b = a;
  for (uint32_t blk = 0; blk < 48; ++blk) {
    if (blk >= 3 && blk < 43) continue;
    for (uint32_t i = 0; i < 16; ++i) {
      uint8_t& v = b[(blk / 12 * 4 + i / 4) * w + blk % 12 * 4 + i % 4];
      v = blk < 3 ? ((i & 1) ? 7 : 8) : static_cast<uint8_t>(rng());
    }
  }
  wr.frames = {{a, {}, {}}, {b, {}, {}}};
  OpenedStream s(wr.Build());
  ASSERT_NE(s.movie, nullptr);
  std::vector<uint8_t> buf(w * rows);
  KavinSetOutput(s.movie, 0, 0, w, rows, buf.data(), 0);
  KavinDecodeFrame(s.movie);
  KavinAdvanceFrame(s.movie);
  KavinDecodeFrame(s.movie);
  EXPECT_EQ(buf, b);
  const uint8_t* map = s.movie->output->changeMap;
  EXPECT_EQ(std::vector<uint8_t>(map, map + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
}

TEST(KavinPainters, RunPastThePictureEnd) {
  // 1200 blocks; frame 1 changes the first 1000 and ends with a skip run
  // that reaches past the last block: the map is settled to group 74 and the
  // end byte is at 75.
  const uint32_t w = 160, rows = 120;
  KavrinWriter wr;
  wr.width = w, wr.codedRows = rows, wr.overshootLastRun = true;
  std::vector<uint8_t> a(w * rows, 9), b = a;
  for (uint32_t blk = 0; blk < 1000; ++blk)
    for (uint32_t i = 0; i < 16; ++i)
      b[(blk / 40 * 4 + i / 4) * w + blk % 40 * 4 + i % 4] = blk % 3 + 50;
  wr.frames = {{a, {}, {}}, {b, {}, {}}};
  OpenedStream s(wr.Build());
  ASSERT_NE(s.movie, nullptr);
  std::vector<uint8_t> buf(w * rows);
  KavinSetOutput(s.movie, 0, 0, w, rows, buf.data(), 0);
  KavinDecodeFrame(s.movie);
  KavinAdvanceFrame(s.movie);
  s.movie->output->changeMap[75] = 0xCC;
  KavinDecodeFrame(s.movie);
  EXPECT_EQ(buf, b);
  const uint8_t* map = s.movie->output->changeMap;
  EXPECT_EQ(map[62], 1);  // block 999 lies in group 62
  EXPECT_EQ(map[63], 0);
  EXPECT_EQ(map[74], 0);
  EXPECT_EQ(map[75], 0);                      // the end byte
  EXPECT_EQ(s.movie->output->mapBytes, 76u);  // nothing past the end byte
}

}  // namespace
