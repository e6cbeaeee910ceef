// The encoder's bit writer: fields least significant bit first into 32-bit
// little-endian words, bounded by the buffer it is given. A write past the
// end is dropped and sets overflow, while the bit count keeps growing, so a
// caller can tell how much room the data needed. Apart from the sound frame's
// writer (same word layout), whose count stops at its buffer.
#pragma once
#include <cstdint>
#include <cstring>

struct VexaBitWriter {
  uint8_t* out;
  uint32_t capacity;  // bytes of out
  uint32_t words;     // whole words written (or dropped)
  uint64_t acc;       // pending bits, the next free one at bit fill
  uint32_t fill;      // 0 to 31
  uint32_t overflow;
};

inline void VexaBitWriterInit(VexaBitWriter& w, uint8_t* out, uint32_t capacity) {
  w.out = out;
  w.capacity = capacity;
  w.words = 0;
  w.acc = 0;
  w.fill = 0;
  w.overflow = 0;
}

inline void VexaBitWriterStoreWord(VexaBitWriter& w, uint32_t word) {
  const uint64_t at = static_cast<uint64_t>(w.words) * 4;
  if (at + 4 <= w.capacity)
    std::memcpy(w.out + at, &word, 4);  // little-endian hosts only (x86)
  else
    w.overflow = 1;
  ++w.words;
}

// Appends the low n bits of value (n from 0 to 32), bit 0 first.
inline void VexaBitPut(VexaBitWriter& w, uint32_t value, uint32_t n) {
  if (n == 0) return;
  const uint64_t v = n == 32 ? value : value & ((1u << n) - 1);
  w.acc |= v << w.fill;
  w.fill += n;
  if (w.fill >= 32) {
    VexaBitWriterStoreWord(w, static_cast<uint32_t>(w.acc));
    w.acc >>= 32;
    w.fill -= 32;
  }
}

inline void VexaBitPut1(VexaBitWriter& w, uint32_t bit) {
  VexaBitPut(w, bit & 1u, 1);
}

inline uint64_t VexaBitWriterCount(const VexaBitWriter& w) {
  return static_cast<uint64_t>(w.words) * 32 + w.fill;
}

// Pads with zero bits to a word boundary; returns the bytes written.
inline uint32_t VexaBitWriterFinish(VexaBitWriter& w) {
  if (w.fill) {
    VexaBitWriterStoreWord(w, static_cast<uint32_t>(w.acc));
    w.acc = 0;
    w.fill = 0;
  }
  return w.words * 4;
}

// Appends n bits read from bits (LSB first) starting at bit position from:
// whole words at a time, then the rest.
inline void VexaCopyBits(const uint8_t* bits, uint64_t from, VexaBitWriter& w, uint64_t n) {
  while (n > 0) {
    const uint32_t take = n < 32 ? static_cast<uint32_t>(n) : 32;
    const uint64_t byte = from >> 3;
    const uint32_t shift = static_cast<uint32_t>(from & 7);
    uint64_t v = 0;
    const uint32_t need = (shift + take + 7) / 8;
    std::memcpy(&v, bits + byte, need);
    VexaBitPut(w, static_cast<uint32_t>(v >> shift), take);
    from += take;
    n -= take;
  }
}
