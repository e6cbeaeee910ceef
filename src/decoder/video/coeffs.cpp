/*
 * Reads a block's coefficient and residue data as repeated passes over a position list, each
 * question answered by one bit. VexaReadDctCoeffs works from the highest plane down, giving each
 * newly found position a signed value of that plane's size. VexaReadResidue alternates refinement
 * of the entries already found with a pass for new ones, halving its step each round. Both collect
 * values in scan order, and VexaAddResidueTo maps the residue to natural order and adds it to a
 * source block.
 */
#include "decoder/video/coeffs.h"

#include <cstring>

#include "decoder/video/position_list.h"
#include "decoder/video/tables.h"

namespace {

// One pass of the reader: every question of the list is one bit of the data.
template <typename OnValue>
bool Pass(VexaBitReader& r, VexaPositionList& list, OnValue&& onValue) {
  // Both question callbacks and the value callback read from the same reader, so their bits
  // interleave in the order the pass asks for them.
  return VexaPositionPass(
      list, [&](uint32_t, uint32_t) { return VexaBitRead1(r) != 0; },
      [&](uint32_t) { return VexaBitRead1(r) != 0; }, onValue);
}

}  // namespace

uint32_t VexaReadDctCoeffs(VexaBitReader& reader, int16_t coef[64]) {
  VexaBitReader r = reader;
  const uint32_t planes = VexaBitRead(r, 4);
  for (int i = 1; i < 64; ++i) coef[i] = 0;
  if (planes == 0) {
    reader = r;
    return 0;
  }
  int16_t values[64] = {};
  VexaPositionList list;
  VexaStartCoefList(list);
  // Planes run from b = planes - 1 down to 0, and the same list is kept across the passes.
  for (uint32_t b = planes; b-- > 0;) {
    Pass(r, list, [&](uint32_t k) {
      int32_t v;
      if (b == 0) {
        // At plane 0 the magnitude is 1 and only a sign bit is read.
        v = VexaBitRead1(r) ? -1 : 1;
      } else {
        // A value at plane b reads b + 1 bits: the low b bits under an implicit top bit 1 << b,
        // then bit b as the sign. Example: b = 2, t = 5 (binary 101) gives magnitude 4 + 1 = 5,
        // and the set sign bit makes it -5.
        const uint32_t t = VexaBitRead(r, b + 1);
        v = static_cast<int32_t>((1u << b) + (t & ((1u << b) - 1)));
        if ((t >> b) & 1u) v = -v;
      }
      values[k] = static_cast<int16_t>(v);
      return true;
    });
  }
  // Index 0 is skipped, so the caller's DC in coef[0] stays.
  for (int k = 1; k < 64; ++k) coef[VexaCoefScan[k]] = values[k];
  reader = r;
  return planes;
}

void VexaReadResidue(VexaBitReader& reader, int8_t residue[64], uint32_t n) {
  VexaBitReader r = reader;
  // The starting step m is 1 to 128, from a 3-bit exponent.
  uint32_t m = 1u << VexaBitRead(r, 3);
  VexaPositionList list;
  VexaStartResidueList(list);
  uint8_t nonZero[64];
  uint32_t nonZeroCount = 0;
  const uint32_t stop = n + 1;
  uint32_t changes = 0;
  for (;;) {
    for (uint32_t j = 0; j < nonZeroCount; ++j) {
      if (!VexaBitRead1(r)) continue;
      // Further from zero, as the value is kept: a signed byte.
      uint8_t& v = reinterpret_cast<uint8_t&>(residue[nonZero[j]]);
      // With m = 2, 4 becomes 6 and -4 becomes -6.
      v = static_cast<uint8_t>(static_cast<int8_t>(v) < 0 ? v - m : v + m);
      // Each refinement counts as a change, and the read ends at once when changes reaches n + 1.
      if (++changes == stop) {
        reader = r;
        return;
      }
    }
    const bool go = Pass(r, list, [&](uint32_t k) {
      residue[k] = static_cast<int8_t>(static_cast<uint8_t>(VexaBitRead1(r) ? 0u - m : m));
      nonZero[nonZeroCount++] = static_cast<uint8_t>(k);
      return ++changes != stop;
    });
    // Rounds end when the pass hit n + 1 changes, or once the round with step 1 is done; otherwise
    // the next round uses half the step.
    if (!go || m == 1) break;
    m >>= 1;
  }
  reader = r;
}

void VexaAddResidueTo(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch,
                      VexaBitReader& r, uint32_t n) {
  int8_t residue[64] = {};
  VexaReadResidue(r, residue, n);
  int8_t natural[64];
  for (int k = 0; k < 64; ++k) natural[VexaCoefScan[k]] = residue[k];
  for (int y = 0; y < 8; ++y, dst += dstPitch, src += srcPitch)
    for (int x = 0; x < 8; ++x)
      dst[x] = static_cast<uint8_t>(src[x] + static_cast<uint8_t>(natural[y * 8 + x]));
}

void VexaAddResidue(uint8_t* dst, const uint8_t* src, VexaBitReader& r, uint32_t n,
                    uint32_t pitch) {
  VexaAddResidueTo(dst, pitch, src, pitch, r, n);
}
