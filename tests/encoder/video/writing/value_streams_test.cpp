// The code-table chooser and the chunk writers against the decoder's
// description and chunk readers: exact bits of hand-worked chunks, and
// random values and histograms that read back as written.
#include "encoder/video/writing/value_streams.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decoder/video/bundles.h"
#include "decoder/video/tables.h"

namespace {

constexpr uint32_t kPlaneWidth = 64;

// Owns a 64 KiB output buffer and a bit writer over it. Bits and Reader each finish a copy of the
// writer, so the pending bits reach the buffer while w itself stays open for more writes.
struct Rig {
  std::vector<uint8_t> out = std::vector<uint8_t>(1 << 16);
  VexaBitWriter w;
  Rig() { VexaBitWriterInit(w, out.data(), static_cast<uint32_t>(out.size())); }
  // Returns n bits starting at bit `from`, taking the least significant bit of each byte first.
  // Nibble lists a value's bits in the same order, so expected chunks can be built from codes.
  std::vector<int> Bits(uint32_t from, uint32_t n) {
    VexaBitWriter copy = w;  // the pending bits into the buffer
    VexaBitWriterFinish(copy);
    std::vector<int> b;
    for (uint32_t i = from; i < from + n; ++i) b.push_back((out[i / 8] >> (i % 8)) & 1);
    return b;
  }
  // The reader covers exactly the byte count that finishing the copy reports. Reading past the
  // written bits therefore runs off the end instead of into stale buffer bytes.
  VexaBitReader Reader() {
    VexaBitWriter copy = w;
    const uint32_t bytes = VexaBitWriterFinish(copy);
    VexaBitReader r;
    VexaBitReaderInit(r, out.data(), bytes, 0);
    return r;
  }
};

// A stream over values with the codes of table 0 (value v: 4 bits, v itself).
struct Stream {
  std::vector<uint8_t> storage;
  VexaValueStream s{};
  explicit Stream(std::vector<uint8_t> values) : storage(std::move(values)) {
    // dc points at the same bytes as values. Growing to twice the size plus 16 leaves room for at
    // least as many int16 DC values as there were byte values; for example, 64 values give 144
    // bytes, or 72 int16s.
    storage.resize(storage.size() * 2 + 16);
    s.values = storage.data();
    s.dc = reinterpret_cast<int16_t*>(storage.data());
    // Gives every value v a 4-bit code equal to v. Each literal or repeat symbol then shows up as
    // a whole Nibble in the expected bits.
    for (uint32_t v = 0; v < 16; ++v) {
      s.codes.length[v] = 4;
      s.codes.bits[v] = v;
    }
  }
};

// For example, Nibble(6) is {0, 1, 1, 0}, lowest bit first.
std::vector<int> Nibble(uint32_t v) {
  return {int(v & 1), int(v >> 1 & 1), int(v >> 2 & 1), int(v >> 3 & 1)};
}
std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(TypeChunk, RepeatSymbolsFollowTheThresholdsOfTheWriter) {
  // 6 then 33 more: the literal, 15 (32 repeats), one more literal.
  std::vector<uint8_t> v(34, 6);
  Stream a(v);
  Rig r1;
  VexaWriteTypeChunk(a.s, 0, 34, r1.w);
  // The leading 0 marks the chunk as not the fill form. Adding three 4-bit symbols gives 1 + 12 =
  // 13 bits, and the bit count must stop exactly there.
  EXPECT_EQ(r1.Bits(0, 13), Concat({{0}, Nibble(6), Nibble(15), Nibble(6)}));
  EXPECT_EQ(VexaBitWriterCount(r1.w), 13u);
  // 6 then 32 more: 14 (12), 14 (12), 12 (4), then four literals. (The
  // thresholds 13-32, 9-12, 5-8 give this; a cheaper 14, 14, 13 would need
  // 12-32, 8-11, 4-7.)
  Stream b(std::vector<uint8_t>(33, 6));
  Rig r2;
  VexaWriteTypeChunk(b.s, 0, 33, r2.w);
  // Covers 1 + 12 + 12 + 4 + 4 = 33 values in 1 + 8 * 4 = 33 bits. Every symbol is checked, up to
  // the last literal.
  EXPECT_EQ(r2.Bits(0, 33), Concat({{0},
                                    Nibble(6),
                                    Nibble(14),
                                    Nibble(14),
                                    Nibble(12),
                                    Nibble(6),
                                    Nibble(6),
                                    Nibble(6),
                                    Nibble(6)}));
  // Skip blocks only: fill 1 and four zero bits.
  Stream c(std::vector<uint8_t>(9, 0));
  Rig r3;
  VexaWriteTypeChunk(c.s, 0, 9, r3.w);
  // Nine zero values collapse to 5 bits: the fill bit 1 and four zero bits. The length does not
  // depend on the count of 9.
  EXPECT_EQ(r3.Bits(0, 5), (std::vector<int>{1, 0, 0, 0, 0}));
  EXPECT_EQ(VexaBitWriterCount(r3.w), 5u);
  // Leading zeros are repeats of the starting previous value 0.
  Stream d(std::vector<uint8_t>{0, 0, 0, 0, 0, 5});
  Rig r4;
  VexaWriteTypeChunk(d.s, 0, 6, r4.w);
  // Five zeros after the starting previous value 0 become code 12 (four repeats) and then a
  // literal 0. Only these first 9 bits are checked, so the code for 5 that follows is not.
  EXPECT_EQ(r4.Bits(0, 9), Concat({{0}, Nibble(12), Nibble(0)}));
}

TEST(ColorChunk, OneRepeatedColourIsTheFillFormAndItsContextCarriesOn) {
  Stream s(std::vector<uint8_t>{0x3A, 0x3A, 0x3A, 0x71, 0x52});
  VexaColorCoding cc{};
  // Every context table and the low table are set to table 0. That is why the fill form here costs
  // 9 bits: the fill bit 1 and the nibbles 3 and 10 of 0x3A.
  for (uint32_t c = 0; c < 16; ++c) cc.context[c] = s.s.codes;
  cc.low = s.s.codes;
  Rig r;
  VexaWriteColorChunk(s.s, cc, 0, 3, r.w);
  EXPECT_EQ(r.Bits(0, 9), Concat({{1}, Nibble(3), Nibble(10)}));
  EXPECT_EQ(VexaBitWriterCount(r.w), 9u);
  // The same coding is passed to both calls. current must read 3 after the first chunk and 5 after
  // the second, so the second chunk starts from the state the first one left.
  EXPECT_EQ(cc.current, 3u);
  VexaWriteColorChunk(s.s, cc, 3, 5, r.w);
  EXPECT_EQ(cc.current, 5u);
}

TEST(OffsetChunk, ZerosAreHeldBackAndAllZerosIsTheFillForm) {
  Stream s(std::vector<uint8_t>{0, 0, static_cast<uint8_t>(-3), 0, 7, 0, 0});
  Rig r;
  VexaWriteOffsetChunk(s.s, 0, 7, r.w);
  // A sign bit follows each nonzero magnitude: 1 after 3 for -3, and 0 after 7. Zeros get none,
  // giving 1 + 7 * 4 + 2 = 31 bits.
  EXPECT_EQ(r.Bits(0, 31), Concat({{0},
                                   Nibble(0),
                                   Nibble(0),
                                   Nibble(3),
                                   {1},
                                   Nibble(0),
                                   Nibble(7),
                                   {0},
                                   Nibble(0),
                                   Nibble(0)}));
  Stream z(std::vector<uint8_t>(5, 0));
  Rig r2;
  VexaWriteOffsetChunk(z.s, 0, 5, r2.w);
  // With no nonzero value, the chunk is just the fill bit 1 and four zero bits, whatever the count
  // of 5.
  EXPECT_EQ(r2.Bits(0, 5), (std::vector<int>{1, 0, 0, 0, 0}));
  EXPECT_EQ(VexaBitWriterCount(r2.w), 5u);
}

TEST(DcChunk, FirstValuesAndZeroGroups) {
  Stream s(std::vector<uint8_t>(64, 0));
  // dc aliases the zero-filled storage, so this loop only restates zeros. The nine values split as
  // a first value and one group of eight.
  for (int i = 0; i < 9; ++i) s.s.dc[i] = 0;  // InterDC 0 then a group of eight zeros
  Rig r;
  VexaWriteDcChunk(s.s, true, 0, 9, r.w);
  EXPECT_EQ(VexaBitWriterCount(r.w), 10u + 4) << "no sign bit after 0, width 0 for the group";
}

// Random histograms: the description reads back into a symbol order under
// which every value's code decodes to it, and the chooser's cost adds up.
TEST(CodeTable, DescriptionsReadBackAndCodesDecode) {
  std::mt19937 rng(9);
  for (int trial = 0; trial < 2000; ++trial) {
    uint32_t counts[16];
    // The five shapes are: no counts, a single value with 100, flat counts of 7, and random counts
    // below 1000 or below 4. About a third of the random counts are forced to zero by rng() % 3.
    const uint32_t shape = trial % 5;
    for (uint32_t v = 0; v < 16; ++v)
      counts[v] = shape == 0   ? 0
                  : shape == 1 ? (v == uint32_t(trial % 16) ? 100 : 0)
                  : shape == 2 ? 7
                               : (rng() % (shape == 3 ? 1000 : 4)) * (rng() % 3 ? 1 : 0);
    Rig r;
    VexaValueCodes codes;
    VexaChooseCodeTable(counts, r.w, codes);
    const uint64_t described = VexaBitWriterCount(r.w);
    if (shape == 0) {
      EXPECT_EQ(described, 4u) << "no counts: table 0";
    }
    // The sixteen codes go right after the description, in value order. The reader must then take
    // the description and decode the codes as values 0 to 15.
    for (uint32_t v = 0; v < 16; ++v) VexaBitPut(r.w, codes.bits[v], codes.length[v]);
    VexaBitReader rd = r.Reader();
    VexaCodeTable table;
    ASSERT_TRUE(VexaReadCodeTable(rd, table));
    // Bits consumed so far must equal the description's length, so the table reader takes exactly
    // what the chooser wrote.
    ASSERT_EQ(rd.next * 8 - rd.left, described) << trial;
    for (uint32_t v = 0; v < 16; ++v) {
      const int s = VexaBitReadCode(rd, table.lookup, table.longest);
      ASSERT_GE(s, 0);
      // table.order maps a decoded symbol back to the value it stands for.
      ASSERT_EQ(table.order[s], v) << trial;
    }
    // The chosen table is the cheapest: its cost plus the table number and the
    // explicit bit is what the description and the codes take.
    uint8_t ranking[16];
    VexaRankByCount(counts, ranking);
    uint64_t coded = 0, best = ~uint64_t{0};
    for (uint32_t v = 0; v < 16; ++v) coded += uint64_t{codes.length[v]} * counts[v];
    VexaTableDescription d;
    for (uint32_t t = 0; t < 16; ++t)
      best = std::min(best, VexaCostCodeTable(t, counts, ranking, d));
    // A 4-bit description counts as all head. Any longer one spends 5 head bits, the table number
    // and the explicit bit. The rest of the description plus the coded bits must then equal the
    // least cost over all 16 tables.
    const uint64_t head = described == 4 ? 4 : 5;
    EXPECT_EQ(described - head + coded, best) << trial;
  }
}

// The chooser that shares the explicit lists' counts writes the plain
// chooser's description and codes: skewed, flat, sparse and tied counts.
TEST(CodeTable, SharedCostsChooseAsThePlainChooser) {
  std::mt19937 rng(10);
  for (int trial = 0; trial < 5000; ++trial) {
    uint32_t counts[16];
    // The six shapes are: three small values, flat counts, sparse large counts, powers of two
    // (likely ties), and random counts below 50 or 5000.
    const uint32_t shape = trial % 6;
    for (uint32_t v = 0; v < 16; ++v)
      counts[v] = shape == 0   ? (v < 3 ? 1 + rng() % 3 : 0)
                  : shape == 1 ? 5
                  : shape == 2 ? (rng() % 4 == 0 ? rng() % 100000 : 0)
                  : shape == 3 ? 1u << (rng() % 12)
                               : (rng() % (shape == 4 ? 50 : 5000)) * (rng() % 3 ? 1 : 0);
    Rig a, b;
    VexaValueCodes ca{}, cb{};
    VexaChooseCodeTable(counts, a.w, ca);
    VexaChooseCodeTablePlain(counts, b.w, cb);
    const uint32_t n = static_cast<uint32_t>(VexaBitWriterCount(b.w));
    ASSERT_EQ(VexaBitWriterCount(a.w), n) << trial;
    // Bits finishes copies of the writers, so both rigs can be compared bit for bit here without
    // being altered.
    ASSERT_EQ(a.Bits(0, n), b.Bits(0, n)) << trial;
    for (uint32_t v = 0; v < 16; ++v) {
      ASSERT_EQ(ca.length[v], cb.length[v]) << trial;
      ASSERT_EQ(ca.bits[v], cb.bits[v]) << trial;
    }
  }
}

// Random values of every bundle through the decoder's chunk readers.
TEST(ChunkWriters, RandomChunksReadBackThroughTheDecoder) {
  std::mt19937 rng(12);
  for (int trial = 0; trial < 400; ++trial) {
    const auto kind = static_cast<VexaBundleKind>(trial % kVexaBundleCount);
    const uint32_t n = 1 + rng() % 500;
    const bool sparse = trial % 3 == 0;
    // Starts zero-filled. Stream grows it again, so DC staging has room beyond n values.
    Stream st(std::vector<uint8_t>(n * 2 + 16, 0));
    VexaColorCoding cc{};
    std::vector<int32_t> want(n);
    // InterDC starts in -1023 to 1024 and others in 0 to 2047. The clamp below keeps each later
    // value inside its kind's range.
    int32_t dc = static_cast<int32_t>(rng() % 2048) - (kind == kVexaBundleInterDC ? 1023 : 0);
    for (uint32_t i = 0; i < n; ++i) {
      int32_t v;
      switch (kind) {
        case kVexaBundleBlockTypes:
        case kVexaBundleSubBlockTypes:
          v = sparse ? (rng() % 8 ? 0 : 6) : rng() % 10;
          break;
        case kVexaBundleXOffsets:
        case kVexaBundleYOffsets:
          // The sparse offsets are mostly zeros with an occasional -4, which exercises the sign
          // bit and zero runs.
          v = sparse ? (rng() % 6 ? 0 : -4) : int32_t(rng() % 31) - 15;
          break;
        case kVexaBundleIntraDC:
        case kVexaBundleInterDC: {
          dc += sparse ? 0 : int32_t(rng() % 41) - 20;
          const int32_t lo = kind == kVexaBundleInterDC ? -1023 : 0;
          const int32_t hi = kind == kVexaBundleInterDC ? 1023 : 2047;
          dc = dc < lo ? lo : dc > hi ? hi : dc;
          v = dc;
          break;
        }
        case kVexaBundleRuns:
          v = sparse ? 0 : rng() % 16;
          break;
        default:
          // Colours and patterns fall here. Sparse trials repeat 0x44, so those chunks can take a
          // fill form.
          v = sparse ? 0x44 : rng() % 256;
          break;
      }
      want[i] = v;
      // Staging fills the counts the code tables are later chosen from. For colours, the counts go
      // into cc's per-context and low counts.
      if (kind == kVexaBundleIntraDC || kind == kVexaBundleInterDC)
        VexaStageDc(st.s, v);
      else if (kind == kVexaBundleColors)
        VexaStageColor(st.s, cc, static_cast<uint32_t>(v));
      else if (kind == kVexaBundleXOffsets || kind == kVexaBundleYOffsets)
        VexaStageOffset(st.s, v);
      else if (kind == kVexaBundlePatterns)
        VexaStagePattern(st.s, static_cast<uint32_t>(v));
      else if (kind == kVexaBundleRuns)
        VexaStageRun(st.s, static_cast<uint32_t>(v));
      else
        VexaStageBlockType(st.s, static_cast<uint32_t>(v));
    }
    // Writes out any repeat run still open after the last staged value, so the counts and the
    // chunk include it.
    VexaFlushRepeatCount(st.s);
    Rig r;
    std::vector<uint8_t> buffer(2 * (64 * kPlaneWidth / 8 + 1024));
    VexaBundle b;
    VexaBundleInit(b, kind, buffer.data(), kPlaneWidth);
    VexaColorTables tables;
    // Descriptions go before the chunk, in the order the decoder reads them: sixteen context
    // tables and then the low table for colours, none for DC, and one table otherwise.
    if (kind == kVexaBundleColors) {
      for (uint32_t c = 0; c < 16; ++c)
        VexaChooseCodeTable(cc.contextCounts[c], r.w, cc.context[c]);
      VexaChooseCodeTable(cc.lowCounts, r.w, cc.low);
    } else if (kind != kVexaBundleIntraDC && kind != kVexaBundleInterDC) {
      VexaChooseCodeTable(st.s.counts, r.w, st.s.codes);
    }
    // The descriptions are already written, but a count the bundle cannot hold ends the trial
    // without a chunk.
    if (n > b.capacity) continue;
    // The value count goes before the chunk, in the bundle's countWidth bits.
    VexaBitPut(r.w, n, b.countWidth);
    switch (kind) {
      case kVexaBundleBlockTypes:
      case kVexaBundleSubBlockTypes:
        VexaWriteTypeChunk(st.s, 0, n, r.w);
        break;
      case kVexaBundleColors:
        VexaWriteColorChunk(st.s, cc, 0, n, r.w);
        break;
      case kVexaBundlePatterns:
        VexaWritePatternChunk(st.s, 0, n, r.w);
        break;
      case kVexaBundleXOffsets:
      case kVexaBundleYOffsets:
        VexaWriteOffsetChunk(st.s, 0, n, r.w);
        break;
      case kVexaBundleIntraDC:
      case kVexaBundleInterDC:
        VexaWriteDcChunk(st.s, kind == kVexaBundleInterDC, 0, n, r.w);
        break;
      default:
        VexaWriteRunChunk(st.s, 0, n, r.w);
        break;
    }
    const uint64_t bits = VexaBitWriterCount(r.w);
    VexaBitReader rd = r.Reader();
    VexaChunkResult res;
    if (kind == kVexaBundleColors) {
      // Reads in the same order as the writes: tables first, then the chunk into bundle b.
      ASSERT_TRUE(VexaReadColorTables(rd, b, tables));
      res = VexaReadColorChunk(b, rd, tables);
    } else {
      if (kind != kVexaBundleIntraDC && kind != kVexaBundleInterDC) {
        ASSERT_TRUE(VexaReadCodeTable(rd, b.table));
      }
      switch (kind) {
        case kVexaBundleBlockTypes:
        case kVexaBundleSubBlockTypes:
          res = VexaReadTypeChunk(b, rd);
          break;
        case kVexaBundlePatterns:
          res = VexaReadPatternChunk(b, rd);
          break;
        case kVexaBundleXOffsets:
        case kVexaBundleYOffsets:
          res = VexaReadOffsetChunk(b, rd);
          break;
        case kVexaBundleIntraDC:
        case kVexaBundleInterDC:
          res = VexaReadDcChunk(b, rd);
          break;
        default:
          res = VexaReadRunChunk(b, rd);
          break;
      }
    }
    ASSERT_EQ(res, kVexaChunkRead) << trial;
    // Bits consumed must equal bits written. The readers must take the count and chunk exactly,
    // neither stopping short nor reading the trailing padding.
    ASSERT_EQ(rd.next * 8 - rd.left, bits) << trial << " kind " << kind;
    for (uint32_t i = 0; i < n; ++i) {
      int32_t got;
      // DC values come back through the DC take and offsets through the signed take; every other
      // kind comes back unsigned, matching how each was staged.
      if (kind == kVexaBundleIntraDC || kind == kVexaBundleInterDC)
        got = VexaBundleTakeDc(b);
      else if (kind == kVexaBundleXOffsets || kind == kVexaBundleYOffsets)
        got = VexaBundleTakeSigned(b);
      else
        got = VexaBundleTake(b);
      ASSERT_EQ(got, want[i]) << trial << " kind " << kind << " at " << i;
    }
  }
}

}  // namespace
