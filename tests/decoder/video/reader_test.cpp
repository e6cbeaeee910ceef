// The bit reader, code-table descriptions and chunk readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decoder/video/bundles.h"
#include "decoder/video/tables.h"
#include "plane_assembler.h"

namespace {

using vexatest::BitWriter;

// Tests the video decoder's bit reader, its code-table description reader and its chunk readers by
// building bit strings with a test BitWriter, decoding them and checking the results. Stream
// copies a writer's bytes and starts a reader over them. Bundle sets up a decoder bundle over a
// 4096-byte buffer filled with 0xEE and reads back the entries between its position and end. Each
// test checks one or more of these: decoded values, the reader's next word offset, its bits left,
// its overrun count, or a chunk result.
struct Stream {
  std::vector<uint8_t> bytes;
  VexaBitReader r;
  explicit Stream(const BitWriter& w) : bytes(w.Bytes()) {
    VexaBitReaderInit(r, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  }
};

struct Bundle {
  // The 0xEE fill makes bytes the reader never wrote look different from decoded zeros.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(4096, 0xEE);
  VexaBundle b;
  Bundle(VexaBundleKind kind, uint32_t width = 8) { VexaBundleInit(b, kind, buffer.data(), width); }
  // Signed 5-bit bundles are read as int8_t, so an offset such as -15 comes back negative instead
  // of as 241.
  std::vector<int> Values() const {
    std::vector<int> v;
    for (uint32_t i = b.position; i < b.end; ++i)
      v.push_back(b.isSigned && b.bitsPerValue == 5 ? static_cast<int8_t>(buffer[i]) : buffer[i]);
    return v;
  }
  // The buffer is indexed as int16_t, so position and end count 16-bit values here, not bytes.
  std::vector<int> DcValues() const {
    std::vector<int> v;
    for (uint32_t i = b.position; i < b.end; ++i)
      v.push_back(reinterpret_cast<const int16_t*>(buffer.data())[i]);
    return v;
  }
};

TEST(VideoBitReader, WordsAreTakenOnlyWhenTheirBitsAreUsed) {
  // Table 2 code of symbol 0 is "00" (2 bits) but the reader looks at 5.
  BitWriter w;
  w.Put(0x3FFF, 15);
  w.Put(0x7FFF, 15);
  w.Put(0, 2);   // the code, in the last two bits of word 0
  w.Put(1, 32);  // word 1
  Stream s(w);
  EXPECT_EQ(VexaBitRead(s.r, 15), 0x3FFFu);
  EXPECT_EQ(VexaBitRead(s.r, 15), 0x7FFFu);
  // next is the byte offset of the next word to take. The 30 bits came from word 0, so word 0 has
  // been taken and next points at word 1.
  EXPECT_EQ(s.r.next, 4u);
  // The lookup wants 5 bits but only 2 remain in word 0, so it peeks at word 1. The code it finds
  // is only 2 bits long, so only word 0's last 2 bits are consumed.
  EXPECT_EQ(VexaBitReadCode(s.r, VexaCodeLookup[2], 5), 0);
  EXPECT_EQ(s.r.next, 4u);  // the looked-at word stays untaken
  // Bits come out lowest first, so the first bit of word 1 is the 1 written at 49. Taking word 1
  // moves next to 8.
  EXPECT_EQ(VexaBitRead(s.r, 1), 1u);
  EXPECT_EQ(s.r.next, 8u);
}

TEST(VideoBitReader, LookAheadPastTheDataReadsZerosAndTheLimitStopsCodes) {
  BitWriter w;
  w.Put(0, 30);
  w.Put(0, 2);
  Stream s(w);  // one word: the limit is offset 8
  VexaBitRead(s.r, 15);
  VexaBitRead(s.r, 15);
  EXPECT_EQ(VexaBitReadCode(s.r, VexaCodeLookup[2], 5), 0);  // looks at the word past the data
  EXPECT_EQ(s.r.next, 4u);
  EXPECT_EQ(VexaBitReadCode(s.r, VexaCodeLookup[2], 5), 0);  // takes it: its bits are zeros
  EXPECT_EQ(s.r.next, 8u);
  // These 24 + 6 bits drain the 30 bits left in the zero word taken at offset 4, so no word
  // remains below the limit.
  VexaBitRead(s.r, 24);
  VexaBitRead(s.r, 6);
  EXPECT_EQ(s.r.left, 0u);
  EXPECT_EQ(VexaBitReadCode(s.r, VexaCodeLookup[2], 5), -1);  // would need a word at the limit
  EXPECT_EQ(s.r.next, 8u);
  EXPECT_TRUE(VexaBitWouldCross(s.r, 1));
  EXPECT_EQ(VexaBitRead(s.r, 3), 0u);  // an inline read past the limit gives zeros and notes it
  EXPECT_EQ(s.r.overrun, 1u);
}

TEST(VideoBitReader, APartWordAtTheEndReadsItsBytesThenZeros) {
  const uint8_t data[6] = {0x11, 0x22, 0x33, 0x44, 0xAB, 0xCD};
  VexaBitReader r;
  VexaBitReaderInit(r, data, sizeof data, 0);
  // Only 2 bytes exist from offset 4. They are assembled little-endian and the upper half is
  // filled with zeros.
  EXPECT_EQ(VexaBitWordAt(r, 4), 0xCDABu);
  // Offset 8 lies wholly past the 6 data bytes, so the whole word is zero.
  EXPECT_EQ(VexaBitWordAt(r, 8), 0u);
  EXPECT_EQ(VexaBitRead(r, 16), 0x2211u);
  // The 16 bits left in word 0 (0x4433) come first. The low 8 bits of the part word (0xAB) go
  // above them.
  EXPECT_EQ(VexaBitRead(r, 24), 0xAB4433u);
  // The part word's last byte, 0xCD, is followed by its zero fill.
  EXPECT_EQ(VexaBitRead(r, 24), 0xCDu);
  EXPECT_EQ(r.overrun, 0u);  // the word at offset 4 is below the limit of 10
}

TEST(VideoCodeTable, DescriptionsGiveTheirSymbolOrders) {
  // t = 0 takes exactly 4 bits.
  {
    BitWriter w;
    // Table number 0 has no order list after it, so the 0xF that follows is never read.
    w.Put(0, 4);
    w.Put(0xF, 4);
    Stream s(w);
    VexaCodeTable t;
    ASSERT_TRUE(VexaReadCodeTable(s.r, t));
    EXPECT_EQ(s.r.left, 28u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.order[i], i);
    EXPECT_EQ(t.longest, 4u);
  }
  // Explicit lists, one naming a value twice.
  struct Case {
    // The listed values come first, then the unlisted ones in ascending order until 16 entries are
    // filled. With {3, 3}, the duplicate stays and 15 no longer fits.
    std::vector<uint8_t> listed;
    std::vector<uint8_t> expect;
  } cases[] = {
      {{7}, {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}},
      {{15, 14, 0}, {15, 14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {{3, 3}, {3, 3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    BitWriter w;
    vexatest::TableSpec spec;
    spec.table = 9;
    spec.order = c.listed;
    vexatest::WriteTableSpec(w, spec);
    Stream s(w);
    VexaCodeTable t;
    ASSERT_TRUE(VexaReadCodeTable(s.r, t));
    EXPECT_EQ(std::vector<uint8_t>(t.order, t.order + 16), c.expect);
    EXPECT_EQ(t.longest, 6u);
    // The remaining bits are the 32-bit word less the 4-bit table number, a flag bit, a 3-bit
    // count and 4 bits per listed value. For {15, 14, 0} that is 32 - 20 = 12.
    EXPECT_EQ(s.r.left, 32u - (4 + 1 + 3 + 4 * c.listed.size()));
  }
}

TEST(VideoCodeTable, MergeDecisionsOfEveryDepth) {
  // Depth 0: pair i reversed by its bit.
  {
    BitWriter w;
    w.Put(3, 4);
    w.PutBit(false);
    w.Put(0, 2);
    // There is one decision bit per adjacent pair, taken lowest first. Bit 0 swaps {0, 1} and bit
    // 7 swaps {14, 15}.
    w.Put(0b10000001, 8);
    Stream s(w);
    VexaCodeTable t;
    ASSERT_TRUE(VexaReadCodeTable(s.r, t));
    const uint8_t expect[16] = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14};
    EXPECT_TRUE(std::equal(expect, expect + 16, t.order));
  }
  // A merge of runs of n takes n to 2n - 1 decisions: 0 1 1 takes 3 for
  // runs {0,1} and {2,3}: 0, 2, 3, then 1 without a bit.
  {
    uint8_t a[2] = {0, 1}, b[2] = {2, 3}, out[4];
    // Decisions are taken lowest bit first: 0 picks from a, then 1 and 1 pick from b. The return
    // value counts only the bits used.
    EXPECT_EQ(VexaMergeRuns(a, b, 2, 0b110, out), 3u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 2, 3, 1}));
  }
  // Any order of depth D round-trips through the writer's decisions.
  std::mt19937 rng(7);
  for (int depth = 0; depth <= 3; ++depth)
    for (int trial = 0; trial < 50; ++trial) {
      std::vector<uint8_t> order(16);
      for (int i = 0; i < 16; ++i) order[i] = static_cast<uint8_t>(i);
      // Depth 0 shuffles within pairs. Depth 3 gives a block of 16, so the whole order may be
      // shuffled.
      const int block = 2 << depth;  // values stay inside their runs of this length
      for (int start = 0; start < 16; start += block)
        std::shuffle(order.begin() + start, order.begin() + start + block, rng);
      vexatest::TableSpec spec;
      // Cycles the table number through 1 to 15.
      spec.table = static_cast<uint8_t>(1 + trial % 15);
      spec.merge = true;
      spec.depth = static_cast<uint8_t>(depth);
      spec.order = order;
      BitWriter w;
      vexatest::WriteTableSpec(w, spec);
      const size_t bits = w.BitCount();
      // This marker follows the decisions. Reading it back intact shows the table reader consumed
      // exactly the bits that were written.
      w.Put(0x2A, 6);
      Stream s(w);
      VexaCodeTable t;
      ASSERT_TRUE(VexaReadCodeTable(s.r, t));
      EXPECT_EQ(std::vector<uint8_t>(t.order, t.order + 16), order) << depth;
      EXPECT_EQ(VexaBitRead(s.r, 6), 0x2Au) << "decisions consumed " << bits;
    }
}

// Chunk readers: each case is a bit string and the values it must give.
TEST(VideoChunks, TypeChunks) {
  struct Case {
    const char* name;
    void (*write)(BitWriter&);
    VexaChunkResult result;
    std::vector<int> values;
  } cases[] = {
      {"fill",
       [](BitWriter& w) {
         // Count 5 in 10 bits, then a set flag bit means a fill: one 4-bit value for every entry.
         w.Put(5, 10);
         w.PutBit(true);
         w.Put(7, 4);
       },
       kVexaChunkRead,
       {7, 7, 7, 7, 7}},
      {"repeat 8 then a literal 0",
       [](BitWriter& w) {
         w.Put(9, 10);
         w.PutBit(false);
         // Symbol 13 repeats the previous value 8 times, and with no earlier value that value is
         // 0. The literal 0 then makes nine.
         w.PutCode(0, 13);
         w.PutCode(0, 0);
       },
       kVexaChunkRead,
       {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"literals and a repeat of the previous",
       [](BitWriter& w) {
         w.Put(6, 10);
         w.PutBit(false);
         w.PutCode(0, 2);
         w.PutCode(0, 9);
         // Symbol 12 repeats the previous value 4 times, turning 2, 9 into six entries.
         w.PutCode(0, 12);
       },
       kVexaChunkRead,
       {2, 9, 9, 9, 9, 9}},
      {"a repeat past the count ends decoding; the rest reads 0",
       [](BitWriter& w) {
         w.Put(3, 10);
         w.PutBit(false);
         w.PutCode(0, 5);
         w.PutCode(0, 12);
       },
       kVexaChunkRead,
       {5, 0, 0}},
      {"count 0 ends the bundle", [](BitWriter& w) { w.Put(0, 10); }, kVexaChunkEnded, {}},
      {"count equal to the capacity",
       [](BitWriter& w) {
         // 516 is the block-type bundle's capacity at width 8, so one more is rejected as invalid.
         w.Put(516, 10);
         w.PutBit(true);
         w.Put(1, 4);
       },
       kVexaChunkRead, std::vector<int>(516, 1)},
      {"count above the capacity",
       [](BitWriter& w) {
         w.Put(517, 10);
         w.PutBit(true);
         w.Put(1, 4);
       },
       kVexaChunkInvalid,
       {}},
      {"truncated inside the values",
       [](BitWriter& w) {
         w.Put(40, 10);
         w.PutBit(false);
         // Only 20 of the 40 counted codes are written, so the stream runs out mid-chunk.
         for (int i = 0; i < 20; ++i) w.PutCode(0, 1);
       },
       kVexaChunkTruncated,
       {}},
  };
  for (const Case& c : cases) {
    BitWriter w;
    c.write(w);
    Stream s(w);
    Bundle b(kVexaBundleBlockTypes);
    EXPECT_EQ(VexaReadTypeChunk(b.b, s.r), c.result) << c.name;
    EXPECT_EQ(b.Values(), c.values) << c.name;
    if (c.result != kVexaChunkRead) {
      // A dead bundle is never used up again and never refills.
      EXPECT_FALSE(VexaBundleUsedUp(b.b)) << c.name;
      EXPECT_EQ(VexaReadTypeChunk(b.b, s.r), kVexaChunkNone) << c.name;
    }
  }
}

TEST(VideoChunks, ColorContextsCarryAcrossChunksAndFills) {
  // Context 5 uses table 1 with symbol order 9, 0, 1, ...; all others table 0.
  Bundle b(kVexaBundleColors);
  VexaColorTables tables;
  BitWriter w;
  vexatest::TableSpec plain, five;
  five.table = 1;
  five.order = {9};
  // Sixteen context tables are read, one per previous high nibble; only context 5's table is
  // non-plain.
  for (int i = 0; i < 16; ++i) vexatest::WriteTableSpec(w, i == 5 ? five : plain);
  // A seventeenth table follows the contexts. In the chunks below, the low nibbles are coded with
  // it.
  vexatest::WriteTableSpec(w, plain);
  // Chunk 1: fill with 0x5A. Chunk 2: 0x9C coded in context 5 (symbol 0), then 0x13 in context 9.
  w.Put(2, 10);
  w.PutBit(true);
  // 5 is the high nibble; 0xA, the low nibble, uses the seventeenth table. The new high nibble 5
  // becomes the current context.
  w.PutCode(0, 5);
  w.PutCode(0, 0xA);
  w.Put(2, 10);
  w.PutBit(false);
  // The high nibble is coded in context 5. Table 1's symbol 0 maps to 9 through that context's
  // order, giving 0x9C.
  w.PutCode(1, 0);
  w.PutCode(0, 0xC);
  // After 0x9C the context is 9, which is plain, so symbol 1 gives high nibble 1 and current ends
  // at 1.
  w.PutCode(0, 1);
  w.PutCode(0, 3);
  Stream s(w);
  ASSERT_TRUE(VexaReadColorTables(s.r, b.b, tables));
  ASSERT_EQ(VexaReadColorChunk(b.b, s.r, tables), kVexaChunkRead);
  EXPECT_EQ(b.Values(), (std::vector<int>{0x5A, 0x5A}));
  EXPECT_EQ(tables.current, 5u);
  // Marks every value consumed so the bundle accepts the next chunk.
  b.b.position = b.b.end;
  ASSERT_EQ(VexaReadColorChunk(b.b, s.r, tables), kVexaChunkRead);
  EXPECT_EQ(b.Values(), (std::vector<int>{0x9C, 0x13}));
  EXPECT_EQ(tables.current, 1u);
}

TEST(VideoChunks, OldLayoutColorsAreSignAndMagnitude) {
  Bundle b(kVexaBundleColors);
  VexaColorTables tables;
  // Every context shares the bundle's own table, so the nibbles below are plain table-0 codes and
  // no color tables are read.
  for (auto& t : tables.context) t = b.b.table;
  tables.current = 0;
  BitWriter w;
  w.Put(4, 10);
  w.PutBit(false);
  for (uint32_t v : {0x05u, 0x85u, 0x80u, 0x00u}) {
    w.PutCode(0, v >> 4);
    w.PutCode(0, v & 15);
  }
  Stream s(w);
  ASSERT_EQ(VexaReadColorChunkOld(b.b, s.r, tables), kVexaChunkRead);
  // Bit 7 is the sign and the rest the magnitude, offset from 128. 0x05 gives 128 + 5, 0x85 gives
  // 128 - 5, and 0x80 and 0x00 both give 128.
  EXPECT_EQ(b.Values(), (std::vector<int>{133, 123, 128, 128}));
  EXPECT_EQ(tables.current, 0u);  // the raw high nibble of 0x00
}

TEST(VideoChunks, PatternOffsetAndRunChunks) {
  {
    BitWriter w;
    // Pattern chunks have no fill bit: the count is followed directly by two nibble codes per
    // value.
    w.Put(2, VexaBundleLimits(kVexaBundlePatterns, 8).countWidth);
    w.PutCode(0, 0x4);  // low nibble first
    w.PutCode(0, 0xB);
    w.PutCode(0, 0xF);
    w.PutCode(0, 0x0);
    Stream s(w);
    Bundle b(kVexaBundlePatterns);
    ASSERT_EQ(VexaReadPatternChunk(b.b, s.r), kVexaChunkRead);
    EXPECT_EQ(b.Values(), (std::vector<int>{0xB4, 0x0F}));
  }
  {
    BitWriter w;
    w.Put(3, 10);
    w.PutBit(false);
    w.PutCode(0, 0);  // 0 has no sign bit
    w.PutCode(0, 15);
    w.PutBit(true);
    // A magnitude of 15 with a set sign bit gives -15, while 3 with a clear sign bit stays 3.
    w.PutCode(0, 3);
    w.PutBit(false);
    w.Put(2, 10);  // fill: -9
    w.PutBit(true);
    w.Put(9, 4);
    w.PutBit(true);
    Stream s(w);
    Bundle b(kVexaBundleXOffsets);
    ASSERT_EQ(VexaReadOffsetChunk(b.b, s.r), kVexaChunkRead);
    EXPECT_EQ(b.Values(), (std::vector<int>{0, -15, 3}));
    b.b.position = b.b.end;
    ASSERT_EQ(VexaReadOffsetChunk(b.b, s.r), kVexaChunkRead);
    EXPECT_EQ(b.Values(), (std::vector<int>{-9, -9}));
  }
  {
    BitWriter w;
    // Run values are single 4-bit codes stored as they are, with no sign.
    w.Put(3, VexaBundleLimits(kVexaBundleRuns, 8).countWidth);
    w.PutBit(false);
    w.PutCode(0, 15);
    w.PutCode(0, 0);
    w.PutCode(0, 6);
    Stream s(w);
    Bundle b(kVexaBundleRuns);
    ASSERT_EQ(VexaReadRunChunk(b.b, s.r), kVexaChunkRead);
    EXPECT_EQ(b.Values(), (std::vector<int>{15, 0, 6}));
  }
}

TEST(VideoChunks, DcChunks) {
  struct Case {
    const char* name;
    VexaBundleKind kind;
    void (*write)(BitWriter&);
    std::vector<int> values;
  } cases[] = {
      {"intra: groups of eight, a width of 0 repeats",
       kVexaBundleIntraDC,
       [](BitWriter& w) {
         w.Put(10, 10);
         // The intra first value is 11 bits. The other nine follow in groups of eight, each group
         // opened by a 4-bit width.
         w.Put(2040, 11);
         w.Put(0, 4);  // eight equal values
         w.Put(3, 4);  // last: -5
         w.Put(5, 3);
         // Width 3, magnitude 5 and a set sign bit give a difference of -5: 2040 - 5 = 2035.
         w.PutBit(true);
       },
       {2040, 2040, 2040, 2040, 2040, 2040, 2040, 2040, 2040, 2035}},
      {"inter: a first value of 0 has no sign bit",
       kVexaBundleInterDC,
       [](BitWriter& w) {
         w.Put(2, 10);
         // The inter first value is a 10-bit magnitude with a sign bit only when it is nonzero.
         w.Put(0, 10);
         w.Put(2, 4);
         w.Put(3, 2);
         w.PutBit(true);
       },
       {0, -3}},
      {"inter: -2047 from 1023 gives -1024",
       kVexaBundleInterDC,
       [](BitWriter& w) {
         w.Put(2, 10);
         w.Put(1023, 10);
         w.PutBit(false);
         w.Put(11, 4);
         w.Put(2047, 11);
         // 1023 - 2047 = -1024. The 11-bit width carries the full difference.
         w.PutBit(true);
       },
       {1023, -1024}},
      {"sums wrap in 16 bits",
       kVexaBundleIntraDC,
       [](BitWriter& w) {
         w.Put(4, 10);
         w.Put(2047, 11);
         w.Put(15, 4);
         for (int i = 0; i < 3; ++i) {
           // Each +32767 wraps in 16 bits. 2047 + 32767 = 34814 reads as -30722, then -30722 +
           // 32767 = 2045, and 2045 + 32767 reads as -30724.
           w.Put(32767, 15);
           w.PutBit(false);
         }
       },
       {2047, -30722, 2045, -30724}},
  };
  for (const Case& c : cases) {
    BitWriter w;
    c.write(w);
    Stream s(w);
    Bundle b(c.kind);
    ASSERT_EQ(VexaReadDcChunk(b.b, s.r), kVexaChunkRead) << c.name;
    EXPECT_EQ(b.DcValues(), c.values) << c.name;
  }
  // A DC count is checked against the bundle's capacity too.
  BitWriter w;
  // 515 exceeds the intra DC bundle's capacity, so no value bits are read before the chunk is
  // rejected.
  w.Put(515, 10);
  Stream s(w);
  Bundle b(kVexaBundleIntraDC);
  EXPECT_EQ(VexaReadDcChunk(b.b, s.r), kVexaChunkInvalid);
}

}  // namespace
