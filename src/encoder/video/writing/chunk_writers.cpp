/*
 * Writes one chunk of each staged stream, the values from from up to to, to the bit writer, each
 * value through its stream's 16-entry codes. Type, offset and run chunks start with a flag bit: 1
 * and a 4-bit 0 when every value is zero, else 0 and the coded values. Colors split each byte into
 * a high nibble, coded in the context of the previous high nibble, and a low nibble. DC values go
 * as a raw first value and then grouped differences.
 */
#include "decoder/video/tables.h"
#include "encoder/video/writing/value_streams.h"

namespace {

inline void PutCode(const VexaValueCodes& c, uint32_t v, VexaBitWriter& w) {
  VexaBitPut(w, c.bits[v], c.length[v]);
}

// n more of the previous value: the longest repeat symbols first, then literals.
void WriteRepeats(const VexaValueCodes& c, uint32_t previous, uint32_t n, VexaBitWriter& w) {
  // Symbols 15, 14, 13 and 12 stand for 32, 12, 8 and 4 repeats. For example, 45 repeats go as 15,
  // then 14, then one literal copy of the previous value.
  while (n > 0) {
    if (n > 32) {
      PutCode(c, 15, w);
      n -= 32;
    } else if (n >= 13) {
      PutCode(c, 14, w);
      n -= 12;
    } else if (n >= 9) {
      PutCode(c, 13, w);
      n -= 8;
    } else if (n >= 5) {
      PutCode(c, 12, w);
      n -= 4;
    } else {
      for (; n > 0; --n) PutCode(c, previous, w);
    }
  }
}

// Offsets and runs: zeros are held back until a non-zero value follows; a
// chunk of zeros only is the fill form with the 4-bit value 0.
template <bool kSigned>
void WriteHeldZeros(const VexaValueStream& s, uint32_t from, uint32_t to, VexaBitWriter& w) {
  uint32_t held = 0;
  bool any = false;
  for (uint32_t i = from; i < to; ++i) {
    // Signed streams hold int8 values in bytes. The magnitude is coded, and a sign bit follows it.
    const int32_t v = kSigned ? static_cast<int8_t>(s.values[i]) : s.values[i];
    const uint32_t m = static_cast<uint32_t>(v < 0 ? -v : v);
    if (m == 0) {
      ++held;
      continue;
    }
    if (!any) VexaBitPut1(w, 0);
    any = true;
    for (; held > 0; --held) PutCode(s.codes, 0, w);
    PutCode(s.codes, m, w);
    if (kSigned) VexaBitPut1(w, v < 0);
  }
  if (!any) {
    VexaBitPut1(w, 1);
    VexaBitPut(w, 0, 4);
    return;
  }
  // Trailing zeros are still written once any value was non-zero.
  for (; held > 0; --held) PutCode(s.codes, 0, w);
}

}  // namespace

void VexaWriteTypeChunk(const VexaValueStream& s, uint32_t from, uint32_t to, VexaBitWriter& w) {
  // previous starts at 0, so leading zeros count as repeats of it, and an all-zero or empty chunk
  // takes the fill form.
  uint32_t previous = 0, pending = 0;
  bool differed = false;
  for (uint32_t i = from; i < to; ++i) {
    const uint32_t v = s.values[i];
    if (v == previous) {
      ++pending;
      continue;
    }
    if (!differed) VexaBitPut1(w, 0);
    differed = true;
    WriteRepeats(s.codes, previous, pending, w);
    pending = 0;
    PutCode(s.codes, v, w);
    previous = v;
  }
  if (!differed) {  // all zeros: the fill form
    VexaBitPut1(w, 1);
    VexaBitPut(w, 0, 4);
    return;
  }
  WriteRepeats(s.codes, previous, pending, w);
}

void VexaWriteColorChunk(const VexaValueStream& s, VexaColorCoding& c, uint32_t from, uint32_t to,
                         VexaBitWriter& w) {
  bool same = true;
  for (uint32_t i = from + 1; i < to && same; ++i) same = s.values[i] == s.values[from];
  VexaBitPut1(w, same);
  // When every value matches the first, only the first value is written after the 1 flag.
  const uint32_t end = same ? from + 1 : to;
  for (uint32_t i = from; i < end; ++i) {
    const uint32_t v = s.values[i];
    PutCode(c.context[c.current], v >> 4, w);
    PutCode(c.low, v & 15, w);
    // The high nibble becomes the context of the next value, and c.current keeps it past this call
    // for the next chunk.
    c.current = v >> 4;
  }
}

void VexaWritePatternChunk(const VexaValueStream& s, uint32_t from, uint32_t to, VexaBitWriter& w) {
  for (uint32_t i = from; i < to; ++i) {
    // Each row byte is two symbols from the same codes, the low nibble first.
    PutCode(s.codes, s.values[i] & 15, w);
    PutCode(s.codes, s.values[i] >> 4, w);
  }
}

void VexaWriteOffsetChunk(const VexaValueStream& s, uint32_t from, uint32_t to, VexaBitWriter& w) {
  WriteHeldZeros<true>(s, from, to, w);
}

void VexaWriteRunChunk(const VexaValueStream& s, uint32_t from, uint32_t to, VexaBitWriter& w) {
  WriteHeldZeros<false>(s, from, to, w);
}

void VexaWriteDcChunk(const VexaValueStream& s, bool isSigned, uint32_t from, uint32_t to,
                      VexaBitWriter& w) {
  int32_t previous = s.dc[from];
  if (isSigned) {
    const uint32_t m = static_cast<uint32_t>(previous < 0 ? -previous : previous);
    VexaBitPut(w, m, 10);
    if (m) VexaBitPut1(w, previous < 0);
  } else {
    VexaBitPut(w, static_cast<uint32_t>(previous), 11);
  }
  for (uint32_t i = from + 1; i < to;) {
    // Differences go in groups of up to 8 behind a 4-bit width. For 3, -1, 0 the width is 2, and
    // each difference follows as 2 bits plus a sign bit when non-zero. Width 0 means the whole
    // group is zero and nothing follows.
    const uint32_t group = to - i < 8 ? to - i : 8;
    int32_t diff[8];
    uint32_t width = 0;
    for (uint32_t j = 0; j < group; ++j) {
      diff[j] = s.dc[i + j] - previous;
      previous = s.dc[i + j];
      const uint32_t m = VexaBitLength(static_cast<uint32_t>(diff[j] < 0 ? -diff[j] : diff[j]));
      width = m > width ? m : width;
    }
    VexaBitPut(w, width, 4);
    if (width)
      for (uint32_t j = 0; j < group; ++j) {
        const uint32_t m = static_cast<uint32_t>(diff[j] < 0 ? -diff[j] : diff[j]);
        VexaBitPut(w, m, width);
        if (m) VexaBitPut1(w, diff[j] < 0);
      }
    i += group;
  }
}
