/*
 * Builds a pseudo-random plane from one mt19937 seeded by `seed`, so a given seed, size and
 * keyFrame flag reproduce the same plane. MixedPlane starts from MakePlane's all-Skip grid, sets a
 * few code tables, then walks the blocks row by row. For each block it draws a type from a
 * key-frame or an inter-frame share table, and fills only the BlockSpec fields that type uses. A
 * Scaled block claims a 2 x 2 area from its upper-left block; the walk steps over the other three,
 * which keep their Skip type.
 */
#include "plane_content.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "decoder/video/quant.h"
#include "decoder/video/tables.h"

namespace vexatest {

namespace {

// A few small AC terms, as a quantiser leaves them at 0.1 to 0.25 bits per pixel.
void SparseCoefficients(std::mt19937& rng, int16_t coef[64], uint32_t terms) {
  // Terms can land on the same position, so a block may end with fewer nonzero coefficients than
  // `terms`.
  for (uint32_t i = 0; i < terms; ++i) {
    // k is a scan index: one time in four anywhere from 1 to 63, otherwise 1 to 10; VexaCoefScan
    // maps it to its natural position.
    const uint32_t k = 1 + rng() % (rng() % 4 == 0 ? 63 : 10);
    // Magnitude 1 to 3 with a random sign, so v is never zero.
    int v = 1 + static_cast<int>(rng() % 3);
    if (rng() & 1) v = -v;
    coef[VexaCoefScan[k]] = static_cast<int16_t>(v);
  }
}

// Motion is mostly small, now and then up to the full range.
int Offset(std::mt19937& rng, uint32_t at, uint32_t size) {
  const int reach = rng() % 8 == 0 ? 15 : 2;
  // lo and hi keep the 8 x 8 block at at + offset inside the plane. With reach 2 in a 64-wide
  // plane, at 0 gives 0 to 2 and at 56 gives -2 to 0. Requires at + 8 <= size.
  int lo = -std::min<int>(reach, static_cast<int>(at)),
      hi = std::min<int>(reach, static_cast<int>(size - 8 - at));
  return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1));
}

}  // namespace

PlaneSpec MixedPlane(uint32_t width, uint32_t height, uint32_t seed, bool keyFrame) {
  std::mt19937 rng(seed);
  PlaneSpec p = MakePlane(width, height);
  p.tables[kSlotTypes].table = 3;  // short codes for the common types
  p.tables[kSlotTypes].order = {7, 2, 0, 5};
  p.tables[kSlotX].table = 4;
  p.tables[kSlotY].table = 4;
  const uint32_t bw = width / 8, bh = height / 8;
  for (uint32_t by = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx) {
      BlockSpec& b = p.At(bx, by);
      // Only even rows start areas (see areaFits), so an odd row under a Scaled block is an area's
      // lower half. This ++bx and the loop's own step pass both of its blocks.
      if ((by & 1) && p.At(bx, by - 1).type == kVexaBlockScaled) {  // the lower row of an area
        ++bx;
        continue;
      }
      // Shares in tenths of a percent.
      const uint32_t roll = rng() % 1000;
      // An area needs an even row plus a block to the right and one below. Where it does not fit,
      // the Scaled share falls back to IntraDct (key) or Motion (inter).
      const bool areaFits = !(by & 1) && bx + 1 < bw && by + 1 < bh;
      uint8_t type;
      // Shares run cumulatively, e.g. a key-frame roll of 750 lands in 700 to 799 and gives
      // Scaled. Key frames never produce Motion, InterDct, Skip or Residue.
      if (keyFrame)
        type = roll < 700   ? kVexaBlockIntraDct
               : roll < 800 ? (areaFits ? kVexaBlockScaled : kVexaBlockIntraDct)
               : roll < 930 ? kVexaBlockFill
               : roll < 970 ? kVexaBlockPattern
               : roll < 995 ? kVexaBlockRun
                            : kVexaBlockRaw;
      else
        type = roll < 300   ? kVexaBlockInterDct
               : roll < 600 ? kVexaBlockMotion
               : roll < 850 ? kVexaBlockSkip
               : roll < 900 ? kVexaBlockIntraDct
               : roll < 940 ? (areaFits ? kVexaBlockScaled : kVexaBlockMotion)
               : roll < 970 ? kVexaBlockFill
               : roll < 985 ? kVexaBlockPattern
               : roll < 995 ? kVexaBlockRun
               : roll < 998 ? kVexaBlockRaw
                            : kVexaBlockResidue;
      b.type = type;
      // kind selects the content to generate: the block's own type, or for Scaled the area's sub
      // type.
      uint8_t kind = type;
      if (type == kVexaBlockScaled) {
        b.sub = rng() % 3 ? kVexaBlockIntraDct : kVexaBlockFill;
        kind = b.sub;
      }
      // A Scaled area's sub is IntraDct or Fill, so it never gets an offset.
      if (kind == kVexaBlockMotion || kind == kVexaBlockInterDct || kind == kVexaBlockResidue) {
        b.dx = static_cast<int8_t>(Offset(rng, bx * 8, width));
        b.dy = static_cast<int8_t>(Offset(rng, by * 8, height));
      }
      // q is 3 to 8, set on every block even where the type ignores it.
      b.q = static_cast<uint8_t>(3 + rng() % 6);
      switch (kind) {
        case kVexaBlockIntraDct:
          // The DC level is a value from 600 to 1399 divided by the intra VexaQuantFactor at this
          // q, rounded to the nearest integer.
          b.dc = static_cast<int16_t>(
              std::lround((600 + rng() % 800) / VexaQuantFactor(kVexaQuantIntra, b.q, 0)));
          SparseCoefficients(rng, b.coef, 1 + rng() % 3);
          break;
        case kVexaBlockInterDct:
          // InterDct DC runs from -2 to 2. One block in three also gets one or two AC terms; the
          // rest get none.
          b.dc = static_cast<int16_t>(static_cast<int>(rng() % 5) - 2);
          SparseCoefficients(rng, b.coef, rng() % 3 == 0 ? 1 + rng() % 2 : 0);
          break;
        case kVexaBlockFill:
          b.color = static_cast<uint8_t>(16 + rng() % 220);
          break;
        case kVexaBlockPattern:
          b.c0 = static_cast<uint8_t>(20 + rng() % 50);
          b.c1 = static_cast<uint8_t>(150 + rng() % 100);
          for (auto& row : b.pattern) row = static_cast<uint8_t>(rng());
          break;
        case kVexaBlockRun: {
          uint8_t samples[64];
          // Four bands of 16 positions, each 9 above the last, with 3 added at about one position
          // in eight.
          const uint8_t base = static_cast<uint8_t>(40 + rng() % 100);
          for (int i = 0; i < 64; ++i)
            samples[i] = static_cast<uint8_t>(base + (i / 16) * 9 + (rng() % 8 == 0 ? 3 : 0));
          b.scan = static_cast<uint8_t>(rng() % 16);
          b.runs = RunsFor(samples, b.scan, b.lastColor);
          break;
        }
        case kVexaBlockRaw:
          // Raw values are 1 to 255, never 0.
          for (auto& v : b.raw) v = static_cast<uint8_t>(1 + rng() % 255);
          break;
        case kVexaBlockResidue:
          // Six draws at random positions, values -4 to 4. A repeated position is overwritten, and
          // a draw of 0 adds nothing.
          for (int i = 0; i < 6; ++i)
            b.residue[rng() % 64] = static_cast<int8_t>(static_cast<int>(rng() % 9) - 4);
          break;
        default:
          break;
      }
      // Together with the loop's increment, this skips the area's upper-right block.
      if (type == kVexaBlockScaled) ++bx;  // the area's right half
    }
  return p;
}

}  // namespace vexatest
