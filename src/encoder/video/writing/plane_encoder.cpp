/*
 * Encodes one plane in two passes over a work area that Carve lays out. The staging pass
 * (StagePlane) turns each block record into a Choice the bitstream can carry and stages its values
 * into the bundle streams and its coefficient data into one inline bit writer. It also paints
 * recon and records, per row, each stream's value count and the inline bit position. The writing
 * pass then chooses code tables from the staged counts and writes the header. For each row it
 * writes every bundle's chunk that has fallen due, then copies that row's slice of inline bits.
 */
#include "encoder/video/writing/plane_encoder.h"

#include <chrono>
#include <cstddef>
#include <cstring>

#include "common/features.h"
#include "decoder/video/idct.h"
#include "decoder/video/quant.h"
#include "decoder/video/tables.h"
#include "encoder/video/kernels/block_helpers.h"
#include "encoder/video/kernels/fdct.h"
#include "encoder/video/writing/block_coders.h"
#include "encoder/video/writing/coef_writer.h"
#include "encoder/video/writing/value_streams.h"

namespace {

// Values per block of each bundle at most (Runs: at most 64 runs per Run
// area, so 16 per block).
constexpr uint32_t kValuesPerBlock[kVexaBundleCount] = {1, 1, 64, 8, 1, 1, 1, 1, 16};
// Inline bits of one block at most: a DCT block's coefficient data (15 plane
// passes over at most 78 list entries, 63 group answers, 63 values of up to
// 16 bits) and its quantiser index, rounded up.
constexpr uint32_t kInlineBytesPerBlock = 320;
// Bounds both dimensions; it also sizes StagePlane's per-column area array (8192 bytes on the
// stack).
constexpr uint32_t kMaxWidth = 65536;

// The block grid of a plane; bytes is the work area size Carve measures for it.
struct Layout {
  uint32_t blocksPerRow, rows, blocks;
  uint64_t bytes;
};

// The work area: per bundle its values, chunk ends and row ends, then the
// inline bits and their row starts. Every part 8-byte aligned.
struct WorkArea {
  uint8_t* values[kVexaBundleCount];
  uint32_t* chunkEnds[kVexaBundleCount];
  uint32_t* rowEnds[kVexaBundleCount];
  uint8_t* inlineBits;
  uint32_t inlineBytes;
  uint64_t* rowStarts;  // inline bit position at each row start, and the end
};

// Rounds up to a multiple of 8, e.g. 13 gives 20 & ~7 = 16.
inline uint64_t Align8(uint64_t n) {
  return (n + 7) & ~uint64_t{7};
}

// With a null base and null w it only sums the aligned sizes, so PlaneLayout measures exactly the
// layout that VexaEncodePlaneProfiled later hands out from the caller's buffer. Each take returns
// the current offset and advances by the aligned size, so every part starts 8 bytes apart from
// base.
uint64_t Carve(const Layout& l, uint8_t* base, WorkArea* w) {
  uint64_t at = 0;
  auto take = [&](uint64_t bytes) {
    uint8_t* p = base ? base + at : nullptr;
    at += Align8(bytes);
    return p;
  };
  for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
    // The two DC bundles stage int16 values through VexaValueStream::dc, so they need two bytes
    // per value.
    const uint64_t width = (k == kVexaBundleIntraDC || k == kVexaBundleInterDC) ? 2 : 1;
    // The most values a block can stage, times the blocks, plus 64 bytes; e.g. 64 blocks at 16
    // values per block take 16 * 64 + 64 = 1088 bytes.
    uint8_t* v = take(width * kValuesPerBlock[k] * l.blocks + 64);
    // At most one chunk closes per row end (VexaCloseChunk) and VexaFinishBundle adds the last
    // one.
    uint32_t* c = reinterpret_cast<uint32_t*>(take(4ull * (l.rows + 2)));
    // StagePlane stores the stream's value count at each row end here.
    uint32_t* r = reinterpret_cast<uint32_t*>(take(4ull * (l.rows + 1)));
    if (w) {
      w->values[k] = v;
      w->chunkEnds[k] = c;
      w->rowEnds[k] = r;
    }
  }
  const uint64_t inlineBytes = uint64_t{kInlineBytesPerBlock} * l.blocks + 64;
  uint8_t* bits = take(inlineBytes);
  // Rows + 1 positions: row by's inline bits span rowStarts[by] to rowStarts[by + 1].
  uint64_t* starts = reinterpret_cast<uint64_t*>(take(8ull * (l.rows + 1)));
  if (w) {
    w->inlineBits = bits;
    w->inlineBytes = static_cast<uint32_t>(inlineBytes);
    w->rowStarts = starts;
  }
  return at;
}

// Sizes truncate to whole blocks, e.g. 1920 x 1080 gives 240 x 135 = 32400 blocks;
// VexaEncodePlaneProfiled rejects sizes that are not multiples of 8 first.
Layout PlaneLayout(uint32_t width, uint32_t height) {
  Layout l;
  l.blocksPerRow = width / 8;
  l.rows = height / 8;
  l.blocks = l.blocksPerRow * l.rows;
  l.bytes = Carve(l, nullptr, nullptr);
  return l;
}

// What the bitstream can carry of the records, block by block.
struct Choice {
  uint32_t type;
  uint32_t sub;  // Scaled (upper row): the area's type
  // The low 4 bits are the quantiser index of the DCT types and the low 8 bits the Fill value; the
  // Run and Pattern coders take it whole.
  uint32_t parameter;
  int32_t dx, dy;
};

// Offsets must stay within ±15 and the whole 8x8 source block must lie in the plane. The 64-bit
// sums keep negative positions from wrapping. For example, x = 0 with dx = -1 gives sx = -1 and
// fails, and in a 64-wide plane x = 56 with dx = 1 gives 57 > 56 and fails.
bool SourceInside(uint32_t x, uint32_t y, int32_t dx, int32_t dy, uint32_t width, uint32_t height) {
  if (dx < -15 || dx > 15 || dy < -15 || dy > 15) return false;
  const int64_t sx = int64_t{x} + dx, sy = int64_t{y} + dy;
  return sx >= 0 && sy >= 0 && sx <= int64_t{width} - 8 && sy <= int64_t{height} - 8;
}

// The only types a Scaled area may carry as its sub-type; Skip, Motion, InterDct and Scaled are
// excluded.
bool ValidSubType(uint32_t sub) {
  return sub == kVexaBlockRun || sub == kVexaBlockIntraDct || sub == kVexaBlockFill ||
         sub == kVexaBlockPattern || sub == kVexaBlockRaw;
}

// State shared by both passes. s is indexed by bundle, and colors holds both the Colors statistics
// and the writing pass's context. inlineBits collects every block's inline data in staging order.
struct Encoder {
  uint32_t width, height;
  Layout l;
  WorkArea w;
  VexaValueStream s[kVexaBundleCount];
  VexaColorCoding colors;
  VexaBitWriter inlineBits;
  const VexaFdctFunctions* fdct;
  const VexaIdctFunctions* idct;

  VexaValueStream& operator[](uint32_t k) { return s[k]; }

  // The coefficient data, then the 4-bit quantiser index; callers mask q with 15.
  void StageDctBits(const int16_t coef[64], uint32_t q) {
    VexaWriteDctCoeffs(coef, inlineBits);
    VexaBitPut(inlineBits, q, 4);
  }
};

// Returns the quantised coefficients so that the caller reconstructs from the same values the
// decoder gets: the DC goes to IntraDC and the rest go inline.
void StageIntra(Encoder& e, const uint8_t samples[64], uint32_t q, int16_t coef[64]) {
  int32_t f[64];
  e.fdct->fdct(samples, f);
  e.fdct->quant(VexaQuantTables[kVexaQuantIntra][q], coef, f);
  VexaStageDc(e[kVexaBundleIntraDC], coef[0]);
  e.StageDctBits(coef, q);
}

// One 16x16 Scaled area at (x, y) of the upper row of a row pair.
void StageScaled(Encoder& e, const Choice& c, const uint8_t* src, uint8_t* recon) {
  const uint32_t pitch = e.width;
  alignas(16) uint8_t half[64], coded[64];
  // The sub-type is staged into SubBlockTypes; the caller has already staged Scaled into
  // BlockTypes.
  VexaStageBlockType(e[kVexaBundleSubBlockTypes], c.sub);
  switch (c.sub) {
    case kVexaBlockRun:
      // The 16x16 area is halved to 8x8 and coded, and the coded result is doubled into recon, so
      // recon holds what the decoder rebuilds rather than the source.
      VexaHalveBlock(src, pitch, half);
      VexaCodeRunBlock(half, c.parameter, e[kVexaBundleColors], e.colors, e[kVexaBundleRuns],
                       e.inlineBits, coded);
      VexaDoubleBlock(coded, recon, pitch);
      break;
    case kVexaBlockIntraDct: {
      alignas(16) int16_t coef[64];
      const uint32_t q = c.parameter & 15;
      VexaHalveBlock(src, pitch, half);
      StageIntra(e, half, q, coef);
      // Reconstructs the 8x8 block from the coefficients and writes it doubled over the 16x16
      // area.
      e.idct->putDoubled(coef, VexaDequantTables[kVexaQuantIntra][q], recon, pitch);
      break;
    }
    case kVexaBlockFill:
      VexaStageColor(e[kVexaBundleColors], e.colors, c.parameter & 255);
      for (int y = 0; y < 16; ++y)
        std::memset(recon + static_cast<size_t>(y) * pitch, c.parameter & 255, 16);
      break;
    case kVexaBlockPattern:
      VexaHalveBlock(src, pitch, half);
      VexaCodePatternBlock(half, c.parameter, e[kVexaBundleColors], e.colors,
                           e[kVexaBundlePatterns], coded);
      VexaDoubleBlock(coded, recon, pitch);
      break;
    // ChoiceAt returns Scaled only with a valid sub-type, so only Raw reaches here: all 64 halved
    // samples go through Colors.
    default:  // Raw
      VexaHalveBlock(src, pitch, half);
      for (int i = 0; i < 64; ++i) VexaStageColor(e[kVexaBundleColors], e.colors, half[i]);
      VexaDoubleBlock(half, recon, pitch);
      break;
  }
}

// One 8x8 block at (x, y).
void StageBlock(Encoder& e, const Choice& c, uint32_t x, uint32_t y, const uint8_t* source,
                const uint8_t* reference, uint8_t* recon) {
  const uint32_t pitch = e.width;
  const size_t at = static_cast<size_t>(y) * pitch + x;
  const uint8_t* src = source + at;
  uint8_t* dst = recon + at;
  alignas(16) uint8_t block[64];
  alignas(16) int16_t coef[64];
  // Stages dx and dy and returns the source block in the reference; ChoiceAt has already checked
  // with SourceInside that it lies in the plane.
  auto motion = [&]() {
    VexaStageOffset(e[kVexaBundleXOffsets], c.dx);
    VexaStageOffset(e[kVexaBundleYOffsets], c.dy);
    return reference + static_cast<ptrdiff_t>((int64_t{y} + c.dy) * pitch + x + c.dx);
  };
  // The type goes into BlockTypes before any of the block's values.
  VexaStageBlockType(e[kVexaBundleBlockTypes], c.type);
  switch (c.type) {
    // Skip stages nothing more and copies the reference block at the same place.
    case kVexaBlockSkip:
      VexaReadBlock(reference + at, pitch, block);
      VexaWriteBlock(block, dst, pitch);
      break;
    case kVexaBlockMotion:
      VexaReadBlock(motion(), pitch, block);
      VexaWriteBlock(block, dst, pitch);
      break;
    case kVexaBlockIntraDct: {
      const uint32_t q = c.parameter & 15;
      VexaReadBlock(src, pitch, block);
      StageIntra(e, block, q, coef);
      e.idct->put(coef, VexaDequantTables[kVexaQuantIntra][q], dst, pitch);
      break;
    }
    case kVexaBlockFill:
      VexaStageColor(e[kVexaBundleColors], e.colors, c.parameter & 255);
      for (int r = 0; r < 8; ++r)
        std::memset(dst + static_cast<size_t>(r) * pitch, c.parameter & 255, 8);
      break;
    case kVexaBlockInterDct: {
      const uint32_t q = c.parameter & 15;
      const uint8_t* pred = motion();
      alignas(16) int8_t residue[64];
      int32_t f[64];
      VexaBlockResidue(src, pitch, pred, pitch, residue);
      e.fdct->fdctSigned(residue, f);
      e.fdct->quant(VexaQuantTables[kVexaQuantInter][q], coef, f);
      // A DC below -1023 is raised to -1023 before it is staged and before reconstruction, so the
      // stream and recon agree.
      if (coef[0] < -1023) coef[0] = -1023;
      VexaStageDc(e[kVexaBundleInterDC], coef[0]);
      e.StageDctBits(coef, q);
      // Reconstructs prediction plus decoded residue into dst.
      e.idct->add(coef, q, dst, pitch, pred, pitch);
      break;
    }
    case kVexaBlockPattern:
      VexaReadBlock(src, pitch, block);
      // The pattern coder writes its coded block over block in place, and that result is painted.
      VexaCodePatternBlock(block, c.parameter, e[kVexaBundleColors], e.colors,
                           e[kVexaBundlePatterns], block);
      VexaWriteBlock(block, dst, pitch);
      break;
    default:  // Raw
      VexaReadBlock(src, pitch, block);
      for (int i = 0; i < 64; ++i) VexaStageColor(e[kVexaBundleColors], e.colors, block[i]);
      VexaWriteBlock(block, dst, pitch);
      break;
  }
}

// The choice of block bx of row by as the bitstream can carry it there (an
// upper row's Scaled area: its sub-type from the record to the right).
Choice ChoiceAt(const Encoder& e, const VexaBlockRecord* records, uint32_t bx, uint32_t by) {
  const VexaBlockRecord& r = records[static_cast<size_t>(by) * e.l.blocksPerRow + bx];
  // sub starts at 0 and is set only for Scaled.
  Choice c{r.chosenType, 0, r.chosenParameter, r.dx, r.dy};
  const uint32_t x = bx * 8, y = by * 8;
  switch (c.type) {
    case kVexaBlockSkip:
    case kVexaBlockIntraDct:
    case kVexaBlockFill:
    case kVexaBlockPattern:
    case kVexaBlockRaw:
      return c;
    case kVexaBlockMotion:
    case kVexaBlockInterDct:
      if (SourceInside(x, y, c.dx, c.dy, e.width, e.height)) return c;
      break;
    case kVexaBlockScaled:
      // Scaled starts only in even rows, with a block to its right and a row below, so the 16x16
      // area fits. With blocksPerRow = 5, bx = 4 fails and becomes Raw. The sub-type comes from
      // the right neighbour's chosenType.
      if (!(by & 1) && bx + 1 < e.l.blocksPerRow && by + 1 < e.l.rows) {
        c.sub = records[static_cast<size_t>(by) * e.l.blocksPerRow + bx + 1].chosenType;
        if (ValidSubType(c.sub)) return c;
      }
      break;
    default:
      break;
  }
  // Any choice not carryable here becomes Raw, which needs no offsets or neighbours.
  c.type = kVexaBlockRaw;
  return c;
}

void StagePlane(Encoder& e, const VexaBlockRecord* records, const uint8_t* source,
                const uint8_t* reference, uint8_t* recon) {
  const uint32_t pitch = e.width;
  // Areas started in the upper row of the current pair, by block column.
  uint8_t area[kMaxWidth / 8];
  for (uint32_t by = 0; by < e.l.rows; ++by) {
    // The inline bit count at each row start lets the writing pass copy each row on its own.
    e.w.rowStarts[by] = VexaBitWriterCount(e.inlineBits);
    const uint32_t y = by * 8;
    // Cleared at each even row; the odd row below reads what its upper row marked.
    if (!(by & 1)) std::memset(area, 0, e.l.blocksPerRow);
    for (uint32_t bx = 0; bx < e.l.blocksPerRow;) {
      const uint32_t x = bx * 8;
      if ((by & 1) && area[bx]) {  // the lower row of a Scaled area: one value, nothing painted
        VexaStageBlockType(e[kVexaBundleBlockTypes], kVexaBlockScaled);
        bx += 2;
        continue;
      }
      const Choice c = ChoiceAt(e, records, bx, by);
      if (c.type == kVexaBlockScaled) {
        VexaStageBlockType(e[kVexaBundleBlockTypes], kVexaBlockScaled);
        const size_t at = static_cast<size_t>(y) * pitch + x;
        StageScaled(e, c, source + at, recon + at);
        // Marks the area for the lower row, which then stages one Scaled value for both columns.
        area[bx] = 1;
        bx += 2;
        continue;
      }
      StageBlock(e, c, x, y, source, reference, recon);
      ++bx;
    }
    // Pending repeats become counts at every row end, so a repeat run in the statistics never
    // spans rows; previous is kept.
    VexaFlushRepeatCount(e[kVexaBundleBlockTypes]);
    VexaFlushRepeatCount(e[kVexaBundleSubBlockTypes]);
    // Each stream closes its chunk once 512 or more values are open, and records its count for
    // WriteDueChunk.
    for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
      VexaCloseChunk(e[k]);
      e[k].rowEnds[by] = e[k].count;
    }
  }
  e.w.rowStarts[e.l.rows] = VexaBitWriterCount(e.inlineBits);
}

// Tables are written in a fixed order: BlockTypes, SubBlockTypes, the 16 Colors contexts, Colors
// low, Patterns, X, Y and Runs. The DC streams get none.
void WriteHeader(Encoder& e, VexaBitWriter& out) {
  auto table = [&](uint32_t k) { VexaChooseCodeTable(e[k].counts, out, e[k].codes); };
  table(kVexaBundleBlockTypes);
  table(kVexaBundleSubBlockTypes);
  for (uint32_t c = 0; c < 16; ++c)
    VexaChooseCodeTable(e.colors.contextCounts[c], out, e.colors.context[c]);
  VexaChooseCodeTable(e.colors.lowCounts, out, e.colors.low);
  // Resets the Colors writing context before the first chunk is written.
  e.colors.current = 0;
  table(kVexaBundlePatterns);
  table(kVexaBundleXOffsets);
  table(kVexaBundleYOffsets);
  table(kVexaBundleRuns);
  // Turns each stream's open chunk, perhaps empty, into its last chunk.
  for (uint32_t k = 0; k < kVexaBundleCount; ++k) VexaFinishBundle(e[k]);
}

// The chunk of bundle k that falls due at row by, if any.
void WriteDueChunk(Encoder& e, uint32_t k, uint32_t by, VexaBitWriter& out) {
  VexaValueStream& s = e[k];
  // The values the decoder has used by the start of row by.
  const uint32_t used = by ? s.rowEnds[by - 1] : 0;
  // The next chunk is written only once every value of the chunks already written has been used.
  // For example, if chunk 0 ends at 600 = rowEnds[3], nothing is written at row 1, and chunk 1 is
  // written at row 4.
  if (s.ended || used < s.writtenEnd) return;
  const uint64_t before = VexaBitWriterCount(out);
  const uint32_t from = s.writtenEnd;
  const uint32_t to = s.written < s.chunks ? s.chunkEnds[s.written] : from;
  // With no chunk left (or an empty last one), a count of 0 ends the stream.
  if (to == from) {
    VexaBitPut(out, 0, s.countWidth);
    s.ended = 1;
  } else {
    VexaBitPut(out, to - from, s.countWidth);
    switch (k) {
      case kVexaBundleBlockTypes:
      case kVexaBundleSubBlockTypes:
        VexaWriteTypeChunk(s, from, to, out);
        break;
      case kVexaBundleColors:
        VexaWriteColorChunk(s, e.colors, from, to, out);
        break;
      case kVexaBundlePatterns:
        VexaWritePatternChunk(s, from, to, out);
        break;
      case kVexaBundleXOffsets:
      case kVexaBundleYOffsets:
        VexaWriteOffsetChunk(s, from, to, out);
        break;
      case kVexaBundleIntraDC:
      case kVexaBundleInterDC:
        VexaWriteDcChunk(s, k == kVexaBundleInterDC, from, to, out);
        break;
      default:
        VexaWriteRunChunk(s, from, to, out);
        break;
    }
    s.totalValues += to - from;
    ++s.written;
    s.writtenEnd = to;
  }
  // Counts the count field as well, including a zero count.
  s.totalBits += static_cast<uint32_t>(VexaBitWriterCount(out) - before);
}

}  // namespace

uint32_t VexaPlaneOutputBound(uint32_t width, uint32_t height) {
  const uint64_t blocks = uint64_t{width / 8} * (height / 8);
  // Header of 23 descriptions (at most 56 bits each), nine count fields per
  // row, and per block its inline bits and at most 14 bits per Colors value.
  const uint64_t bytes = 192 + uint64_t{height / 8} * 24 + blocks * (kInlineBytesPerBlock + 128);
  // Clamped below 2^32 and rounded down to a multiple of 4.
  return bytes > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(bytes & ~uint64_t{3});
}

uint32_t VexaPlaneWorkBytes(uint32_t width, uint32_t height) {
  const uint64_t bytes = PlaneLayout(width, height).bytes;
  return bytes > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(bytes);
}

uint32_t VexaEncodePlane(uint8_t* output, uint32_t outputBytes, uint8_t* work, uint32_t workBytes,
                         uint8_t* recon, const VexaBlockRecord* records, const uint8_t* source,
                         const uint8_t* reference, uint32_t width, uint32_t height,
                         VexaPlaneBundleTotals* totals) {
  return VexaEncodePlaneProfiled(output, outputBytes, work, workBytes, recon, records, source,
                                 reference, width, height, totals, nullptr);
}

uint32_t VexaEncodePlaneProfiled(uint8_t* output, uint32_t outputBytes, uint8_t* work,
                                 uint32_t workBytes, uint8_t* recon, const VexaBlockRecord* records,
                                 const uint8_t* source, const uint8_t* reference, uint32_t width,
                                 uint32_t height, VexaPlaneBundleTotals* totals,
                                 VexaPlaneEncodeProfile* profile) {
  using Clock = std::chrono::steady_clock;
  auto nanoseconds = [](Clock::time_point from, Clock::time_point to) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
  };
  // Rejects sizes that are not multiples of 8 or exceed kMaxWidth before any memory is touched.
  if (width < 8 || height < 8 || width % 8 || height % 8 || width > kMaxWidth || height > kMaxWidth)
    return 0;
  // Zero-initialised, so every count, chunk, pending and written field starts at 0.
  Encoder e{};
  e.width = width;
  e.height = height;
  e.l = PlaneLayout(width, height);
  if (e.l.bytes > workBytes || !work) return 0;
  Carve(e.l, work, &e.w);
  for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
    VexaValueStream& s = e[k];
    s.values = e.w.values[k];
    // values and dc alias the same bytes; only the DC streams use dc.
    s.dc = reinterpret_cast<int16_t*>(e.w.values[k]);
    s.chunkEnds = e.w.chunkEnds[k];
    s.rowEnds = e.w.rowEnds[k];
    s.countWidth = VexaBundleLimits(static_cast<VexaBundleKind>(k), width).countWidth;
  }
  VexaBitWriterInit(e.inlineBits, e.w.inlineBits, e.w.inlineBytes);
  const uint32_t features = VexaEnabledFeatures();
  e.fdct = &VexaFdctSelect(features);
  e.idct = &VexaIdctSelect(features);

  const Clock::time_point t0 = profile ? Clock::now() : Clock::time_point{};
  StagePlane(e, records, source, reference, recon);
  const Clock::time_point t1 = profile ? Clock::now() : Clock::time_point{};
  VexaBitWriterFinish(e.inlineBits);
  // An overflow of the inline bits fails the plane before any output is written.
  if (e.inlineBits.overflow) return 0;

  VexaBitWriter out;
  VexaBitWriterInit(out, output, outputBytes);
  WriteHeader(e, out);
  for (uint32_t by = 0; by < e.l.rows; ++by) {
    // Before each row's inline bits, each bundle's due chunk is written, in bundle order.
    for (uint32_t k = 0; k < kVexaBundleCount; ++k) WriteDueChunk(e, k, by, out);
    VexaCopyBits(e.w.inlineBits, e.w.rowStarts[by], out, e.w.rowStarts[by + 1] - e.w.rowStarts[by]);
  }
  const uint32_t bytes = VexaBitWriterFinish(out);
  if (profile) {
    profile->stagingNanoseconds += nanoseconds(t0, t1);
    profile->writingNanoseconds += nanoseconds(t1, Clock::now());
  }
  if (totals)
    for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
      totals->values[k] = e[k].totalValues;
      totals->bits[k] = e[k].totalBits;
    }
  // Totals are filled even when the output overflowed, but the result is then 0.
  return out.overflow ? 0 : bytes;
}
