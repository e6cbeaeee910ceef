/*
 * Decodes the chunks of a plane's bundles and the code-table descriptions that map each bundle's
 * symbols to values. Every chunk reader starts with StartChunk, which reads a count only when the
 * bundle is used up. It then decodes on a copy of the reader and copies it back on success and on
 * failure alike, so a failed chunk still moves past the bits it took. Any failure goes through
 * Kill, which empties the bundle and marks it dead so it is never refilled. Colors values also
 * carry a context in VexaColorTables from value to value and from chunk to chunk.
 */
#include "decoder/video/bundles.h"

#include <cstring>

#include "decoder/video/tables.h"

namespace {

// Indexed by VexaBundleKind; VexaBundleInit copies the entry into the bundle.
constexpr uint8_t kBitsPerValue[kVexaBundleCount] = {4, 4, 8, 8, 5, 5, 11, 11, 4};

// Symbol s decodes to value s, read with code table 0's lookup.
void SetIdentity(VexaCodeTable& t) {
  for (uint32_t i = 0; i < 16; ++i) t.order[i] = static_cast<uint8_t>(i);
  t.longest = VexaCodeLongest[0];
  t.lookup = VexaCodeLookup[0];
}

// A fixed-width read that fails instead of crossing the limit.
inline bool ReadFixed(VexaBitReader& r, uint32_t n, uint32_t& v) {
  // Checking first means a failed read takes nothing. VexaBitRead alone would read zeros past the
  // limit and only set overrun.
  if (VexaBitWouldCross(r, n)) return false;
  v = VexaBitRead(r, n);
  return true;
}

// With position and end both 0, VexaBundleLeft gives 0 and the take functions yield 0. Because
// dead is set, VexaBundleUsedUp stays false, so StartChunk reads nothing for this bundle again.
inline VexaChunkResult Kill(VexaBundle& b, VexaChunkResult why) {
  b.dead = 1;
  b.position = 0;
  b.end = 0;
  return why;
}

// Common start of every chunk reader: the count. Returns kVexaChunkRead with
// count set when values follow.
inline VexaChunkResult StartChunk(VexaBundle& b, VexaBitReader& r, uint32_t& count) {
  // A bundle with values left, or a dead one, reads nothing, and the reader does not move.
  if (!VexaBundleUsedUp(b)) return kVexaChunkNone;
  if (!ReadFixed(r, b.countWidth, count)) return Kill(b, kVexaChunkTruncated);
  // A count of 0 ends the bundle for the plane. It is marked dead as well, so no later row reads a
  // count for it.
  if (count == 0) return Kill(b, kVexaChunkEnded);
  // Rejecting a count above the capacity keeps every write within the bundle's buffer.
  if (count > b.capacity) return Kill(b, kVexaChunkInvalid);
  b.position = 0;
  b.end = count;
  return kVexaChunkRead;
}

// The fill form of the type and run chunks: a flag bit, and when it is set one
// 4-bit value for the whole chunk. Returns kVexaChunkNone when the values
// follow one by one (r is then past the flag), else the chunk's result with
// reader moved on.
inline VexaChunkResult ReadNibbleFill(VexaBundle& b, VexaBitReader& reader, VexaBitReader& r,
                                      uint32_t count) {
  uint32_t fill, v;
  if (!ReadFixed(r, 1, fill)) {
    reader = r;
    return Kill(b, kVexaChunkTruncated);
  }
  if (!fill) return kVexaChunkNone;
  if (!ReadFixed(r, 4, v)) {
    reader = r;
    return Kill(b, kVexaChunkTruncated);
  }
  // The one 4-bit value is copied into all count bytes.
  std::memset(b.buffer, static_cast<int>(v), count);
  reader = r;
  return kVexaChunkRead;
}

// Gives -1, taking nothing, when the code would cross the limit; otherwise the symbol is mapped
// through the table's order.
inline int ReadValue(VexaBitReader& r, const VexaCodeTable& t) {
  const int s = VexaBitReadCode(r, t.lookup, t.longest);
  return s < 0 ? -1 : t.order[s];
}

// Shared by the current and the old Colors reader.
template <bool kOld>
VexaChunkResult ReadColors(VexaBundle& b, VexaBitReader& reader, VexaColorTables& tables) {
  uint32_t count;
  const VexaChunkResult start = StartChunk(b, reader, count);
  if (start != kVexaChunkRead) return start;
  VexaBitReader r = reader;
  uint32_t fill;
  if (!ReadFixed(r, 1, fill)) {
    reader = r;
    return Kill(b, kVexaChunkTruncated);
  }
  uint32_t context = tables.current;
  // In the fill form only one value is decoded; it is copied over the whole chunk once it is
  // stored.
  const uint32_t n = fill ? 1 : count;
  uint8_t* out = b.buffer;
  for (uint32_t i = 0; i < n; ++i) {
    const int high = ReadValue(r, tables.context[context]);
    if (high < 0) break;
    const int low = ReadValue(r, b.table);
    if (low < 0) break;
    // The high nibble just decoded picks the context table for the next value's high nibble.
    context = static_cast<uint32_t>(high) & 15;
    uint32_t v = static_cast<uint32_t>(high) * 16 + static_cast<uint32_t>(low);
    // The old form stores bit 7 as a sign around 128. For example, 0x85 becomes 128 - 5 = 123, and
    // 0x05 becomes 128 + 5 = 133.
    if (kOld) v = (v & 128) ? (128 - (v & 127)) & 255 : 128 + (v & 127);
    out[i] = static_cast<uint8_t>(v);
    if (i + 1 == n) {
      tables.current = context;
      reader = r;
      if (fill) std::memset(out, out[0], count);
      return kVexaChunkRead;
    }
  }
  // On truncation the context reached by the values already decoded is still kept.
  tables.current = context;
  reader = r;
  return Kill(b, kVexaChunkTruncated);
}

}  // namespace

void VexaBundleInit(VexaBundle& b, VexaBundleKind kind, uint8_t* buffer, uint32_t planeWidth) {
  const VexaBundleLimit limit = VexaBundleLimits(kind, planeWidth);
  b.buffer = buffer;
  b.position = 0;
  b.end = 0;
  b.dead = 0;
  b.countWidth = limit.countWidth;
  b.capacity = limit.capacity;
  b.bitsPerValue = kBitsPerValue[kind];
  b.isSigned =
      kind == kVexaBundleXOffsets || kind == kVexaBundleYOffsets || kind == kVexaBundleInterDC;
  SetIdentity(b.table);
}

// Each decision bit is used only while both runs have values left; the leftover run is then copied
// as it is. For example, with n = 2, first {0,1}, second {2,3} and decisions 0b001, the output is
// 2, 0, 1, 3 and the function returns 3. At most 2n - 1 decisions are used.
uint32_t VexaMergeRuns(const uint8_t* first, const uint8_t* second, uint32_t n, uint32_t decisions,
                       uint8_t* out) {
  uint32_t a = 0, b = 0, used = 0;
  while (a < n && b < n) {
    if ((decisions >> used) & 1u)
      *out++ = second[b++];
    else
      *out++ = first[a++];
    ++used;
  }
  while (a < n) *out++ = first[a++];
  while (b < n) *out++ = second[b++];
  return used;
}

bool VexaReadCodeTable(VexaBitReader& r, VexaCodeTable& table) {
  uint32_t t;
  if (!ReadFixed(r, 4, t)) return false;
  if (t == 0) {
    SetIdentity(table);
    return true;
  }
  table.longest = VexaCodeLongest[t];
  table.lookup = VexaCodeLookup[t];
  uint32_t isExplicit;
  if (!ReadFixed(r, 1, isExplicit)) return false;
  // The k + 1 listed values take the first slots, and the values not listed follow in ascending
  // order. If a value is listed twice, the slot bound stops at 16, so some unlisted value gets no
  // slot.
  if (isExplicit) {
    uint32_t k;
    if (!ReadFixed(r, 3, k)) return false;
    bool listed[16] = {};
    for (uint32_t i = 0; i <= k; ++i) {
      uint32_t v;
      if (!ReadFixed(r, 4, v)) return false;
      table.order[i] = static_cast<uint8_t>(v);
      listed[v] = true;
    }
    uint32_t slot = k + 1;
    for (uint32_t v = 0; v < 16 && slot < 16; ++v)
      if (!listed[v]) table.order[slot++] = static_cast<uint8_t>(v);
    return true;
  }
  // Each of the 8 pair bits swaps one pair of the values 0 to 15. Then depth levels of merges
  // follow, where level l merges runs of 2^l into runs twice as long. The runs alternate between
  // two scratch buffers, and the last level writes into table.order. A depth of 0 keeps the pairs
  // as they are.
  uint32_t depth, pairs;
  if (!ReadFixed(r, 2, depth) || !ReadFixed(r, 8, pairs)) return false;
  uint8_t runs[2][16];
  uint8_t* cur = depth == 0 ? table.order : runs[0];
  for (uint32_t i = 0; i < 8; ++i) {
    const bool reversed = (pairs >> i) & 1u;
    cur[2 * i] = static_cast<uint8_t>(reversed ? 2 * i + 1 : 2 * i);
    cur[2 * i + 1] = static_cast<uint8_t>(reversed ? 2 * i : 2 * i + 1);
  }
  for (uint32_t level = 1; level <= depth; ++level) {
    const uint32_t n = 1u << level;  // length of the runs merged at this level
    uint8_t* dst = level == depth ? table.order : runs[level & 1];
    for (uint32_t start = 0; start < 16; start += 2 * n) {
      // The peek covers the most decisions a merge can make, at most 15 bits. Only the bits the
      // merge actually used are then taken from the reader.
      const uint32_t look = VexaBitPeek(r, 2 * n - 1);
      const uint32_t used = VexaMergeRuns(cur + start, cur + start + n, n, look, dst + start);
      if (!ReadFixed(r, used, pairs)) return false;
    }
    cur = dst;
  }
  return true;
}

bool VexaReadColorTables(VexaBitReader& r, VexaBundle& colors, VexaColorTables& tables) {
  for (uint32_t i = 0; i < 16; ++i)
    if (!VexaReadCodeTable(r, tables.context[i])) return false;
  if (!VexaReadCodeTable(r, colors.table)) return false;
  // Colors decoding starts again from context 0 after new tables are read.
  tables.current = 0;
  return true;
}

VexaChunkResult VexaReadTypeChunk(VexaBundle& b, VexaBitReader& reader) {
  uint32_t count;
  const VexaChunkResult start = StartChunk(b, reader, count);
  if (start != kVexaChunkRead) return start;
  VexaBitReader r = reader;
  const VexaChunkResult filled = ReadNibbleFill(b, reader, r, count);
  if (filled != kVexaChunkNone) return filled;
  uint8_t* out = b.buffer;
  uint32_t stored = 0;
  uint8_t previous = 0;
  while (stored < count) {
    const int v = ReadValue(r, b.table);
    if (v < 0) {
      reader = r;
      return Kill(b, kVexaChunkTruncated);
    }
    // Symbols below 12 are literal values. Higher symbols index VexaRepeatLengths and repeat the
    // previous value, which is 0 before any literal.
    if (v < 12) {
      previous = static_cast<uint8_t>(v);
      out[stored++] = previous;
      continue;
    }
    const uint32_t repeat = VexaRepeatLengths[v - 12];
    if (repeat > count - stored) {
      // A repeat past the count ends the decoding; the chunk keeps its count
      // and the rest of its values read as 0.
      std::memset(out + stored, 0, count - stored);
      break;
    }
    std::memset(out + stored, previous, repeat);
    stored += repeat;
  }
  reader = r;
  return kVexaChunkRead;
}

VexaChunkResult VexaReadColorChunk(VexaBundle& b, VexaBitReader& r, VexaColorTables& tables) {
  return ReadColors<false>(b, r, tables);
}

VexaChunkResult VexaReadColorChunkOld(VexaBundle& b, VexaBitReader& r, VexaColorTables& tables) {
  return ReadColors<true>(b, r, tables);
}

VexaChunkResult VexaReadPatternChunk(VexaBundle& b, VexaBitReader& reader) {
  uint32_t count;
  const VexaChunkResult start = StartChunk(b, reader, count);
  if (start != kVexaChunkRead) return start;
  VexaBitReader r = reader;
  uint8_t* out = b.buffer;
  for (uint32_t i = 0; i < count; ++i) {
    const int low = ReadValue(r, b.table);
    if (low < 0) break;
    const int high = ReadValue(r, b.table);
    if (high < 0) break;
    out[i] = static_cast<uint8_t>(high * 16 + low);
    if (i + 1 == count) {
      reader = r;
      return kVexaChunkRead;
    }
  }
  reader = r;
  return Kill(b, kVexaChunkTruncated);
}

VexaChunkResult VexaReadOffsetChunk(VexaBundle& b, VexaBitReader& reader) {
  uint32_t count;
  const VexaChunkResult start = StartChunk(b, reader, count);
  if (start != kVexaChunkRead) return start;
  VexaBitReader r = reader;
  uint32_t fill;
  if (!ReadFixed(r, 1, fill)) {
    reader = r;
    return Kill(b, kVexaChunkTruncated);
  }
  uint8_t* out = b.buffer;
  if (fill) {
    uint32_t m, sign = 0;
    if (!ReadFixed(r, 4, m) || (m != 0 && !ReadFixed(r, 1, sign))) {
      reader = r;
      return Kill(b, kVexaChunkTruncated);
    }
    // The sign bit is present only for a nonzero magnitude. For example, m = 3 with the sign set
    // fills the chunk with 253, which is -3 as a byte.
    std::memset(out, static_cast<int>(sign ? 0u - m : m) & 255, count);
    reader = r;
    return kVexaChunkRead;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const int m = ReadValue(r, b.table);
    uint32_t sign = 0;
    if (m < 0 || (m != 0 && !ReadFixed(r, 1, sign))) {
      reader = r;
      return Kill(b, kVexaChunkTruncated);
    }
    out[i] = static_cast<uint8_t>(sign ? -m : m);
  }
  reader = r;
  return kVexaChunkRead;
}

VexaChunkResult VexaReadDcChunk(VexaBundle& b, VexaBitReader& reader) {
  uint32_t count;
  const VexaChunkResult start = StartChunk(b, reader, count);
  if (start != kVexaChunkRead) return start;
  VexaBitReader r = reader;
  int16_t* out = reinterpret_cast<int16_t*>(b.buffer);
  uint32_t first, sign = 0;
  bool ok;
  // A signed first value is a 10-bit magnitude plus a sign bit when nonzero. An unsigned first
  // value is 11 bits.
  if (b.isSigned)
    ok = ReadFixed(r, 10, first) && (first == 0 || ReadFixed(r, 1, sign));
  else
    ok = ReadFixed(r, 11, first);
  if (!ok) {
    reader = r;
    return Kill(b, kVexaChunkTruncated);
  }
  uint16_t running = static_cast<uint16_t>(sign ? 0u - first : first);
  out[0] = static_cast<int16_t>(running);
  uint32_t done = 1;
  // The remaining values come in groups of up to 8, each with a 4-bit delta width. A width of 0
  // repeats the running value. For example, a count of 10 gives the first value, then a group of
  // 8, then a group of 1. The running value wraps in 16 bits.
  while (done < count) {
    const uint32_t group = count - done < 8 ? count - done : 8;
    uint32_t width;
    if (!ReadFixed(r, 4, width)) {
      reader = r;
      return Kill(b, kVexaChunkTruncated);
    }
    for (uint32_t i = 0; i < group; ++i) {
      if (width != 0) {
        uint32_t m, s = 0;
        if (!ReadFixed(r, width, m) || (m != 0 && !ReadFixed(r, 1, s))) {
          reader = r;
          return Kill(b, kVexaChunkTruncated);
        }
        running = static_cast<uint16_t>(s ? running - m : running + m);
      }
      out[done++] = static_cast<int16_t>(running);
    }
  }
  reader = r;
  return kVexaChunkRead;
}

VexaChunkResult VexaReadRunChunk(VexaBundle& b, VexaBitReader& reader) {
  uint32_t count;
  const VexaChunkResult start = StartChunk(b, reader, count);
  if (start != kVexaChunkRead) return start;
  VexaBitReader r = reader;
  const VexaChunkResult filled = ReadNibbleFill(b, reader, r, count);
  if (filled != kVexaChunkNone) return filled;
  uint8_t* out = b.buffer;
  // Run values are read one symbol each, with no repeat codes.
  for (uint32_t i = 0; i < count; ++i) {
    const int v = ReadValue(r, b.table);
    if (v < 0) {
      reader = r;
      return Kill(b, kVexaChunkTruncated);
    }
    out[i] = static_cast<uint8_t>(v);
  }
  reader = r;
  return kVexaChunkRead;
}
