// HuffEncoder: golden tree streams, the tie rule, escapes, limits, and random
// 8-bit and 16-bit streams read back by the test-side tree reader.
#include "utility/huffman/huff_encoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "huff_tree_reader.h"
#include "temp_dir.h"
#include "utility/qel_file/qel_file.h"

namespace {

// Bytes of a bit sequence given as (value, bit count) fields, LSB first.
std::vector<uint8_t> Pack(std::initializer_list<std::pair<uint32_t, int>> fields) {
  std::vector<uint8_t> out;
  size_t bit = 0;
  for (auto [value, n] : fields)
    for (int i = 0; i < n; ++i, ++bit) {
      if (bit / 8 >= out.size()) out.push_back(0);
      if ((value >> i) & 1) out[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
  return out;
}

// A QELFile in a private folder; Bytes() closes it and returns its content.
class Output {
 public:
  Output() : name_(dir_.File("huff.bin")), file_(QELFileCreate(0, name_.c_str())) {}
  ~Output() {
    if (file_) QELFileClose(file_);
  }
  QELFile* file() { return file_; }
  std::vector<uint8_t> Bytes() {
    QELFileClose(file_);
    file_ = nullptr;
    std::ifstream in(name_, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  }

 private:
  vexatest::TempDir dir_;
  std::string name_;
  QELFile* file_;
};

struct Encoder {
  explicit Encoder(bool eightBit, QELFile* out) : e(HuffOpen(eightBit)) {
    HuffSetOutput(e, out);
    HuffInitStats(e);
  }
  ~Encoder() { HuffClose(e); }
  HuffEncoder* e;
};

TEST(HuffEncoder, GoldenByteTrees) {
  {
    Output out;
    Encoder h(true, out.file());
    EXPECT_EQ(HuffStartEncode(h.e), 12);
    EXPECT_EQ(out.Bytes(), Pack({{0, 1}}));
  }
  {
    Output out;
    Encoder h(true, out.file());
    for (int i = 0; i < 4; ++i) HuffAddStat(h.e, 0x41);
    EXPECT_EQ(HuffStartEncode(h.e), 20);
    HuffEncode(h.e, 0x41);  // a single symbol takes no bits
    EXPECT_EQ(h.e->bitsCoded, 0u);
    EXPECT_EQ(h.e->bytesCoded, 1u);
    EXPECT_EQ(out.Bytes(), Pack({{1, 1}, {0, 1}, {0x41, 8}, {0, 1}}));
  }
  {
    Output out;
    Encoder h(true, out.file());
    for (int i = 0; i < 3; ++i) HuffAddStat(h.e, 0x20);
    for (int i = 0; i < 5; ++i) HuffAddStat(h.e, 0x10);
    EXPECT_EQ(HuffStartEncode(h.e), 24);
    HuffEncode(h.e, 0x10);
    HuffEncode(h.e, 0x20);
    HuffEncode(h.e, 0x20);
    EXPECT_EQ(out.Bytes(), Pack({{1, 1},
                                 {1, 1},
                                 {0, 1},
                                 {0x10, 8},
                                 {0, 1},
                                 {0x20, 8},
                                 {0, 1},
                                 {0, 1},
                                 {1, 1},
                                 {1, 1}}));
  }
}

TEST(HuffEncoder, TieRuleFixesTheTreeShape) {
  // Four symbols counted once each: the node of 3 and 4 takes the front and
  // symbol 1 moves to the end, so the second node is (2, 1), not (1, 2).
  Output out;
  Encoder h(true, out.file());
  for (uint32_t s : {1, 2, 3, 4}) HuffAddStat(h.e, s);
  EXPECT_EQ(HuffStartEncode(h.e), 40);
  EXPECT_EQ(out.Bytes(), Pack({{1, 1},
                               {1, 1},
                               {1, 1},
                               {0, 1},
                               {3, 8},
                               {0, 1},
                               {4, 8},
                               {1, 1},
                               {0, 1},
                               {2, 8},
                               {0, 1},
                               {1, 8},
                               {0, 1}}));
  EXPECT_EQ(h.e->lengths[3], 2);
  EXPECT_EQ(h.e->codes[1], 3u);
  EXPECT_EQ(h.e->codes[4], 2u);  // path 0 then 1: the root's branch in bit 0
}

TEST(HuffEncoder, GoldenWordTreesAfterAbsentOnes) {
  // Three empty word trees and one of the single symbol 0x0703 in one stream.
  Output out;
  std::vector<int32_t> sizes;
  for (int t = 0; t < 4; ++t) {
    Encoder h(false, out.file());
    if (t == 3) HuffAddStat(h.e, 0x0703);
    sizes.push_back(HuffStartEncode(h.e));
  }
  QELFileByteAlign(out.file());
  EXPECT_EQ(sizes, (std::vector<int32_t>{12, 12, 12, 20}));
  EXPECT_EQ(out.Bytes(),
            (std::vector<uint8_t>{0xD8, 0x80, 0x0E, 0x00, 0x00, 0x04, 0x00, 0x08, 0x00, 0x00}));
}

TEST(HuffEncoder, EscapesAndSharedHighByte) {
  // Repeats of 31 or fewer give the escapes no code; repeats are then coded
  // as the symbols themselves. All symbols share high byte 0x12.
  Output out;
  Encoder h(false, out.file());
  std::vector<uint32_t> seq;
  for (int i = 0; i < 40; ++i) seq.push_back(0x1200 + (i * 7) % 11);
  for (int i = 0; i < 5; ++i) seq.push_back(0x1203);
  for (uint32_t s : seq) HuffAddStat(h.e, s);
  int32_t size = HuffStartEncode(h.e);
  EXPECT_EQ(h.e->escapes[0], 0u);
  EXPECT_EQ(h.e->escapes[1], 1u);
  for (uint32_t esc : h.e->escapes) EXPECT_EQ(h.e->lengths[esc], vexa::huff::kNoCode);
  for (uint32_t s : seq) HuffEncode(h.e, s);
  uint32_t expectedBits = 0;
  for (uint32_t s : seq) expectedBits += h.e->lengths[s];
  EXPECT_EQ(h.e->bitsCoded, expectedBits);  // no escape was written
  QELFileByteAlign(out.file());
  auto bytes = out.Bytes();
  vexatest::BitReader in(bytes.data(), bytes.size());
  vexatest::HuffTreeReader tree;
  ASSERT_TRUE(tree.Read(in, true));
  EXPECT_EQ(tree.StorageBytes(), size);
  EXPECT_EQ(tree.leaves(), 11u);
  EXPECT_EQ(tree.sub(1).leaves(), 1u);  // one high byte: its code takes no bits
  tree.ResetRecent();
  for (uint32_t s : seq) ASSERT_EQ(tree.Decode(in), s);
}

TEST(HuffEncoder, LimitsFailWithMinusOne) {
  Output out;
  {
    // Fibonacci counts make a tree 31 levels deep.
    Encoder h(true, out.file());
    uint32_t a = 1, b = 1;
    for (uint32_t s = 0; s < 33; ++s) {
      h.e->codes[s] = a;
      uint32_t c = a + b;
      a = b;
      b = c;
    }
    h.e->hasStatistics = 1;
    EXPECT_EQ(HuffStartEncode(h.e), -1);
    EXPECT_EQ(h.e->codeTooLong, 1);
  }
  {
    // Every 16-bit value used: no three unused values are left for escapes.
    Encoder h(false, out.file());
    for (uint32_t s = 0; s < 65536; ++s) HuffAddStat(h.e, s);
    EXPECT_EQ(HuffStartEncode(h.e), -1);
  }
  {
    // Symbols outside the table are not counted and not written.
    Encoder h(true, out.file());
    HuffAddStat(h.e, 256);
    EXPECT_EQ(HuffStartEncode(h.e), 12);
    HuffEncode(h.e, 1000);
    EXPECT_EQ(h.e->bitsCoded, 0u);
  }
}

TEST(HuffEncoder, RandomByteStreamsRoundTrip) {
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    Output out;
    Encoder h(true, out.file());
    std::geometric_distribution<int> skew(0.02 + 0.05 * round);
    std::vector<uint32_t> seq(5000 + round * 3000);
    for (auto& s : seq) s = static_cast<uint32_t>(skew(rng)) & 255;
    for (uint32_t s : seq) HuffAddStat(h.e, s);
    int32_t size = HuffStartEncode(h.e);
    for (uint32_t s : seq) HuffEncode(h.e, s);
    EXPECT_EQ(h.e->bytesCoded, seq.size());
    QELFilePutBits(out.file(), 0x5A, 7);  // whatever follows stays in place
    QELFileByteAlign(out.file());
    auto bytes = out.Bytes();
    vexatest::BitReader in(bytes.data(), bytes.size());
    vexatest::HuffTreeReader tree;
    ASSERT_TRUE(tree.Read(in, false));
    EXPECT_EQ(tree.StorageBytes(), size);
    for (size_t i = 0; i < seq.size(); ++i) ASSERT_EQ(tree.Decode(in), seq[i]) << i;
    EXPECT_EQ(in.Bits(7), 0x5Au);
    EXPECT_FALSE(in.overrun());
  }
}

TEST(HuffEncoder, RandomWordStreamsWithEscapesRoundTrip) {
  std::mt19937 rng(5);
  for (int round = 0; round < 4; ++round) {
    Output out;
    Encoder h(false, out.file());
    // Frames of values, many of them repeats of the last three values so the
    // escapes get codes; the recent values restart every frame.
    std::vector<std::vector<uint32_t>> frames(40);
    std::vector<uint32_t> recent = {0, 0, 0};
    uint32_t range = round == 3 ? 65536 : 300 << round;
    for (auto& frame : frames) {
      recent = {0, 0, 0};
      for (int i = 0; i < 300; ++i) {
        uint32_t r = rng() % 10;
        uint32_t v = r < 4 ? recent[r % 3] : static_cast<uint32_t>(rng() % range);
        if (round == 3 && v < 3) v = 3;  // keep low values free for the escapes
        frame.push_back(v);
        if (v != recent[0]) recent = {v, recent[0], recent[1]};
      }
    }
    for (auto& frame : frames) {
      HuffInitLasts(h.e);
      for (uint32_t v : frame) HuffAddStat(h.e, v);
    }
    int32_t size = HuffStartEncode(h.e);
    ASSERT_GT(size, 0);
    int coded = 0;
    for (uint32_t esc : h.e->escapes) coded += h.e->lengths[esc] != vexa::huff::kNoCode;
    EXPECT_GT(coded, 0) << round;
    for (auto& frame : frames) {
      HuffInitLasts(h.e);
      for (uint32_t v : frame) HuffEncode(h.e, v);
    }
    QELFileByteAlign(out.file());
    auto bytes = out.Bytes();
    vexatest::BitReader in(bytes.data(), bytes.size());
    vexatest::HuffTreeReader tree;
    ASSERT_TRUE(tree.Read(in, true));
    EXPECT_EQ(tree.StorageBytes(), size);
    for (auto& frame : frames) {
      tree.ResetRecent();
      for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(tree.Decode(in), frame[i]) << i;
    }
    EXPECT_FALSE(in.overrun());
  }
}

TEST(HuffEncoder, NearlyEveryWordValue) {
  // 65,533 values used: the last three are the escapes; the tree still builds.
  Output out;
  Encoder h(false, out.file());
  std::mt19937 rng(3);
  for (uint32_t s = 0; s < 65533; ++s) h.e->codes[s] = 1 + rng() % 1000;
  h.e->hasStatistics = 1;
  int32_t size = HuffStartEncode(h.e);
  EXPECT_EQ(size, 16 + 8 * 65532);
  EXPECT_EQ(h.e->escapes[0], 65533u);
  EXPECT_EQ(h.e->escapes[2], 65535u);
}

}  // namespace
