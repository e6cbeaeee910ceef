// The plane decoder over planes written by the test-side plane assembler.
#include "decoder/video/plane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/features.h"
#include "decoder/video/idct.h"
#include "decoder/video/quant.h"
#include "decoder/video/tables.h"
#include "plane_assembler.h"
#include "plane_content.h"

namespace {

using vexatest::BlockSpec;
using vexatest::PlaneSpec;

// Destination, reference, map and bundle buffers for one plane.
struct Rig {
  // One plane's geometry; pitch may exceed width when the constructor is given one.
  uint32_t width, height, pitch;
  std::vector<uint8_t> dst, ref, map;
  uint32_t mapPitch;
  std::vector<std::vector<uint8_t>> buffers;
  uint8_t* bundles[kVexaBundleCount];
  // Starts at a sentinel value. The tests expect exact small counts from a fresh Rig, such as 4 or
  // 0, so the decoder stores the count rather than adding to this value.
  uint32_t unchanged = 12345;

  // dst starts as 0xCC so that unpainted samples stand out. ref holds the gradient x*3 + y*7, so a
  // block read from a wrong offset gives different values.
  Rig(uint32_t w, uint32_t h, uint32_t p = 0) : width(w), height(h), pitch(p ? p : w) {
    dst.assign(static_cast<size_t>(pitch) * h, 0xCC);
    ref.resize(static_cast<size_t>(pitch) * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < pitch; ++x) ref[y * pitch + x] = static_cast<uint8_t>(x * 3 + y * 7);
    mapPitch = w / 8 + 1;  // room for the chroma step's entry per block
    map.assign(static_cast<size_t>(mapPitch) * (h / 8 + 1), 0);
    uint32_t sizes[kVexaBundleCount];
    // Bundle buffers are sized for the width rounded up to a multiple of 16. They are filled with
    // 0xEE so that stale contents would show in the picture.
    VexaBundleBufferSizes((w + 15) & ~15u, sizes);
    buffers.resize(kVexaBundleCount);
    for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
      buffers[k].assign(sizes[k], 0xEE);
      bundles[k] = buffers[k].data();
    }
  }
  // Returns the decoder's end offset in data. With oneBuffer, destination and reference are the
  // same buffer.
  uint32_t Decode(const std::vector<uint8_t>& data, uint32_t step = 1, uint32_t flags = 0,
                  bool oneBuffer = false) {
    uint8_t* r = oneBuffer ? dst.data() : ref.data();
    return VexaDecodePlane(dst.data(), width, r, height, pitch, data.data(),
                           static_cast<uint32_t>(data.size()), 0, map.data(), mapPitch, step,
                           bundles, flags, &unchanged);
  }
  uint8_t Ref(int x, int y) const { return ref[y * pitch + x]; }
  uint8_t Dst(int x, int y) const { return dst[y * pitch + x]; }
};

// What a block of the given type paints, from the reference at (x, y).
void Expected(const BlockSpec& b, uint8_t type, const Rig& rig, int x, int y, uint8_t out[64]) {
  auto refBlock = [&](uint8_t* s) {
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) s[j * 8 + i] = rig.Ref(x + b.dx + i, y + b.dy + j);
  };
  uint8_t src[64];
  switch (type) {
    // Skip copies the reference at the block's own position, ignoring dx and dy.
    case kVexaBlockSkip:
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) out[j * 8 + i] = rig.Ref(x + i, y + j);
      break;
    case kVexaBlockMotion:
      refBlock(out);
      break;
    // Runs fill scan positions in order; a uniform run repeats colors[0]. When the runs reach 63
    // positions, lastColor fills scan position 63. In v[2], 16 + 3 + 16 + 16 + 12 = 63.
    case kVexaBlockRun: {
      const uint8_t* scan = VexaRunScans[b.scan];
      int pos = 0;
      for (const auto& r : b.runs)
        for (int i = 0; i < r.length; ++i, ++pos)
          out[scan[pos]] = r.uniform ? r.colors[0] : r.colors[i];
      if (pos == 63) out[scan[63]] = b.lastColor;
      break;
    }
    // Residue adds to the moved reference block, wrapping modulo 256.
    case kVexaBlockResidue:
      refBlock(src);
      for (int i = 0; i < 64; ++i) out[i] = static_cast<uint8_t>(src[i] + b.residue[i]);
      break;
    // The DC lives in its own field and overwrites coef[0] before the transform.
    case kVexaBlockIntraDct: {
      int16_t coef[64];
      std::memcpy(coef, b.coef, sizeof coef);
      coef[0] = b.dc;
      VexaIdctPut(coef, VexaDequantTables[kVexaQuantIntra][b.q], out, 8);
      break;
    }
    case kVexaBlockFill:
      std::memset(out, b.color, 64);
      break;
    // The inter form is modelled as the put result added to the moved reference modulo 256, the
    // equivalence FormsAgree checks.
    case kVexaBlockInterDct: {
      int16_t coef[64];
      std::memcpy(coef, b.coef, sizeof coef);
      coef[0] = b.dc;
      uint8_t add[64];
      VexaIdctPut(coef, VexaDequantTables[kVexaQuantInter][b.q], add, 8);
      refBlock(src);
      for (int i = 0; i < 64; ++i) out[i] = static_cast<uint8_t>(src[i] + add[i]);
      break;
    }
    // Bit i of row byte j selects c1 for column i, otherwise c0.
    case kVexaBlockPattern:
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) out[j * 8 + i] = (b.pattern[j] >> i) & 1 ? b.c1 : b.c0;
      break;
    case kVexaBlockRaw:
      std::memcpy(out, b.raw, 64);
      break;
  }
}

// One block of every type but Scaled, with values that exercise each.
std::vector<BlockSpec> EveryType(std::mt19937& rng) {
  std::vector<BlockSpec> v(9);
  v[0].type = kVexaBlockSkip;
  v[1].type = kVexaBlockMotion;
  // Placed at block (2,0), so the source starts at (13, 2), inside the plane.
  v[1].dx = -3;
  v[1].dy = 2;
  v[2].type = kVexaBlockRun;
  v[2].scan = 5;
  v[2].runs = {{16, true, {40}},
               {3, false, {1, 2, 3}},
               {16, true, {200}},
               {16, true, {90}},
               {12, false, {}}};
  for (int i = 0; i < 12; ++i) v[2].runs[4].colors.push_back(static_cast<uint8_t>(10 * i + 5));
  v[2].lastColor = 77;  // the runs cover 63
  v[3].type = kVexaBlockResidue;
  // Placed at block (1,1), so the source starts at (13, 0).
  v[3].dx = 5;
  v[3].dy = -8;
  v[3].residue[0] = 100;
  v[3].residue[7] = -100;
  v[3].residue[36] = 3;
  v[3].residue[63] = -1;
  v[4].type = kVexaBlockIntraDct;
  v[4].dc = 1000;
  v[4].coef[1] = -30;
  v[4].coef[8] = 12;
  v[4].coef[63] = 2;
  v[4].q = 3;
  v[5].type = kVexaBlockFill;
  v[5].color = 0x5A;
  v[6].type = kVexaBlockInterDct;
  // Placed at block (2,3), so the source starts at (1, 9).
  v[6].dx = -15;
  v[6].dy = -15;
  v[6].dc = -40;
  v[6].coef[2] = 7;
  v[6].coef[17] = -300;
  v[6].q = 15;
  v[7].type = kVexaBlockPattern;
  v[7].c0 = 0x10;
  v[7].c1 = 0xF0;
  for (int i = 0; i < 8; ++i) v[7].pattern[i] = static_cast<uint8_t>(rng());
  v[7].pattern[0] = 0x01;  // bit 0 is the leftmost column
  v[8].type = kVexaBlockRaw;
  for (int i = 0; i < 64; ++i) v[8].raw[i] = static_cast<uint8_t>(rng() | 1);
  return v;
}

// A named change to a plane's coding options, applied before the plane is assembled.
struct Config {
  const char* name;
  void (*apply)(PlaneSpec&);
};

// Seven bundle slots get tables 2 to 8, each with a two-entry order list; slot i gets {(5i+1) &
// 15, (5i+8) & 15}, so slot 3 gets {0, 7}. Every colour context i gets table i, and each context
// but 0 gets the list {i, 0}.
void ExplicitTables(PlaneSpec& p) {
  for (int i = 0; i < 7; ++i) {
    p.tables[i].table = static_cast<uint8_t>(2 + i);
    p.tables[i].order = {static_cast<uint8_t>((i * 5 + 1) & 15),
                         static_cast<uint8_t>((i * 5 + 8) & 15)};
  }
  for (int i = 0; i < 16; ++i) {
    p.colorContexts[i].table = static_cast<uint8_t>(i);
    if (i) p.colorContexts[i].order = {static_cast<uint8_t>(i), 0};
  }
}

// Builds order lists that are permutations of 0 to 15, shuffled only within aligned groups of 2 <<
// depth entries. Depth 0 swaps within pairs; depth 3 shuffles all 16. The fixed seed makes every
// run identical.
void MergeTables(PlaneSpec& p) {
  std::mt19937 rng(1);
  auto random = [&](uint8_t table, uint8_t depth) {
    vexatest::TableSpec t;
    t.table = table;
    t.merge = true;
    t.depth = depth;
    for (int i = 0; i < 16; ++i) t.order.push_back(static_cast<uint8_t>(i));
    const int block = 2 << depth;
    for (int s = 0; s < 16; s += block)
      std::shuffle(t.order.begin() + s, t.order.begin() + s + block, rng);
    return t;
  };
  for (int i = 0; i < 7; ++i)
    p.tables[i] = random(static_cast<uint8_t>(9 + i), static_cast<uint8_t>(i % 4));
  for (int i = 0; i < 16; ++i)
    p.colorContexts[i] = random(static_cast<uint8_t>(15 - i), static_cast<uint8_t>(3 - i % 4));
}

const Config kConfigs[] = {
    {"plain tables, a chunk per row", [](PlaneSpec&) {}},
    {"explicit lists", ExplicitTables},
    {"merge decisions", MergeTables},
    {"one chunk for the plane", [](PlaneSpec& p) { p.chunkRows = 100; }},
    {"no fills, no repeats",
     [](PlaneSpec& p) {
       p.fills = false;
       p.repeats = false;
     }},
    {"old-layout colours", [](PlaneSpec& p) { p.oldColors = true; }},
};

// For each configuration, the decoder must consume exactly the assembled bytes and paint every
// block as Expected models it.
TEST(VideoPlane, EveryBlockTypeInEveryCodingForm) {
  for (const Config& config : kConfigs) {
    std::mt19937 rng(42);
    // 5 x 4 blocks; the interesting blocks sit at odd places, Skip elsewhere.
    PlaneSpec plane = vexatest::MakePlane(40, 32);
    const std::vector<BlockSpec> types = EveryType(rng);
    // Nine positions on the 5 x 4 block grid, one for each block of EveryType in order.
    const uint32_t at[9][2] = {{0, 0}, {2, 0}, {4, 0}, {1, 1}, {3, 1},
                               {0, 2}, {2, 3}, {4, 2}, {1, 3}};
    for (int i = 0; i < 9; ++i) plane.At(at[i][0], at[i][1]) = types[i];
    config.apply(plane);
    const std::vector<uint8_t> data = vexatest::AssemblePlane(plane).Bytes();
    Rig rig(40, 32);
    // Old-layout colours also need the movie's old-layout flag when decoding.
    const uint32_t end = rig.Decode(data, 1, plane.oldColors ? kVexaMovieOldLayout : 0);
    EXPECT_EQ(end, data.size()) << config.name;
    for (uint32_t by = 0; by < 4; ++by)
      for (uint32_t bx = 0; bx < 5; ++bx) {
        const BlockSpec& b = plane.At(bx, by);
        uint8_t want[64];
        Expected(b, b.type, rig, static_cast<int>(bx * 8), static_cast<int>(by * 8), want);
        for (int j = 0; j < 8; ++j)
          for (int i = 0; i < 8; ++i)
            ASSERT_EQ(rig.Dst(bx * 8 + i, by * 8 + j), want[j * 8 + i])
                << config.name << ": block (" << bx << "," << by << ") type " << int(b.type)
                << " at " << i << "," << j;
      }
    // Every 16x16 area holds a painted block; five Skip blocks were met in
    // areas not yet marked at that moment.
    for (int my = 0; my < 2; ++my)
      for (int mx = 0; mx < 3; ++mx) EXPECT_EQ(rig.map[my * rig.mapPitch + mx], 1) << config.name;
    EXPECT_EQ(rig.unchanged, 5u) << config.name;
  }
}

// Worked through for step 1: the Fill at (2,0) marks entry 1. The Skips at (0,0), (1,0), (0,1) and
// (1,1) fall in unmarked entry 0 and count, giving 4; the Skips at (3,0) and (2,1) fall in entry 1
// and do not. Premarking entry 0 brings the count to 0. With step 2, all six Skips find their own
// entries unmarked.
TEST(VideoPlane, UnchangedCountAndMapByStep) {
  // 32x16: row 0 Skip, Skip, Fill, Skip; row 1 Skip, Skip, Skip, Fill.
  struct Case {
    const char* name;
    uint32_t step;
    bool premarked;
    uint32_t unchanged;
    std::vector<uint8_t> map;  // two map rows of 4 entries
  } cases[] = {
      {"Y: a Skip counts while its area is unmarked", 1, false, 4, {0, 1, 0, 0, 0, 0, 0, 0}},
      {"Y: a Skip in an area an earlier plane marked does not",
       1,
       true,
       0,
       {1, 1, 0, 0, 0, 0, 0, 0}},
      {"chroma: an entry per block and a map row per block row",
       2,
       false,
       6,
       {0, 0, 1, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    PlaneSpec plane = vexatest::MakePlane(32, 16);
    plane.At(2, 0).type = kVexaBlockFill;
    plane.At(3, 1).type = kVexaBlockFill;
    Rig rig(32, 16);
    // Four entries per map row, so the first eight map bytes are the two rows the cases list.
    rig.mapPitch = 4;
    if (c.premarked) rig.map[0] = 1;
    rig.Decode(vexatest::AssemblePlane(plane).Bytes(), c.step);
    EXPECT_EQ(rig.unchanged, c.unchanged) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(rig.map.begin(), rig.map.begin() + 8), c.map) << c.name;
  }
}

// Each Scaled block paints a 16x16 area: its sub-type's 8x8 picture with every sample doubled 2x2.
// The sub-types here read no reference, so Expected is called at (0, 0).
TEST(VideoPlane, ScaledAreasOfEveryType) {
  std::mt19937 rng(8);
  const std::vector<BlockSpec> types = EveryType(rng);
  PlaneSpec plane = vexatest::MakePlane(48, 32);
  const uint8_t subs[5] = {kVexaBlockRun, kVexaBlockIntraDct, kVexaBlockFill, kVexaBlockPattern,
                           kVexaBlockRaw};
  const uint32_t at[5][2] = {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}};
  const int typeIndex[5] = {2, 4, 5, 7, 8};
  for (int i = 0; i < 5; ++i) {
    BlockSpec b = types[typeIndex[i]];
    b.sub = subs[i];
    b.type = kVexaBlockScaled;
    plane.At(at[i][0], at[i][1]) = b;
  }
  plane.At(4, 2).type = kVexaBlockMotion;  // after the areas: the row pair stays in step
  plane.At(4, 2).dx = 1;
  const std::vector<uint8_t> data = vexatest::AssemblePlane(plane).Bytes();
  for (uint32_t step : {1u, 2u}) {
    Rig rig(48, 32);
    // The data must be consumed exactly with either map step.
    EXPECT_EQ(rig.Decode(data, step), data.size());
    for (int i = 0; i < 5; ++i) {
      uint8_t half[64];
      const BlockSpec& b = plane.At(at[i][0], at[i][1]);
      Expected(b, b.sub, rig, 0, 0, half);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          ASSERT_EQ(rig.Dst(at[i][0] * 8 + x, at[i][1] * 8 + y), half[(y / 2) * 8 + x / 2])
              << "area " << i << " at " << x << "," << y;
    }
    uint8_t motion[64];
    Expected(plane.At(4, 2), kVexaBlockMotion, rig, 32, 16, motion);
    // Sample (1,1) of the Motion block at pixel (32, 16).
    EXPECT_EQ(rig.Dst(33, 17), motion[9]);
    // Areas mark both their entries; with step 2 in both block rows' map rows.
    const std::vector<std::vector<uint8_t>> want =
        step == 1
            ? std::vector<std::vector<uint8_t>>{{1, 1, 1}, {1, 1, 1}}
            : std::vector<std::vector<uint8_t>>{
                  {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 0}};
    // With step 2, row 2 ends 1, 0 because the Motion block at (4,2) marks entry 4 and (5,2) is
    // Skip. Row 3 is marked only by the two Scaled areas starting in row 2.
    for (size_t row = 0; row < want.size(); ++row)
      for (size_t e = 0; e < want[row].size(); ++e)
        EXPECT_EQ(rig.map[row * rig.mapPitch + e], want[row][e])
            << "step " << step << " " << row << "," << e;
  }
}

// A plane stops at its first out-of-range value; what it painted before stays
// and the rest keeps the destination's samples.
TEST(VideoPlane, OutOfRangeValuesStopThePlane) {
  struct Case {
    const char* name;
    void (*make)(PlaneSpec&);
    // Blocks are counted row-major over the 3 x 2 grid. For example, the Motion block at (1,0)
    // with dx -9 reads from x = -1, so only block 0 is painted.
    uint32_t paintedBlocks;  // blocks painted, in stream order, before the stop
  } cases[] = {
      {"motion source left of the plane",
       [](PlaneSpec& p) {
         p.At(1, 0).type = kVexaBlockMotion;
         p.At(1, 0).dx = -9;
       },
       1},
      {"inter DCT source below the plane",
       [](PlaneSpec& p) {
         p.At(2, 1).type = kVexaBlockInterDct;
         p.At(2, 1).dy = 1;
       },
       5},
      {"residue source right of the plane",
       [](PlaneSpec& p) {
         p.At(2, 0).type = kVexaBlockResidue;
         p.At(2, 0).dx = 1;
       },
       2},
      {"a Scaled area in the last 8 columns",
       [](PlaneSpec& p) {
         p.At(2, 0).type = kVexaBlockScaled;
         p.At(2, 0).sub = kVexaBlockFill;
       },
       2},
      {"a Scaled area with a bad type",
       [](PlaneSpec& p) {
         p.At(0, 0).type = kVexaBlockScaled;
         p.At(0, 0).sub = kVexaBlockMotion;
       },
       0},
      {"a block type above 9", [](PlaneSpec& p) { p.At(1, 1).type = 11; }, 4},
  };
  for (const Case& c : cases) {
    PlaneSpec plane = vexatest::MakePlane(24, 16);
    for (BlockSpec& b : plane.blocks) {
      b.type = kVexaBlockFill;
      b.color = 0x42;
    }
    c.make(plane);
    // Block type 11 and the Scaled sub-type need codes, which plain tables may lack.
    plane.tables[vexatest::kSlotTypes].table = 1;  // a code for every value 0 to 15
    Rig rig(24, 16);
    rig.Decode(vexatest::AssemblePlane(plane).Bytes());
    // Blocks before the stop are painted; from the stop on the plane shows the reference.
    for (uint32_t i = 0; i < 6; ++i) {
      const uint32_t bx = i % 3, by = i / 3;
      for (uint32_t j = 0; j < 64; ++j) {
        const uint32_t x = bx * 8 + j % 8, y = by * 8 + j / 8;
        ASSERT_EQ(rig.Dst(x, y), i < c.paintedBlocks ? 0x42 : rig.Ref(x, y))
            << c.name << " block " << i;
      }
    }
  }
}

TEST(VideoPlane, BlockTypesRunningOutInARowLeavesTheRestOfIt) {
  // By hand: 24x16, plain tables. Row 0: one Fill value for three blocks;
  // row 1: a new chunk of three.
  vexatest::BitWriter w;
  // Twenty-three 4-bit zero fields come before the first chunk.
  for (int i = 0; i < 23; ++i) w.Put(0, 4);
  const uint32_t typeWidth = VexaBundleLimits(kVexaBundleBlockTypes, 24).countWidth;
  // Writes a chunk: a count in the bundle's count width, a set bit and one value. A colour value
  // goes out as two codes from table 0, high nibble first; any other value as 4 plain bits.
  auto fillChunk = [&](VexaBundleKind k, uint32_t count, uint32_t v) {
    w.Put(count, VexaBundleLimits(k, 24).countWidth);
    w.PutBit(true);
    if (k == kVexaBundleColors) {
      w.PutCode(0, v >> 4);
      w.PutCode(0, v & 15);
    } else {
      w.Put(v, 4);
    }
  };
  // Row 0 gets one block type for its three blocks, so blocks 1 and 2 run out and are left alone.
  fillChunk(kVexaBundleBlockTypes, 1, kVexaBlockFill);
  // Every other bundle gets an empty chunk in row 0, except Colors, which gets the one Fill
  // colour.
  w.Put(0, VexaBundleLimits(kVexaBundleSubBlockTypes, 24).countWidth);
  fillChunk(kVexaBundleColors, 1, 0x77);
  for (VexaBundleKind k : {kVexaBundlePatterns, kVexaBundleXOffsets, kVexaBundleYOffsets,
                           kVexaBundleIntraDC, kVexaBundleInterDC, kVexaBundleRuns})
    w.Put(0, VexaBundleLimits(k, 24).countWidth);
  // Row 1 writes only block-type and colour chunks of three, and all of row 1 is painted.
  fillChunk(kVexaBundleBlockTypes, 3, kVexaBlockFill);
  fillChunk(kVexaBundleColors, 3, 0x33);
  (void)typeWidth;
  Rig rig(24, 16);
  rig.Decode(w.Bytes());
  EXPECT_EQ(rig.Dst(0, 0), 0x77);
  EXPECT_EQ(rig.Dst(8, 0), rig.Ref(8, 0));  // what the row could not paint shows the reference
  EXPECT_EQ(rig.Dst(16, 7), rig.Ref(16, 7));
  for (int x = 0; x < 24; ++x) EXPECT_EQ(rig.Dst(x, 12), 0x33);
}

// Decodes every third prefix of a complete plane that holds every type except Scaled. All offsets
// are zero, so no reference read leaves the plane.
TEST(VideoPlane, TruncatedPlanesStayInsideTheirData) {
  std::mt19937 rng(4);
  PlaneSpec plane = vexatest::MakePlane(40, 32);
  const std::vector<BlockSpec> types = EveryType(rng);
  for (uint32_t i = 0; i < plane.blocks.size(); ++i) plane.blocks[i] = types[i % 9];
  for (BlockSpec& b : plane.blocks) {
    b.dx = 0;
    b.dy = 0;
  }
  const std::vector<uint8_t> full = vexatest::AssemblePlane(plane).Bytes();
  Rig whole(40, 32);
  whole.Decode(full);
  for (size_t cut = 0; cut < full.size(); cut += 3) {
    // An exact-size heap copy, so that any read past the cut is caught.
    std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
    Rig rig(40, 32);
    const uint32_t end = rig.Decode(part);
    // An end offset, when one is reported, may lie at most 8 bytes past the cut.
    if (end != kVexaPlaneNoEnd) {
      EXPECT_LE(end, cut + 8);
    }
    if (cut == 0) {
      EXPECT_EQ(rig.dst, rig.ref);  // no header: the whole plane shows the reference
    }
    // Every sample is painted or kept from the reference: the destination's
    // earlier content never shows through.
    Rig other(40, 32);
    std::fill(other.dst.begin(), other.dst.end(), 0x33);
    other.Decode(part);
    ASSERT_EQ(rig.dst, other.dst) << "cut " << cut;
  }
}

// The Motion source at (4,4) overlaps no earlier painted block. The other three blocks are Skip,
// so the buffer's old samples stay readable.
TEST(VideoPlane, OneBufferMotionCopiesTheOldSamples) {
  // With one picture buffer, destination and reference are the same: a
  // Motion block reads what the buffer held before the block was painted.
  PlaneSpec plane = vexatest::MakePlane(16, 16);
  plane.At(1, 1).type = kVexaBlockMotion;
  plane.At(1, 1).dx = -4;
  plane.At(1, 1).dy = -4;
  Rig rig(16, 16);
  // Makes the buffer's starting content the gradient that before records.
  rig.dst = rig.ref;
  const std::vector<uint8_t> before = rig.dst;
  rig.Decode(vexatest::AssemblePlane(plane).Bytes(), 1, 0, true);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(rig.Dst(8 + x, 8 + y), before[(4 + y) * 16 + 4 + x]);
}

}  // namespace

namespace {

// The benchmark's content decodes to what its blocks describe, to its last word.
TEST(VideoPlane, MixedContentDecodesAsModelled) {
  // One key plane and one non-key plane, with seeds 1 and 2.
  for (bool key : {true, false}) {
    const PlaneSpec plane = vexatest::MixedPlane(80, 48, key ? 1u : 2u, key);
    const std::vector<uint8_t> data = vexatest::AssemblePlane(plane).Bytes();
    Rig rig(80, 48);
    EXPECT_EQ(rig.Decode(data), data.size());
    for (uint32_t by = 0; by < 6; ++by)
      for (uint32_t bx = 0; bx < 10; ++bx) {
        const BlockSpec& b = plane.blocks[by * 10 + bx];
        // A Scaled area covers 2 x 2 blocks and is checked once, from its top-left entry in an
        // even row. Its right neighbour is stepped over with ++bx.
        if (b.type == kVexaBlockScaled) {
          if (by & 1) continue;
          uint8_t half[64];
          Expected(b, b.sub, rig, 0, 0, half);
          for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
              ASSERT_EQ(rig.Dst(bx * 8 + x, by * 8 + y), half[(y / 2) * 8 + x / 2])
                  << bx << "," << by;
          ++bx;
          continue;
        }
        // Blocks in the lower row of a Scaled area are skipped, along with their right neighbours.
        if ((by & 1) && plane.blocks[(by - 1) * 10 + bx].type == kVexaBlockScaled) {
          ++bx;
          continue;
        }
        uint8_t want[64];
        Expected(b, b.type, rig, static_cast<int>(bx * 8), static_cast<int>(by * 8), want);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            ASSERT_EQ(rig.Dst(bx * 8 + x, by * 8 + y), want[y * 8 + x])
                << key << " " << bx << "," << by;
      }
  }
}

}  // namespace

namespace {

// The plane decoder picks its inverse DCT from the enabled feature word; the
// pictures are the same either way.
TEST(VideoPlane, PlainAndVectorPathsPaintTheSamePicture) {
  // Saves the feature word so that the last line can restore the SSE2 bit.
  const uint32_t enabled = VexaEnabledFeatures();
  std::vector<uint8_t> pictures[2];
  for (int vector = 0; vector < 2; ++vector) {
    // The first argument's bits are switched on and the second's off, which the restoring call at
    // the end also relies on.
    if (vector)
      VexaControlPlatformFeatures(kVexaFeatureSSE2, 0);
    else
      VexaControlPlatformFeatures(0, kVexaFeatureSSE2);
    Rig rig(160, 96);
    for (uint32_t frame = 0; frame < 4; ++frame) {
      const PlaneSpec plane = vexatest::MixedPlane(160, 96, 50 + frame, frame == 0);
      rig.Decode(vexatest::AssemblePlane(plane).Bytes());
      // Each frame decodes against the previous frame's picture, so any difference would build up
      // over the four frames.
      rig.ref = rig.dst;
    }
    pictures[vector] = rig.dst;
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  VexaControlPlatformFeatures(enabled & kVexaFeatureSSE2, ~enabled & kVexaFeatureSSE2);
}

}  // namespace

namespace {

// A wide plane: the Colors count field is 16 bits wide and chunks hold one
// row of many blocks.
TEST(VideoPlane, WidePlanesUseWideCountFields) {
  // A 4096-wide plane has 512 blocks in a row, and its Colors count takes 16 bits.
  ASSERT_EQ(VexaBundleLimits(kVexaBundleColors, 4096).countWidth, 16u);
  const PlaneSpec plane = vexatest::MixedPlane(4096, 16, 77, true);
  const std::vector<uint8_t> data = vexatest::AssemblePlane(plane).Bytes();
  Rig rig(4096, 16);
  EXPECT_EQ(rig.Decode(data), data.size());
  // Checks one sample, (5, 6), of each block, skipping Scaled areas and the block to the right of
  // each one.
  for (uint32_t bx = 0; bx < 512; ++bx) {
    const BlockSpec& b = plane.blocks[bx];
    if (b.type == kVexaBlockScaled || (bx > 0 && plane.blocks[bx - 1].type == kVexaBlockScaled))
      continue;
    uint8_t want[64];
    Expected(b, b.type, rig, static_cast<int>(bx * 8), 0, want);
    ASSERT_EQ(rig.Dst(bx * 8 + 5, 6), want[6 * 8 + 5]) << bx;
  }
}

}  // namespace
