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

// Reads the chunks that fall due at a block row. False when one is invalid.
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

template <bool kProfile>
uint32_t DecodePlaneImpl(uint8_t* dst, uint32_t width, const uint8_t* ref, uint32_t height,
                         uint32_t pitch, const uint8_t* data, uint32_t size, uint32_t start,
                         uint8_t* map, uint32_t mapPitch, uint32_t step,
                         uint8_t* const bundleBuffers[kVexaBundleCount], uint32_t movieFlags,
                         uint32_t* unchanged, VexaPlaneProfile* profile) {
  PlaneState s;
  for (uint32_t k = 0; k < kVexaBundleCount; ++k)
    VexaBundleInit(s.b[k], static_cast<VexaBundleKind>(k), bundleBuffers[k], width);
  VexaBitReaderInit(s.r, data, size, start);
  s.idct = &VexaIdctSelect(VexaEnabledFeatures());
  s.old = (movieFlags & kVexaMovieOldLayout) != 0;
  *unchanged = 0;

  VexaBitReader& r = s.r;
  const bool header = VexaReadCodeTable(r, s.b[kVexaBundleBlockTypes].table) &&
                      VexaReadCodeTable(r, s.b[kVexaBundleSubBlockTypes].table) &&
                      VexaReadColorTables(r, s.b[kVexaBundleColors], s.colors) &&
                      VexaReadCodeTable(r, s.b[kVexaBundlePatterns].table) &&
                      VexaReadCodeTable(r, s.b[kVexaBundleXOffsets].table) &&
                      VexaReadCodeTable(r, s.b[kVexaBundleYOffsets].table) &&
                      VexaReadCodeTable(r, s.b[kVexaBundleRuns].table);
  if (width < 8 || height < 8) return header ? r.next : kVexaPlaneNoEnd;

  // A malformed plane stops; what it did not paint shows the reference (the
  // previous picture), except where a Scaled area of the current row pair
  // already painted the lower row.
  const bool sameBuffer = dst == ref;
  uint64_t areas[64] = {};  // blocks of the current row pair covered by a painted area
  const uint32_t blocksPerRow = width / 8;
  auto covered = [&](uint32_t bx) { return bx < 4096 && ((areas[bx >> 6] >> (bx & 63)) & 1u); };
  auto keepBlocks = [&](uint32_t y, uint32_t fromBx) {
    for (uint32_t bx = fromBx; bx < blocksPerRow; ++bx)
      if (!((y & 8) && covered(bx))) {
        const size_t at = static_cast<size_t>(y) * pitch + bx * 8;
        CopyBlock(dst + at, ref + at, pitch);
      }
  };
  auto keepRest = [&](uint32_t x, uint32_t y) {
    if (sameBuffer) return;
    keepBlocks(y, x / 8);
    if (!(y & 8) && y + 8 < height) keepBlocks(y + 8, 0);
    for (uint32_t yy = (y | 8) + 8; yy < height; ++yy)
      std::memcpy(dst + static_cast<size_t>(yy) * pitch, ref + static_cast<size_t>(yy) * pitch,
                  width);
  };
  if (!header) {
    keepRest(0, 0);
    return kVexaPlaneNoEnd;
  }

  VexaBundle& types = s.b[kVexaBundleBlockTypes];
  VexaBundle& subTypes = s.b[kVexaBundleSubBlockTypes];
  VexaBundle& xOffsets = s.b[kVexaBundleXOffsets];
  VexaBundle& yOffsets = s.b[kVexaBundleYOffsets];
  uint32_t unchangedCount = 0;
  uint8_t* mapRow = map;
  alignas(16) uint8_t block[64];
  alignas(16) int16_t coef[64];

  // Offset of a motion source inside the reference, or -1 when it lies outside.
  auto source = [&](uint32_t x, uint32_t y) -> int64_t {
    const int32_t sx = static_cast<int32_t>(x) + VexaBundleTakeSigned(xOffsets);
    const int32_t sy = static_cast<int32_t>(y) + VexaBundleTakeSigned(yOffsets);
    if (sx < 0 || sy < 0 || static_cast<uint32_t>(sx) > width - 8 ||
        static_cast<uint32_t>(sy) > height - 8)
      return -1;
    return static_cast<int64_t>(sy) * pitch + sx;
  };
  // A source block that may overlap the destination goes through a copy.
  auto sourceBlock = [&](int64_t at, uint32_t& srcPitch) -> const uint8_t* {
    const uint8_t* src = ref + at;
    if (!sameBuffer) {
      srcPitch = pitch;
      return src;
    }
    for (int y = 0; y < 8; ++y) Store8(block + 8 * y, Load8(src + y * pitch));
    srcPitch = 8;
    return block;
  };
  uint64_t t0 = 0;
  bool stopped = false;
  for (uint32_t y = 0; y < height; y += 8) {
    if constexpr (kProfile) t0 = VexaProfileClock();
    const bool chunksOk = ReadChunks(s);
    if constexpr (kProfile) profile->bundleCycles += VexaProfileClock() - t0;
    if (!chunksOk) {
      keepRest(0, y);
      stopped = true;
      break;
    }
    if (!(y & 8)) std::memset(areas, 0, sizeof areas);
    uint8_t* d = dst + static_cast<size_t>(y) * pitch;
    const uint8_t* sref = ref + static_cast<size_t>(y) * pitch;
    uint32_t counter = 0;
    bool stop = false;
    uint32_t x = 0;
    while (x < width) {
      if (r.next >= r.limit) {
        stop = true;  // every further block paints nothing
        break;
      }
      if (VexaBundleLeft(types) == 0) {  // the rest of the row paints nothing
        if (!sameBuffer) keepBlocks(y, x / 8);
        break;
      }
      const uint8_t type = VexaBundleTake(types);
      uint8_t* const mark = mapRow + (counter >> 1);
      uint32_t cover = 8;
      switch (type) {
        case kVexaBlockSkip:
          if (!sameBuffer) CopyBlock(d + x, sref + x, pitch);
          if (*mark == 0) ++unchangedCount;
          break;
        case kVexaBlockScaled: {
          if (width - x < 16) {
            stop = true;
            break;
          }
          uint8_t* const mark2 = mapRow + ((counter + step) >> 1);
          cover = 16;
          if ((y & 8) || VexaBundleLeft(subTypes) == 0) {  // lower row, or no value: the area stays
            *mark = 1;
            *mark2 = 1;
            break;
          }
          const uint8_t sub = VexaBundleTake(subTypes);
          if (height - y < 16) {
            stop = true;
            break;
          }
          switch (sub) {
            case kVexaBlockRun:
              std::memset(block, 0, 64);
              if (!DecodeRun(s, block)) stop = true;
              break;
            case kVexaBlockIntraDct: {
              coef[0] = VexaBundleTakeDc(s.b[kVexaBundleIntraDC]);
              uint64_t ti = 0;
              if constexpr (kProfile) ti = VexaProfileClock();
              VexaReadDctCoeffs(r, coef);
              const uint32_t q = VexaBitRead(r, 4);
              s.idct->putDoubled(coef, VexaDequantTables[kVexaQuantIntra][q], d + x, pitch);
              if constexpr (kProfile) profile->idctCycles += VexaProfileClock() - ti;
              break;
            }
            case kVexaBlockFill:
              DecodeFill(s, block);
              break;
            case kVexaBlockPattern:
              DecodePattern(s, block);
              break;
            case kVexaBlockRaw:
              DecodeRaw(s, block);
              break;
            default:
              stop = true;
              break;
          }
          if (stop) break;
          if (sub != kVexaBlockIntraDct) PaintDoubled(d + x, pitch, block);
          *mark = 1;
          *mark2 = 1;
          for (uint32_t bx = x / 8; bx < x / 8 + 2 && bx < 4096; ++bx)
            areas[bx >> 6] |= 1ull << (bx & 63);
          break;
        }
        case kVexaBlockMotion: {
          *mark = 1;
          const int64_t at = source(x, y);
          if (at < 0) {
            stop = true;
            break;
          }
          CopyBlock(d + x, ref + at, pitch);
          break;
        }
        case kVexaBlockRun:
          *mark = 1;
          std::memset(block, 0, 64);
          if (!DecodeRun(s, block)) {
            stop = true;
            break;
          }
          CopyFromScratch(d + x, pitch, block);
          break;
        case kVexaBlockResidue: {
          *mark = 1;
          const int64_t at = source(x, y);
          if (at < 0) {
            stop = true;
            break;
          }
          uint32_t srcPitch;
          const uint8_t* src = sourceBlock(at, srcPitch);
          const uint32_t n = VexaBitRead(r, 7);
          VexaAddResidueTo(d + x, pitch, src, srcPitch, r, n);
          break;
        }
        case kVexaBlockIntraDct: {
          *mark = 1;
          coef[0] = VexaBundleTakeDc(s.b[kVexaBundleIntraDC]);
          uint64_t ti = 0;
          if constexpr (kProfile) ti = VexaProfileClock();
          VexaReadDctCoeffs(r, coef);
          const uint32_t q = VexaBitRead(r, 4);
          s.idct->put(coef, VexaDequantTables[kVexaQuantIntra][q], d + x, pitch);
          if constexpr (kProfile) profile->idctCycles += VexaProfileClock() - ti;
          break;
        }
        case kVexaBlockFill:
          *mark = 1;
          DecodeFill(s, block);
          CopyFromScratch(d + x, pitch, block);
          break;
        case kVexaBlockInterDct: {
          *mark = 1;
          const int64_t at = source(x, y);
          if (at < 0) {
            stop = true;
            break;
          }
          uint32_t srcPitch;
          const uint8_t* src = sourceBlock(at, srcPitch);
          coef[0] = VexaBundleTakeDc(s.b[kVexaBundleInterDC]);
          uint64_t ti = 0;
          if constexpr (kProfile) ti = VexaProfileClock();
          VexaReadDctCoeffs(r, coef);
          const uint32_t q = VexaBitRead(r, 4);
          s.idct->add(coef, q, d + x, pitch, src, srcPitch);
          if constexpr (kProfile) profile->idctCycles += VexaProfileClock() - ti;
          break;
        }
        case kVexaBlockPattern:
          *mark = 1;
          DecodePattern(s, block);
          CopyFromScratch(d + x, pitch, block);
          break;
        case kVexaBlockRaw:
          *mark = 1;
          DecodeRaw(s, block);
          CopyFromScratch(d + x, pitch, block);
          break;
        default:  // 10 to 15 are no block types
          stop = true;
          break;
      }
      if (stop) break;
      x += cover;
      counter += cover == 16 ? 2 * step : step;
    }
    if (stop) {
      keepRest(x, y);
      stopped = true;
      break;
    }
    if (step != 1 || (y & 8)) mapRow += mapPitch;
  }
  *unchanged = unchangedCount;
  // A read that ran past the limit leaves the plane's end unknown too.
  return stopped || r.overrun ? kVexaPlaneNoEnd : r.next;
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
