#include "decoder/video/plane.h"

#include <cstring>

#include "common/features.h"
#include "decoder/video/bundles.h"
#include "decoder/video/coeffs.h"
#include "decoder/video/idct.h"
#include "decoder/video/plane_profile.h"
#include "decoder/video/quant.h"
#include "decoder/video/tables.h"

namespace {

// Sixteen masks: byte i is 0xFF where bit i of the nibble is set.
struct NibbleMasks {
  uint32_t single[16];  // four samples from four bits
  uint64_t doubled[4];  // four samples (two doubled) from two bits
};

constexpr NibbleMasks BuildMasks() {
  NibbleMasks m{};
  for (uint32_t n = 0; n < 16; ++n)
    for (uint32_t i = 0; i < 4; ++i)
      if ((n >> i) & 1u) m.single[n] |= 0xFFu << (8 * i);
  for (uint32_t n = 0; n < 4; ++n)
    for (uint32_t i = 0; i < 2; ++i)
      if ((n >> i) & 1u) m.doubled[n] |= 0xFFFFull << (16 * i);
  return m;
}
constexpr NibbleMasks kMasks = BuildMasks();

inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store8(uint8_t* p, uint64_t v) {
  std::memcpy(p, &v, 8);
}

inline void CopyBlock(uint8_t* dst, const uint8_t* src, uint32_t pitch) {
  uint64_t rows[8];  // all loads first: the source may overlap the destination
  for (int y = 0; y < 8; ++y) rows[y] = Load8(src + y * pitch);
  for (int y = 0; y < 8; ++y) Store8(dst + y * pitch, rows[y]);
}

inline void CopyFromScratch(uint8_t* dst, uint32_t pitch, const uint8_t* block) {
  for (int y = 0; y < 8; ++y) Store8(dst + y * pitch, Load8(block + 8 * y));
}

// Each sample of the 8x8 block as a 2x2 square.
inline void PaintDoubled(uint8_t* dst, uint32_t pitch, const uint8_t* block) {
  for (int y = 0; y < 8; ++y, dst += 2 * pitch) {
    uint8_t row[16];
    for (int x = 0; x < 8; ++x) row[2 * x] = row[2 * x + 1] = block[8 * y + x];
    std::memcpy(dst, row, 16);
    std::memcpy(dst + pitch, row, 16);
  }
}

struct PlaneState {
  VexaBundle b[kVexaBundleCount];
  VexaColorTables colors;
  VexaBitReader r;
  const VexaIdctFunctions* idct;
  bool old;
};

// Decodes a Run block into the scratch block; false for a run past the block.
bool DecodeRun(PlaneState& s, uint8_t* out) {
  const uint8_t* scan = VexaRunScans[VexaBitRead(s.r, 4)];
  VexaBundle& runs = s.b[kVexaBundleRuns];
  VexaBundle& colors = s.b[kVexaBundleColors];
  uint32_t pos = 0;
  while (64 - pos > 1) {
    const uint32_t length = VexaBundleTake(runs) + 1u;
    if (length > 64 - pos) return false;
    if (VexaBitRead1(s.r)) {
      const uint8_t c = VexaBundleTake(colors);
      for (uint32_t i = 0; i < length; ++i) out[scan[pos++]] = c;
    } else {
      for (uint32_t i = 0; i < length; ++i) out[scan[pos++]] = VexaBundleTake(colors);
    }
  }
  if (pos == 63) out[scan[63]] = VexaBundleTake(colors);
  return true;
}

void DecodeFill(PlaneState& s, uint8_t* out) {
  std::memset(out, VexaBundleTake(s.b[kVexaBundleColors]), 64);
}

void DecodePattern(PlaneState& s, uint8_t* out) {
  VexaBundle& colors = s.b[kVexaBundleColors];
  const uint64_t c0 = VexaBundleTake(colors) * 0x0101010101010101ull;
  const uint64_t c1 = VexaBundleTake(colors) * 0x0101010101010101ull;
  VexaBundle& patterns = s.b[kVexaBundlePatterns];
  for (int y = 0; y < 8; ++y) {
    const uint32_t p = VexaBundleTake(patterns);
    const uint64_t mask = kMasks.single[p & 15] | static_cast<uint64_t>(kMasks.single[p >> 4])
                                                      << 32;
    Store8(out + 8 * y, c0 ^ ((c0 ^ c1) & mask));
  }
}

void DecodeRaw(PlaneState& s, uint8_t* out) {
  VexaBundle& colors = s.b[kVexaBundleColors];
  if (VexaBundleLeft(colors) >= 64) {
    std::memcpy(out, colors.buffer + colors.position, 64);
    colors.position += 64;
    return;
  }
  for (int i = 0; i < 64; ++i) out[i] = VexaBundleTake(colors);
}

// The chunks that fall due at a block row, in bundle order. False when one
// is invalid.
bool ReadChunks(PlaneState& s) {
  VexaChunkResult worst = kVexaChunkNone;
  auto note = [&](VexaChunkResult c) {
    if (c == kVexaChunkInvalid) worst = c;
  };
  note(VexaReadTypeChunk(s.b[kVexaBundleBlockTypes], s.r));
  note(VexaReadTypeChunk(s.b[kVexaBundleSubBlockTypes], s.r));
  note(s.old ? VexaReadColorChunkOld(s.b[kVexaBundleColors], s.r, s.colors)
             : VexaReadColorChunk(s.b[kVexaBundleColors], s.r, s.colors));
  note(VexaReadPatternChunk(s.b[kVexaBundlePatterns], s.r));
  note(VexaReadOffsetChunk(s.b[kVexaBundleXOffsets], s.r));
  note(VexaReadOffsetChunk(s.b[kVexaBundleYOffsets], s.r));
  note(VexaReadDcChunk(s.b[kVexaBundleIntraDC], s.r));
  note(VexaReadDcChunk(s.b[kVexaBundleInterDC], s.r));
  note(VexaReadRunChunk(s.b[kVexaBundleRuns], s.r));
  // The two offset bundles advance together.
  s.b[kVexaBundleXOffsets].position = s.b[kVexaBundleYOffsets].position;
  return worst != kVexaChunkInvalid;
}

// The set-up: the nine bundles used up over their buffers, with the count widths
// and capacities of the plane's width, and the bit reader empty at the start.
void SetUp(PlaneState& s, uint32_t width, const uint8_t* data, uint32_t size, uint32_t start,
           uint8_t* const bundleBuffers[kVexaBundleCount], uint32_t movieFlags) {
  for (uint32_t k = 0; k < kVexaBundleCount; ++k)
    VexaBundleInit(s.b[k], static_cast<VexaBundleKind>(k), bundleBuffers[k], width);
  VexaBitReaderInit(s.r, data, size, start);
  s.idct = &VexaIdctSelect(VexaEnabledFeatures());
  s.old = (movieFlags & kVexaMovieOldLayout) != 0;
}

// The plane header: the descriptions of BlockTypes, SubBlockTypes, Colors,
// Patterns, XOffsets, YOffsets and Runs. False when one does not read.
bool ReadHeader(PlaneState& s) {
  VexaBitReader& r = s.r;
  return VexaReadCodeTable(r, s.b[kVexaBundleBlockTypes].table) &&
         VexaReadCodeTable(r, s.b[kVexaBundleSubBlockTypes].table) &&
         VexaReadColorTables(r, s.b[kVexaBundleColors], s.colors) &&
         VexaReadCodeTable(r, s.b[kVexaBundlePatterns].table) &&
         VexaReadCodeTable(r, s.b[kVexaBundleXOffsets].table) &&
         VexaReadCodeTable(r, s.b[kVexaBundleYOffsets].table) &&
         VexaReadCodeTable(r, s.b[kVexaBundleRuns].table);
}

// The plane's samples: destination and reference share the pitch.
struct PlaneSamples {
  uint8_t* dst;
  const uint8_t* ref;
  uint32_t width, height, pitch;
  bool sameBuffer;  // one picture buffer: destination and reference at once
};

// What the block walk keeps from block to block besides the samples.
struct PlaneWalk : PlaneSamples {
  uint32_t step;  // map counter step: 1 for Y and alpha, 2 for chroma
  uint32_t mapPitch;
  uint8_t* mapRow;  // the changed-block map row of the current block row
  uint32_t unchangedCount;
  VexaPlaneProfile* profile;
};

// The blocks of the current row pair that a painted Scaled area covers.
struct CoveredBlocks {
  uint64_t bits[64];
  bool Has(uint32_t bx) const { return bx < 4096 && ((bits[bx >> 6] >> (bx & 63)) & 1u); }
  void Add(uint32_t bx) {
    if (bx < 4096) bits[bx >> 6] |= 1ull << (bx & 63);
  }
};

// The scratch block and the coefficients of one block.
struct BlockScratch {
  alignas(16) uint8_t block[64];
  alignas(16) int16_t coef[64];
};

// A malformed plane stops; what it did not paint shows the reference (the
// previous picture), except where a Scaled area of the current row pair
// already painted the lower row. These take a copy of the samples, which keeps
// the walk's state to the block loop.
void KeepBlocks(PlaneSamples p, const CoveredBlocks& covered, uint32_t y, uint32_t fromBx) {
  for (uint32_t bx = fromBx; bx < p.width / 8; ++bx)
    if (!((y & 8) && covered.Has(bx))) {
      const size_t at = static_cast<size_t>(y) * p.pitch + bx * 8;
      CopyBlock(p.dst + at, p.ref + at, p.pitch);
    }
}

// Keeps the reference from the block at (x, y) to the end of the plane.
void KeepRest(PlaneSamples p, const CoveredBlocks& covered, uint32_t x, uint32_t y) {
  if (p.sameBuffer) return;
  KeepBlocks(p, covered, y, x / 8);
  if (!(y & 8) && y + 8 < p.height) KeepBlocks(p, covered, y + 8, 0);
  for (uint32_t yy = (y | 8) + 8; yy < p.height; ++yy)
    std::memcpy(p.dst + static_cast<size_t>(yy) * p.pitch,
                p.ref + static_cast<size_t>(yy) * p.pitch, p.width);
}

// The source check: takes the block's offsets and gives the source's place in
// the reference, or -1 when it lies outside.
int64_t Source(PlaneState& s, const PlaneWalk& w, uint32_t x, uint32_t y) {
  const int32_t sx = static_cast<int32_t>(x) + VexaBundleTakeSigned(s.b[kVexaBundleXOffsets]);
  const int32_t sy = static_cast<int32_t>(y) + VexaBundleTakeSigned(s.b[kVexaBundleYOffsets]);
  if (sx < 0 || sy < 0 || static_cast<uint32_t>(sx) > w.width - 8 ||
      static_cast<uint32_t>(sy) > w.height - 8)
    return -1;
  return static_cast<int64_t>(sy) * w.pitch + sx;
}

// The source block; one that may overlap the destination goes through the
// scratch block.
const uint8_t* SourceBlock(const PlaneWalk& w, BlockScratch& k, int64_t at, uint32_t& srcPitch) {
  const uint8_t* src = w.ref + at;
  if (!w.sameBuffer) {
    srcPitch = w.pitch;
    return src;
  }
  for (int y = 0; y < 8; ++y) Store8(k.block + 8 * y, Load8(src + y * w.pitch));
  srcPitch = 8;
  return k.block;
}

// IntraDct and InterDct blocks: the DC value of the block's bundle as
// coefficient 0, the coefficients (VexaReadDctCoeffs), the 4-bit quantiser
// index, then transform(coefficients, quantiser index) paints.
template <bool kProfile, typename Transform>
void DctBlock(PlaneState& s, PlaneWalk& w, BlockScratch& k, VexaBundle& dc, Transform&& transform) {
  k.coef[0] = VexaBundleTakeDc(dc);
  uint64_t t = 0;
  if constexpr (kProfile) t = VexaProfileClock();
  VexaReadDctCoeffs(s.r, k.coef);
  const uint32_t q = VexaBitRead(s.r, 4);
  transform(k.coef, q);
  if constexpr (kProfile) w.profile->idctCycles += VexaProfileClock() - t;
}

// A Scaled area at column x of block row y, painted at d; cover becomes 16.
// False when the plane stops there.
template <bool kProfile>
bool PaintScaledArea(uint32_t& cover, PlaneState& s, PlaneWalk& w, BlockScratch& k,
                     CoveredBlocks& covered, uint32_t x, uint32_t y, uint8_t* d, uint8_t* mark,
                     uint8_t* mark2) {
  if (w.width - x < 16) return false;
  VexaBundle& subTypes = s.b[kVexaBundleSubBlockTypes];
  if ((y & 8) || VexaBundleLeft(subTypes) == 0) {  // lower row, or no value: the area stays
    *mark = 1;
    *mark2 = 1;
    cover = 16;
    return true;
  }
  const uint8_t sub = VexaBundleTake(subTypes);
  if (w.height - y < 16) return false;
  switch (sub) {
    case kVexaBlockRun:
      std::memset(k.block, 0, 64);
      if (!DecodeRun(s, k.block)) return false;
      break;
    case kVexaBlockIntraDct:
      DctBlock<kProfile>(s, w, k, s.b[kVexaBundleIntraDC], [&](const int16_t* coef, uint32_t q) {
        s.idct->putDoubled(coef, VexaDequantTables[kVexaQuantIntra][q], d, w.pitch);
      });
      break;
    case kVexaBlockFill:
      DecodeFill(s, k.block);
      break;
    case kVexaBlockPattern:
      DecodePattern(s, k.block);
      break;
    case kVexaBlockRaw:
      DecodeRaw(s, k.block);
      break;
    default:
      return false;
  }
  if (sub != kVexaBlockIntraDct) PaintDoubled(d, w.pitch, k.block);
  *mark = 1;
  *mark2 = 1;
  covered.Add(x / 8);
  covered.Add(x / 8 + 1);
  cover = 16;
  return true;
}

// Painting by type: the block of this type at column x of block row y, at d
// in the destination and same at the reference's place, with map counter
// counter; cover (8 on entry) becomes 16 for a Scaled area. False when the
// plane stops there.
template <bool kProfile>
bool PaintBlock(PlaneState& s, PlaneWalk& w, BlockScratch& k, CoveredBlocks& covered, uint8_t type,
                uint32_t x, uint32_t y, uint8_t* d, const uint8_t* same, uint32_t counter,
                uint32_t& cover) {
  uint8_t* const mark = w.mapRow + (counter >> 1);
  switch (type) {
    case kVexaBlockSkip:
      if (!w.sameBuffer) CopyBlock(d, same, w.pitch);
      if (*mark == 0) ++w.unchangedCount;
      return true;
    case kVexaBlockScaled:
      return PaintScaledArea<kProfile>(cover, s, w, k, covered, x, y, d, mark,
                                       w.mapRow + ((counter + w.step) >> 1));
    case kVexaBlockMotion: {
      *mark = 1;
      const int64_t from = Source(s, w, x, y);
      if (from < 0) return false;
      CopyBlock(d, w.ref + from, w.pitch);
      return true;
    }
    case kVexaBlockRun:
      *mark = 1;
      std::memset(k.block, 0, 64);
      if (!DecodeRun(s, k.block)) return false;
      CopyFromScratch(d, w.pitch, k.block);
      return true;
    case kVexaBlockResidue: {
      *mark = 1;
      const int64_t from = Source(s, w, x, y);
      if (from < 0) return false;
      uint32_t srcPitch;
      const uint8_t* src = SourceBlock(w, k, from, srcPitch);
      const uint32_t n = VexaBitRead(s.r, 7);
      VexaAddResidueTo(d, w.pitch, src, srcPitch, s.r, n);
      return true;
    }
    case kVexaBlockIntraDct:
      *mark = 1;
      DctBlock<kProfile>(s, w, k, s.b[kVexaBundleIntraDC], [&](const int16_t* coef, uint32_t q) {
        s.idct->put(coef, VexaDequantTables[kVexaQuantIntra][q], d, w.pitch);
      });
      return true;
    case kVexaBlockFill:
      *mark = 1;
      DecodeFill(s, k.block);
      CopyFromScratch(d, w.pitch, k.block);
      return true;
    case kVexaBlockInterDct: {
      *mark = 1;
      const int64_t from = Source(s, w, x, y);
      if (from < 0) return false;
      uint32_t srcPitch;
      const uint8_t* src = SourceBlock(w, k, from, srcPitch);
      DctBlock<kProfile>(s, w, k, s.b[kVexaBundleInterDC], [&](const int16_t* coef, uint32_t q) {
        s.idct->add(coef, q, d, w.pitch, src, srcPitch);
      });
      return true;
    }
    case kVexaBlockPattern:
      *mark = 1;
      DecodePattern(s, k.block);
      CopyFromScratch(d, w.pitch, k.block);
      return true;
    case kVexaBlockRaw:
      *mark = 1;
      DecodeRaw(s, k.block);
      CopyFromScratch(d, w.pitch, k.block);
      return true;
    default:  // 10 to 15 are no block types
      return false;
  }
}

// The row walk: paints the blocks of block row y. False when the plane stops; x is then the
// column of the block it stopped at.
template <bool kProfile>
bool WalkRow(PlaneState& s, PlaneWalk& w, BlockScratch& k, CoveredBlocks& covered, uint32_t y,
             uint32_t& x) {
  VexaBundle& types = s.b[kVexaBundleBlockTypes];
  uint8_t* const d = w.dst + static_cast<size_t>(y) * w.pitch;
  const uint8_t* const same = w.ref + static_cast<size_t>(y) * w.pitch;
  uint32_t counter = 0;
  for (x = 0; x < w.width;) {
    if (s.r.next >= s.r.limit) return false;  // every further block paints nothing
    if (VexaBundleLeft(types) == 0) {         // the rest of the row paints nothing
      if (!w.sameBuffer) KeepBlocks(w, covered, y, x / 8);
      return true;
    }
    uint32_t cover = 8;
    if (!PaintBlock<kProfile>(s, w, k, covered, VexaBundleTake(types), x, y, d + x, same + x,
                              counter, cover))
      return false;
    x += cover;
    counter += cover == 16 ? 2 * w.step : w.step;
  }
  return true;
}

template <bool kProfile>
uint32_t DecodePlaneImpl(uint8_t* dst, uint32_t width, const uint8_t* ref, uint32_t height,
                         uint32_t pitch, const uint8_t* data, uint32_t size, uint32_t start,
                         uint8_t* map, uint32_t mapPitch, uint32_t step,
                         uint8_t* const bundleBuffers[kVexaBundleCount], uint32_t movieFlags,
                         uint32_t* unchanged, VexaPlaneProfile* profile) {
  PlaneState s;
  SetUp(s, width, data, size, start, bundleBuffers, movieFlags);
  *unchanged = 0;
  const bool header = ReadHeader(s);
  if (width < 8 || height < 8) return header ? s.r.next : kVexaPlaneNoEnd;

  BlockScratch scratch;
  CoveredBlocks covered;
  PlaneWalk w;
  w.dst = dst;
  w.ref = ref;
  w.width = width;
  w.height = height;
  w.pitch = pitch;
  w.step = step;
  w.mapPitch = mapPitch;
  w.sameBuffer = dst == ref;
  w.mapRow = map;
  w.unchangedCount = 0;
  std::memset(covered.bits, 0, sizeof covered.bits);
  w.profile = profile;
  if (!header) {
    KeepRest(w, covered, 0, 0);
    return kVexaPlaneNoEnd;
  }

  // Each block row reads its chunks, walks its blocks, and advances the map
  // row (after every block row with step 2, every odd one with step 1).
  uint64_t t0 = 0;
  bool stopped = false;
  for (uint32_t y = 0; y < height; y += 8) {
    if constexpr (kProfile) t0 = VexaProfileClock();
    const bool chunksOk = ReadChunks(s);
    if constexpr (kProfile) profile->bundleCycles += VexaProfileClock() - t0;
    if (!chunksOk) {
      KeepRest(w, covered, 0, y);
      stopped = true;
      break;
    }
    if (!(y & 8)) std::memset(covered.bits, 0, sizeof covered.bits);
    uint32_t x = 0;
    if (!WalkRow<kProfile>(s, w, scratch, covered, y, x)) {
      KeepRest(w, covered, x, y);
      stopped = true;
      break;
    }
    if (step != 1 || (y & 8)) w.mapRow += mapPitch;
  }
  // A read that ran past the limit leaves the plane's end unknown too.
  *unchanged = w.unchangedCount;
  return stopped || s.r.overrun ? kVexaPlaneNoEnd : s.r.next;
}

}  // namespace

uint32_t VexaDecodePlane(uint8_t* dst, uint32_t width, const uint8_t* ref, uint32_t height,
                         uint32_t pitch, const uint8_t* data, uint32_t size, uint32_t start,
                         uint8_t* map, uint32_t mapPitch, uint32_t step,
                         uint8_t* const bundleBuffers[kVexaBundleCount], uint32_t movieFlags,
                         uint32_t* unchanged) {
  return DecodePlaneImpl<false>(dst, width, ref, height, pitch, data, size, start, map, mapPitch,
                                step, bundleBuffers, movieFlags, unchanged, nullptr);
}

uint32_t VexaDecodePlaneProfiled(uint8_t* dst, uint32_t width, const uint8_t* ref, uint32_t height,
                                 uint32_t pitch, const uint8_t* data, uint32_t size, uint32_t start,
                                 uint8_t* map, uint32_t mapPitch, uint32_t step,
                                 uint8_t* const bundleBuffers[kVexaBundleCount],
                                 uint32_t movieFlags, uint32_t* unchanged,
                                 VexaPlaneProfile* profile) {
  return DecodePlaneImpl<true>(dst, width, ref, height, pitch, data, size, start, map, mapPitch,
                               step, bundleBuffers, movieFlags, unchanged, profile);
}
