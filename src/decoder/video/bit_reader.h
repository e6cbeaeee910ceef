// The bit reader of the video bitstream: 32-bit little-endian words, bits
// taken from the least significant up, a word taken only when its bits are
// used. Positions are byte offsets into the frame's data, so no pointer ever
// leaves it: a word past the data reads as zeros, and a read that would take
// a word at or beyond the limit (the data's end plus one word) fails.
// Shared by the decoder and the encoder's reconstruction. Apart from the sound
// frame's reader (same word layout): a plane may read one word of zeros past
// its data, while a sound frame takes no word at or past its end.
#pragma once
#include <cstdint>
#include <cstring>

struct VexaBitReader {
  const uint8_t* data;  // the frame's data
  uint32_t size;        // bytes of data
  uint32_t limit;       // size + 4: no word at or beyond this offset is taken
  uint32_t next;        // offset of the next word not yet taken
  uint32_t bits;        // the unread bits of the last word taken, next bit at bit 0
  uint32_t left;        // unread bits in bits (0 to 31)
  uint32_t overrun;  // set by a fixed-width or inline read that needed a word at or past the limit
};

inline void VexaBitReaderInit(VexaBitReader& r, const uint8_t* data, uint32_t size,
                              uint32_t start) {
  r.data = data;
  r.size = size;
  r.limit = size > 0xFFFFFFF0u ? 0xFFFFFFF4u : size + 4;
  r.next = start;
  r.bits = 0;
  r.left = 0;
  r.overrun = 0;
}

// The word at offset pos; bytes past the data read as zeros.
inline uint32_t VexaBitWordAt(const VexaBitReader& r, uint32_t pos) {
  if (pos < r.size && r.size - pos >= 4) {
    uint32_t w;
    std::memcpy(&w, r.data + pos, 4);
    return w;  // little-endian hosts only (x86)
  }
  uint32_t w = 0;
  for (uint32_t i = 0; i < 4; ++i)
    if (pos + i >= pos && pos + i < r.size) w |= static_cast<uint32_t>(r.data[pos + i]) << (8 * i);
  return w;
}

// True when a read of n bits (1 to 24) would need a word at or beyond the limit.
inline bool VexaBitWouldCross(const VexaBitReader& r, uint32_t n) {
  return r.left < n && r.next >= r.limit;
}

// Reads an n-bit field (1 to 24 bits). Past the limit it reads zeros and sets
// overrun, so inline readers stay bounded; callers that must fail check
// VexaBitWouldCross first.
inline uint32_t VexaBitRead(VexaBitReader& r, uint32_t n) {
  const uint32_t mask = (1u << n) - 1;
  if (r.left >= n) {
    const uint32_t v = r.bits & mask;
    r.bits >>= n;
    r.left -= n;
    return v;
  }
  uint32_t word = 0;
  if (r.next < r.limit) {
    word = VexaBitWordAt(r, r.next);
    r.next += 4;
  } else {
    r.overrun = 1;  // next stays: the plane's end is never past the limit plus a word
  }
  const uint32_t v = (r.bits | (word << r.left)) & mask;
  r.bits = word >> (n - r.left);
  r.left = r.left + 32 - n;
  return v;
}

inline uint32_t VexaBitRead1(VexaBitReader& r) {
  return VexaBitRead(r, 1);
}

// Looks at the next n bits (1 to 24) without taking them; past the data they are zeros.
inline uint32_t VexaBitPeek(const VexaBitReader& r, uint32_t n) {
  const uint32_t mask = (1u << n) - 1;
  if (r.left >= n) return r.bits & mask;
  const uint32_t word = r.next < r.limit ? VexaBitWordAt(r, r.next) : 0;
  return (r.bits | (word << r.left)) & mask;
}

// Reads one code with a lookup table of 2^longest entries (length * 16 +
// symbol). Returns the symbol, or -1 when the code would need a word at or
// beyond the limit (nothing is taken then).
inline int VexaBitReadCode(VexaBitReader& r, const uint8_t* lookup, uint32_t longest) {
  const uint32_t mask = (1u << longest) - 1;
  uint32_t entry;
  if (r.left >= longest) {
    entry = lookup[r.bits & mask];
  } else {
    if (r.next >= r.limit) return -1;
    entry = lookup[(r.bits | (VexaBitWordAt(r, r.next) << r.left)) & mask];
  }
  const uint32_t length = entry >> 4;
  if (r.left >= length) {
    r.bits >>= length;
    r.left -= length;
  } else {
    const uint32_t word = VexaBitWordAt(r, r.next);
    r.next += 4;
    r.bits = word >> (length - r.left);
    r.left = r.left + 32 - length;
  }
  return static_cast<int>(entry & 15);
}
