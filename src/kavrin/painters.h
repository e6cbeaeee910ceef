// The block painters: each writes a 4 x 4 block of 8-bit colour indices, one
// buffer row per coded row (plain and interlaced streams; the row step does
// the interlacing) or two (doubled rows). Rows are written as 4-byte words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vexa::kavrin {

// Four pixels of a row, the leftmost in the low byte.
inline void PutRow(uint8_t* p, uint32_t row) {
  std::memcpy(p, &row, 4);
}

// Byte x is 0xFF where bit x of the nibble is set.
constexpr uint32_t NibbleMask(uint32_t n) {
  return (n & 1 ? 0xFFu : 0) | (n & 2 ? 0xFF00u : 0) | (n & 4 ? 0xFF0000u : 0) |
         (n & 8 ? 0xFF000000u : 0);
}
inline constexpr uint32_t kNibbleMasks[16] = {
    NibbleMask(0),  NibbleMask(1),  NibbleMask(2),  NibbleMask(3), NibbleMask(4),  NibbleMask(5),
    NibbleMask(6),  NibbleMask(7),  NibbleMask(8),  NibbleMask(9), NibbleMask(10), NibbleMask(11),
    NibbleMask(12), NibbleMask(13), NibbleMask(14), NibbleMask(15)};

// R buffer rows per coded row (1 or 2), r bytes between buffer rows.
template <int R>
struct Painter {
  // Coded row y (0-3) of the block at p.
  static void Row(uint8_t* p, ptrdiff_t r, int y, uint32_t row) {
    PutRow(p + (y * R) * r, row);
    if constexpr (R == 2) PutRow(p + (y * R + 1) * r, row);
  }
  // A mono block: colour pair (low byte c0 for 0 bits, high byte c1 for 1
  // bits) and the 16-bit mask, bit 4y + x for pixel (x, y).
  static void Mono(uint8_t* p, ptrdiff_t r, uint32_t colours, uint32_t mask) {
    const uint32_t c0 = (colours & 255) * 0x01010101u;
    const uint32_t flip = c0 ^ ((colours >> 8 & 255) * 0x01010101u);
    for (int y = 0; y < 4; ++y) Row(p, r, y, c0 ^ (flip & kNibbleMasks[mask >> (4 * y) & 15]));
  }
  // Rows 0-1 and 2-3 as two rows each (the version-4 double and half blocks).
  static void TwoRows(uint8_t* p, ptrdiff_t r, uint32_t top, uint32_t bottom) {
    Row(p, r, 0, top);
    Row(p, r, 1, top);
    Row(p, r, 2, bottom);
    Row(p, r, 3, bottom);
  }
  // k blocks side by side in one colour.
  static void Solid(uint8_t* p, ptrdiff_t r, uint32_t k, uint8_t colour) {
    for (int y = 0; y < 4 * R; ++y) std::memset(p + y * r, colour, 4 * k);
  }
};

// A row of a full block from its pair: B low, B high, A low, A high.
inline uint32_t PairRow(uint32_t a, uint32_t b) {
  return b | a << 16;
}
// A double block's row from one value: low, low, high, high.
inline uint32_t DoubledRow(uint32_t v) {
  return (v & 255) * 0x0101u | (v >> 8) * 0x01010000u;
}

}  // namespace vexa::kavrin
