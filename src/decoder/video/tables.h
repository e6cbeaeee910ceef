// The constant tables of the video bitstream, shared by the decoder and the
// encoder: the sixteen prefix codes and their lookup tables, the repeat
// lengths, the run scans, the coefficient scan, the block types and the
// per-plane bundle limits. Nothing here depends on decoder state.
#pragma once
#include <cstdint>

#include "decoder/video/frame.h"

enum VexaBlockType : uint8_t {
  kVexaBlockSkip = 0,
  kVexaBlockScaled = 1,
  kVexaBlockMotion = 2,
  kVexaBlockRun = 3,
  kVexaBlockResidue = 4,
  kVexaBlockIntraDct = 5,
  kVexaBlockFill = 6,
  kVexaBlockInterDct = 7,
  kVexaBlockPattern = 8,
  kVexaBlockRaw = 9,
};

// One code of a code table: its bits first bit first, the first bit in the
// most significant of the length bits (as the tables are written down).
struct VexaCode {
  uint8_t length;
  uint8_t bits;
};
extern const VexaCode VexaCodeTables[16][16];
// The longest code of each table: the bits a table-driven read looks at.
extern const uint8_t VexaCodeLongest[16];
// VexaCodeLookup[t] has 2^VexaCodeLongest[t] entries, indexed by the next
// bits of the stream with the first bit at bit 0; entry = length * 16 + symbol.
extern const uint8_t* const VexaCodeLookup[16];

// The code's bits in stream order: bit 0 is sent first.
inline uint32_t VexaCodeStreamBits(const VexaCode& c) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < c.length; ++i) v |= ((c.bits >> (c.length - 1 - i)) & 1u) << i;
  return v;
}

// Repeat symbols 12 to 15 of BlockTypes and SubBlockTypes.
inline constexpr uint8_t VexaRepeatLengths[4] = {4, 8, 12, 32};

// Run block reading orders (position = row * 8 + column).
extern const uint8_t VexaRunScans[16][64];
// Scan index k of coefficients and residues stands for natural position VexaCoefScan[k].
extern const uint8_t VexaCoefScan[64];

// bitlen(v): number of binary digits (bitlen(0) = 0).
inline uint32_t VexaBitLength(uint32_t v) {
  uint32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Count field width and largest count of a bundle in a plane of the given
// width (a multiple of 8).
struct VexaBundleLimit {
  uint32_t countWidth;
  uint32_t capacity;
};
VexaBundleLimit VexaBundleLimits(VexaBundleKind kind, uint32_t planeWidth);
