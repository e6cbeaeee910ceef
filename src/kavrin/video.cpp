// Video frame decoding: block-type runs over the picture's 4 x 4 blocks in
// raster order, the values of each block from the four trees, and the change
// map of 16-block groups.
#include <cstring>

#include "kavrin/output.h"
#include "kavrin/painters.h"

using namespace vexa::kavrin;

namespace {

enum KavinBlockType : uint32_t { kMono, kFull, kSkip, kSolid };

// KavinRunLengths: 1-59 blocks, then 128 to 2048.
constexpr uint32_t RunLength(uint32_t i) {
  return i < 59 ? i + 1 : 128u << (i - 59);
}
constexpr auto kRunLengths = [] {
  struct {
    uint32_t v[64];
  } t{};
  for (uint32_t i = 0; i < 64; ++i) t.v[i] = RunLength(i);
  return t;
}();
static_assert(kRunLengths.v[58] == 59 && kRunLengths.v[59] == 128 && kRunLengths.v[63] == 2048);

// The bits the blocks took (more than the data holds when it ran out).
template <int R, bool kVersion4>
uint64_t DecodeBlocks(BitReader& reader, KavinTreeBlock* trees, KavinOutputDesc* out) {
  using P = Painter<R>;
  // Local copies, so the compiler keeps them in registers across the pixel
  // stores (which may alias anything); the trees' node words stay shared.
  BitReader in = reader;
  KavinTree maps = trees->trees[kKavinMonoMapTree];
  KavinTree colours = trees->trees[kKavinMonoColourTree];
  KavinTree pixels = trees->trees[kKavinFullBlockTree];
  KavinTree types = trees->trees[kKavinBlockTypeTree];
  const ptrdiff_t r = out->rowStep;
  const ptrdiff_t blockRowStep = r * 4 * R;
  const uint32_t perRow = out->blocksPerRow;
  const uint64_t blocks = static_cast<uint64_t>(perRow) * out->blockRows;
  uint8_t* const map = out->changeMap;
  uint8_t* rowStart = out->firstBlock;
  uint8_t* p = rowStart;
  uint32_t left = perRow;  // blocks left in the block row
  uint64_t counter = 0, mark = 0;

  while (counter < blocks) {
    const uint32_t v = KavinDecodeValue(in, types);
    uint64_t run = kRunLengths.v[v >> 2 & 63];
    const uint32_t type = v & 3;
    // The change map, settled up to the run's last block (cut at the picture's end).
    const uint64_t c = counter + run < blocks ? counter + run : blocks;
    run = c - counter;
    counter = c;
    if (mark <= c) {
      const uint64_t settled = type == kSkip ? c / 16 : (c + 15) / 16;
      std::memset(map + mark / 16, type != kSkip, settled - mark / 16);
      mark = 16 * settled;
    }
    uint32_t subType = 0;  // version 4: 1 double, 2 half, 0 plain
    if (kVersion4 && type == kFull) subType = in.Bit() ? 1 : in.Bit() ? 2 : 0;
    while (run) {
      const uint32_t k = run < left ? static_cast<uint32_t>(run) : left;
      switch (type) {
        case kSkip:
          p += 4 * k;
          break;
        case kSolid:
          P::Solid(p, r, k, static_cast<uint8_t>(v >> 8));
          p += 4 * k;
          break;
        case kMono:
          for (uint32_t i = 0; i < k; ++i, p += 4) {
            const uint32_t pair = KavinDecodeValue(in, colours);
            P::Mono(p, r, pair, KavinDecodeValue(in, maps));
          }
          break;
        default:
          for (uint32_t i = 0; i < k; ++i, p += 4) {
            if (kVersion4 && subType == 1) {
              const uint32_t a = KavinDecodeValue(in, pixels);
              const uint32_t b = KavinDecodeValue(in, pixels);
              P::TwoRows(p, r, DoubledRow(a), DoubledRow(b));
            } else if (kVersion4 && subType == 2) {
              const uint32_t a0 = KavinDecodeValue(in, pixels);
              const uint32_t b0 = KavinDecodeValue(in, pixels);
              const uint32_t a1 = KavinDecodeValue(in, pixels);
              const uint32_t b1 = KavinDecodeValue(in, pixels);
              P::TwoRows(p, r, PairRow(a0, b0), PairRow(a1, b1));
            } else {
              for (int y = 0; y < 4; ++y) {
                const uint32_t a = KavinDecodeValue(in, pixels);
                P::Row(p, r, y, PairRow(a, KavinDecodeValue(in, pixels)));
              }
            }
          }
      }
      run -= k;
      left -= k;
      if (left == 0) {
        rowStart += blockRowStep;
        p = rowStart;
        left = perRow;
      }
    }
  }
  map[mark / 16] = 0;
  return in.Consumed();
}

}  // namespace

uint32_t KavinChangeMapSize(uint32_t width, uint32_t height) {
  return ((width * height) >> 8) + 32;
}

bool KavinDecodeVideo(const uint8_t* bits, const uint8_t* end, KavinTreeBlock* trees,
                      KavinOutputDesc* out) {
  if (!trees || !out || !out->firstBlock || !out->blocksPerRow || !out->blockRows) return true;
  KavinResetTreeCaches(trees);
  BitReader in(bits, end);
  const bool v4 = out->format & 2;
  uint64_t used;
  if (out->doubledRows)
    used = v4 ? DecodeBlocks<2, true>(in, trees, out) : DecodeBlocks<2, false>(in, trees, out);
  else
    used = v4 ? DecodeBlocks<1, true>(in, trees, out) : DecodeBlocks<1, false>(in, trees, out);
  const uint64_t bytes = end > bits ? static_cast<uint64_t>(end - bits) : 0;
  if (used > 8 * bytes) return false;  // the blocks ran past the frame
  // A frame is a whole number of words: one whose blocks leave a word or
  // more unused, and whose bits are all zero, is zeros where a download has
  // not yet arrived (the frame's own bits decode to something in any case).
  if (bytes - (used + 7) / 8 < 4) return true;
  for (const uint8_t* p = bits; p < end; ++p)
    if (*p) return true;
  return false;
}
