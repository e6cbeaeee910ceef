/*
 * Writes bit streams for block-coded video planes from test specs, mirroring the reader.
 * AssemblePlane writes the code-table descriptions and collects each block row's bundle values and
 * inline bits through BlockValues. It then emits, per row, a counted chunk for every bundle whose
 * previous chunk is used up, followed by that row's inline bits. Coefficient and residue bits come
 * from WritePass, which replays the reader's position list. AssembleFrame joins planes with the
 * size words the layout needs, and any spec the format cannot express aborts through Fail.
 */
#include "plane_assembler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoder/video/tables.h"

namespace vexatest {

namespace {

// Aborts the test process rather than returning, so no caller ever receives a partial stream.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "plane assembler: %s\n", what);
  std::abort();
}

}  // namespace

// Stores one element per bit, low bit first; Bytes packs them later.
void BitWriter::Put(uint32_t value, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) bits_.push_back(static_cast<uint8_t>((value >> i) & 1u));
}

void BitWriter::PutCode(uint32_t table, uint32_t symbol) {
  const VexaCode& c = VexaCodeTables[table & 15][symbol & 15];
  Put(VexaCodeStreamBits(c), c.length);
}

void BitWriter::Append(const BitWriter& other) {
  bits_.insert(bits_.end(), other.bits_.begin(), other.bits_.end());
}

// Bit i lands in bit i%8 of byte i/8, and the size rounds up to whole 32-bit words, so 33 bits
// give 8 bytes.
std::vector<uint8_t> BitWriter::Bytes() const {
  std::vector<uint8_t> out((bits_.size() + 31) / 32 * 4, 0);
  for (size_t i = 0; i < bits_.size(); ++i)
    if (bits_[i]) out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  return out;
}

// ---------------------------------------------------------------------------
// Coefficient and residue writers: the reader's position list, driven by the
// known values.

namespace {

// Entries are packed as k*4+mode, with zero marking a spent slot. Starting mid-array lets group
// push single entries below head while mode 1 appends at tail.
struct List {
  uint8_t e[128];
  uint32_t head = 64, tail = 64;
};

inline uint8_t Entry(uint32_t k, uint32_t mode) {
  return static_cast<uint8_t>(k * 4 + mode);
}

// Entry sets: mode 0 at k: k..k+19, mode 1: k..k+15, mode 2: k..k+3, mode 3: k.
inline uint32_t EntrySpan(uint32_t mode) {
  static const uint32_t spans[4] = {20, 16, 4, 1};
  return spans[mode];
}

// One pass. significant(j) says whether index j is to be met in this pass;
// value(j) writes it and returns false to stop at once.
template <typename Sig, typename Val>
bool WritePass(BitWriter& w, List& list, Sig&& significant, Val&& value) {
  auto any = [&](uint32_t k, uint32_t span) {
    for (uint32_t j = k; j < k + span && j < 64; ++j)
      if (significant(j)) return true;
    return false;
  };
  // Writes one bit per position, 1 meaning not yet significant. Those positions are re-queued
  // below head, behind the loop, so they are first tested in the next pass.
  auto group = [&](uint32_t k) {
    for (uint32_t j = k; j < k + 4; ++j) {
      if (!significant(j)) {
        w.PutBit(true);
        list.e[--list.head] = Entry(j, 3);
      } else {
        w.PutBit(false);
        if (!value(j)) return false;
      }
    }
    return true;
  };
  for (uint32_t i = list.head; i < list.tail;) {
    const uint8_t e = list.e[i];
    if (e == 0) {
      ++i;
      continue;
    }
    // Each live entry sends one bit: whether its span (clamped at 63) holds a significant index. A
    // clear span stays in place for later passes. tail is reread each step, so appended entries
    // join this same pass.
    const uint32_t k = e >> 2, mode = e & 3;
    const bool sig = any(k, EntrySpan(mode));
    w.PutBit(sig);
    if (!sig) {
      ++i;
      continue;
    }
    switch (mode) {
      case 0:
        // Mode 0 at k codes the group k..k+3 and leaves a mode-1 entry at k+4 for the other
        // sixteen. i stays put, so that entry is tested at once and likewise splits into four
        // mode-2 groups.
        list.e[i] = Entry(k + 4, 1);
        if (!group(k)) return false;
        break;
      case 1:
        list.e[i] = Entry(k, 2);
        list.e[list.tail++] = Entry(k + 4, 2);
        list.e[list.tail++] = Entry(k + 8, 2);
        list.e[list.tail++] = Entry(k + 12, 2);
        break;
      case 2:
        list.e[i] = 0;
        if (!group(k)) return false;
        ++i;
        break;
      default:
        list.e[i] = 0;
        if (!value(k)) return false;
        ++i;
        break;
    }
  }
  return true;
}

}  // namespace

// DC is zeroed here because it travels in its own bundle. planes is the bit length of the largest
// other magnitude, and 0 ends the block.
void WriteDctCoeffs(BitWriter& w, const int16_t coef[64]) {
  int32_t v[64];
  uint32_t top = 0;
  for (int k = 0; k < 64; ++k) {
    v[k] = k == 0 ? 0 : coef[VexaCoefScan[k]];
    top = std::max<uint32_t>(top, static_cast<uint32_t>(std::abs(v[k])));
  }
  const uint32_t planes = VexaBitLength(top);
  if (planes > 15) Fail("coefficient too large");
  w.Put(planes, 4);
  if (planes == 0) return;
  // The start entries cover scan indices 1-63, and the list carries over from one bit plane to the
  // next.
  List list;
  for (uint8_t e : {Entry(4, 0), Entry(24, 0), Entry(44, 0), Entry(1, 3), Entry(2, 3), Entry(3, 3)})
    list.e[list.tail++] = e;
  bool met[64] = {};
  // An index is met in the first plane b where 2^b is at or below its magnitude, and its whole
  // value is written then: the b bits under the leading one plus a sign at bit b. So -5 at b=2
  // gives (5-4)|4 = 5 in three bits; at b=0 only the sign is written.
  for (uint32_t b = planes; b-- > 0;) {
    WritePass(
        w, list,
        [&](uint32_t j) {
          return j > 0 && !met[j] && static_cast<uint32_t>(std::abs(v[j])) >= (1u << b);
        },
        [&](uint32_t j) {
          met[j] = true;
          const uint32_t mag = static_cast<uint32_t>(std::abs(v[j]));
          if (b == 0)
            w.PutBit(v[j] < 0);
          else
            w.Put((mag - (1u << b)) | (v[j] < 0 ? 1u << b : 0u), b + 1);
          return true;
        });
  }
}

// Each set magnitude bit is one change, and writing stops at the last one. Above 128 changes, the
// 7-bit count of total minus one cannot hold them, so false is returned.
bool WriteResidueWithCount(BitWriter& w, const int8_t residue[64]) {
  int32_t v[64];
  uint32_t top = 0, total = 0;
  for (int k = 0; k < 64; ++k) {
    v[k] = residue[VexaCoefScan[k]];
    const uint32_t mag = static_cast<uint32_t>(std::abs(v[k]));
    top = std::max(top, mag);
    total += static_cast<uint32_t>(__builtin_popcount(mag));
  }
  if (total > 128) return false;
  const uint32_t n = total == 0 ? 0 : total - 1;
  w.Put(n, 7);
  const uint32_t c = top == 0 ? 0 : VexaBitLength(top) - 1;
  w.Put(c, 3);
  List list;
  for (uint8_t e : {Entry(4, 0), Entry(24, 0), Entry(44, 0), Entry(0, 2)}) list.e[list.tail++] = e;
  bool met[64] = {};
  std::vector<uint32_t> nonZero;
  uint32_t changes = 0;
  // Per plane, the bits at m of already-met indices come first, then a pass whose new indices each
  // send a sign, their leading bit counting as a change. One value 3: total 2; at m=2 its sign is
  // change 1, and at m=1 its refinement bit is change 2 and ends the block.
  for (uint32_t m = 1u << c;; m >>= 1) {
    for (uint32_t j : nonZero) {
      const bool bit = (static_cast<uint32_t>(std::abs(v[j])) & m) != 0;
      w.PutBit(bit);
      if (bit && ++changes == total) return true;
    }
    const bool go = WritePass(
        w, list, [&](uint32_t j) { return !met[j] && static_cast<uint32_t>(std::abs(v[j])) >= m; },
        [&](uint32_t j) {
          met[j] = true;
          w.PutBit(v[j] < 0);
          nonZero.push_back(j);
          return ++changes != total;
        });
    if (!go || m == 1) break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Code-table descriptions.

void SymbolOrder(const TableSpec& spec, uint8_t order[16]) {
  // order[s] is the value of symbol s; table 0 and an empty explicit list give the identity.
  if (spec.table == 0 || (!spec.merge && spec.order.empty())) {
    for (int i = 0; i < 16; ++i) order[i] = static_cast<uint8_t>(i);
    return;
  }
  if (spec.merge) {
    if (spec.depth == 3) {
      std::copy(spec.order.begin(), spec.order.end(), order);
      return;
    }
    for (int i = 0; i < 16; ++i) order[i] = spec.order[i];
    return;
  }
  // Listed values take the first symbols and unlisted ones follow in ascending order, so {5, 2}
  // gives 5, 2, 0, 1, 3, 4, 6 and so on.
  bool listed[16] = {};
  size_t k = 0;
  for (; k < spec.order.size(); ++k) {
    order[k] = spec.order[k];
    listed[spec.order[k]] = true;
  }
  for (uint32_t v = 0; v < 16 && k < 16; ++v)
    if (!listed[v]) order[k++] = static_cast<uint8_t>(v);
}

void WriteTableSpec(BitWriter& w, const TableSpec& spec) {
  w.Put(spec.table, 4);
  if (spec.table == 0) return;
  if (!spec.merge) {
    std::vector<uint8_t> list = spec.order;
    if (list.empty()) list.push_back(0);  // the identity order
    if (list.size() > 8) Fail("explicit list too long");
    w.PutBit(true);
    w.Put(static_cast<uint32_t>(list.size() - 1), 3);
    for (uint8_t v : list) w.Put(v, 4);
    return;
  }
  if (spec.order.size() != 16) Fail("merge needs the full order");
  w.PutBit(false);
  w.Put(spec.depth, 2);
  const std::vector<uint8_t>& final = spec.order;
  auto restricted = [&](uint32_t lo, uint32_t hi) {  // final order of values lo..hi-1
    std::vector<uint8_t> out;
    for (uint8_t v : final)
      if (v >= lo && v < hi) out.push_back(v);
    return out;
  };
  // Merge form: one bit per value pair, set when the odd value comes first in the final order.
  for (uint32_t i = 0; i < 8; ++i) {
    const std::vector<uint8_t> pair = restricted(2 * i, 2 * i + 2);
    w.PutBit(pair[0] == 2 * i + 1);
  }
  // Each level merges halves of size n = 2^level, with one bit per output value, set when it comes
  // from the upper half, until either half runs out. Level 1 with values 0-3 ordered 2, 0, 1, 3
  // gives bits 1, 0, 0.
  for (uint32_t level = 1; level <= spec.depth; ++level) {
    const uint32_t n = 1u << level;
    for (uint32_t start = 0; start < 16; start += 2 * n) {
      const std::vector<uint8_t> out = restricted(start, start + 2 * n);
      uint32_t a = 0, b = 0;
      for (uint8_t v : out) {
        if (a == n || b == n) break;
        const bool second = v >= start + n;
        w.PutBit(second);
        (second ? b : a)++;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The plane assembler.

namespace {

// A value the order lacks, such as one above 15, aborts.
uint32_t SymbolOf(const uint8_t order[16], uint32_t value) {
  for (uint32_t s = 0; s < 16; ++s)
    if (order[s] == value) return s;
  Fail("value without a symbol");
}

struct Coder {
  uint8_t order[16];
  uint32_t table;
  void Init(const TableSpec& spec) {
    SymbolOrder(spec, order);
    table = spec.table;
  }
  void Put(BitWriter& w, uint32_t value) const { w.PutCode(table, SymbolOf(order, value)); }
};

// Values of each bundle, per block row; inline bits per block row.
struct RowData {
  std::vector<int32_t> values[kVexaBundleCount];
  BitWriter inlineBits;
};

// Samples 128-255 map to bytes 0-127, and samples 1-127 map to 128 | (128 - sample), so 200
// becomes 72 and 100 becomes 156.
uint8_t OldColor(uint8_t sample) {  // the coded byte whose old-layout sample is this
  if (sample >= 128) return static_cast<uint8_t>(sample - 128);
  if (sample == 0) Fail("sample 0 has no old-layout colour");
  return static_cast<uint8_t>(128 | (128 - sample));
}

void BlockValues(const BlockSpec& b, uint8_t type, RowData& row) {
  auto push = [&](VexaBundleKind k, int32_t v) { row.values[k].push_back(v); };
  BitWriter& w = row.inlineBits;
  switch (type) {
    case kVexaBlockMotion:
      push(kVexaBundleXOffsets, b.dx);
      push(kVexaBundleYOffsets, b.dy);
      break;
    case kVexaBlockRun: {
      // Run blocks put the scan index and each run's uniform bit inline, send each run's length
      // minus one to the run bundle, and add one colour or one per position.
      w.Put(b.scan, 4);
      uint32_t covered = 0;
      for (const RunSpec& r : b.runs) {
        push(kVexaBundleRuns, r.length - 1);
        w.PutBit(r.uniform);
        if (r.uniform)
          push(kVexaBundleColors, r.colors.at(0));
        else
          for (uint32_t i = 0; i < r.length; ++i) push(kVexaBundleColors, r.colors.at(i));
        covered += r.length;
      }
      // A split covering 63 positions leaves one position, whose colour RunsFor returns as
      // lastColor.
      if (covered == 63) push(kVexaBundleColors, b.lastColor);
      break;
    }
    case kVexaBlockResidue:
      push(kVexaBundleXOffsets, b.dx);
      push(kVexaBundleYOffsets, b.dy);
      if (!WriteResidueWithCount(w, b.residue)) Fail("residue needs too many changes");
      break;
    case kVexaBlockIntraDct:
      push(kVexaBundleIntraDC, b.dc);
      WriteDctCoeffs(w, b.coef);
      w.Put(b.q, 4);
      break;
    case kVexaBlockFill:
      push(kVexaBundleColors, b.color);
      break;
    case kVexaBlockInterDct:
      push(kVexaBundleXOffsets, b.dx);
      push(kVexaBundleYOffsets, b.dy);
      push(kVexaBundleInterDC, b.dc);
      WriteDctCoeffs(w, b.coef);
      w.Put(b.q, 4);
      break;
    case kVexaBlockPattern:
      push(kVexaBundleColors, b.c0);
      push(kVexaBundleColors, b.c1);
      for (int i = 0; i < 8; ++i) push(kVexaBundlePatterns, b.pattern[i]);
      break;
    case kVexaBlockRaw:
      for (int i = 0; i < 64; ++i) push(kVexaBundleColors, b.raw[i]);
      break;
    default:
      break;
  }
}

void WriteTypeChunk(BitWriter& w, const std::vector<int32_t>& v, const Coder& c, bool fills,
                    bool repeats) {
  // With fills, a one-value chunk is a set bit and the value in 4 bits; otherwise it is a clear
  // bit and a code per value.
  const bool allSame = std::all_of(v.begin(), v.end(), [&](int32_t x) { return x == v[0]; });
  if (fills && allSame) {
    w.PutBit(true);
    w.Put(static_cast<uint32_t>(v[0]), 4);
    return;
  }
  w.PutBit(false);
  int32_t previous = 0;
  for (size_t i = 0; i < v.size();) {
    // With repeats, four or more values equal to the last coded one (0 at first) become symbols
    // 15, 14, 13 or 12 for 32, 12, 8 or 4 values, largest first. For example, nine 7s after a 7
    // give symbol 13 and then a plain 7.
    if (repeats && v[i] == previous) {
      size_t run = 0;
      while (i + run < v.size() && v[i + run] == previous) ++run;
      if (run >= 4) {
        static const uint32_t lengths[4] = {32, 12, 8, 4};
        static const uint32_t symbols[4] = {15, 14, 13, 12};
        for (int k = 0; k < 4; ++k)
          if (run >= lengths[k]) {
            c.Put(w, symbols[k]);
            i += lengths[k];
            break;
          }
        continue;
      }
    }
    c.Put(w, static_cast<uint32_t>(v[i]));
    previous = v[i];
    ++i;
  }
}

// The first value is absolute: 11 bits, or for signed chunks a 10-bit magnitude plus a sign if
// nonzero. Later differences go in groups of up to eight sharing a 4-bit width, each sending a
// magnitude of that width and a sign if nonzero; width 0 sends nothing. For 100, 103, 99 the width
// is 3, then 3 and 4 follow with signs 0 and 1.
void WriteDcChunk(BitWriter& w, const std::vector<int32_t>& v, bool isSigned) {
  if (isSigned) {
    const uint32_t m = static_cast<uint32_t>(std::abs(v[0]));
    w.Put(m, 10);
    if (m) w.PutBit(v[0] < 0);
  } else {
    w.Put(static_cast<uint32_t>(v[0]), 11);
  }
  int32_t running = v[0];
  for (size_t i = 1; i < v.size();) {
    const size_t group = std::min<size_t>(8, v.size() - i);
    uint32_t width = 0;
    for (size_t j = 0; j < group; ++j) {
      const int16_t d = static_cast<int16_t>(v[i + j] - (j == 0 ? running : v[i + j - 1]));
      width = std::max(width, VexaBitLength(static_cast<uint32_t>(std::abs(d))));
    }
    if (width > 15) Fail("DC difference too large");
    w.Put(width, 4);
    for (size_t j = 0; j < group; ++j) {
      const int16_t d = static_cast<int16_t>(v[i + j] - running);
      running = v[i + j];
      if (width == 0) continue;
      const uint32_t m = static_cast<uint32_t>(std::abs(d));
      w.Put(m, width);
      if (m) w.PutBit(d < 0);
    }
    i += group;
  }
}

}  // namespace

// Splits greedily along the scan: two or more equal samples make a uniform run, otherwise a
// literal run grows until the next two samples match, both capped at 16, until fewer than two
// positions remain. 63 equal samples then a different one give 16, 16, 16, 15, with the last
// sample as lastColor; otherwise lastColor is 0.
std::vector<RunSpec> RunsFor(const uint8_t samples[64], uint8_t scan, uint8_t& lastColor) {
  const uint8_t* order = VexaRunScans[scan & 15];
  std::vector<RunSpec> runs;
  uint32_t pos = 0;
  while (64 - pos > 1) {
    const uint8_t v = samples[order[pos]];
    uint32_t same = 1;
    while (pos + same < 64 && same < 16 && samples[order[pos + same]] == v) ++same;
    RunSpec r;
    if (same >= 2) {
      r.length = static_cast<uint8_t>(same);
      r.uniform = true;
      r.colors = {v};
    } else {
      uint32_t len = 1;
      while (pos + len < 64 && len < 16 &&
             !(pos + len + 1 < 64 && samples[order[pos + len]] == samples[order[pos + len + 1]]))
        ++len;
      r.length = static_cast<uint8_t>(len);
      r.uniform = false;
      for (uint32_t i = 0; i < len; ++i) r.colors.push_back(samples[order[pos + i]]);
    }
    pos += r.length;
    runs.push_back(r);
  }
  lastColor = pos == 63 ? samples[order[63]] : 0;
  return runs;
}

PlaneSpec MakePlane(uint32_t width, uint32_t height) {
  PlaneSpec p;
  p.width = width;
  p.height = height;
  p.blocks.resize((width / 8) * (height / 8));
  return p;
}

BitWriter AssemblePlane(const PlaneSpec& plane) {
  const uint32_t bw = plane.width / 8, bh = plane.height / 8;
  BitWriter w;
  // Header.
  WriteTableSpec(w, plane.tables[kSlotTypes]);
  WriteTableSpec(w, plane.tables[kSlotSubTypes]);
  for (const TableSpec& t : plane.colorContexts) WriteTableSpec(w, t);
  WriteTableSpec(w, plane.tables[kSlotColorsLow]);
  WriteTableSpec(w, plane.tables[kSlotPatterns]);
  WriteTableSpec(w, plane.tables[kSlotX]);
  WriteTableSpec(w, plane.tables[kSlotY]);
  WriteTableSpec(w, plane.tables[kSlotRuns]);
  Coder types, subTypes, patterns, xs, ys, runs, low, contexts[16];
  types.Init(plane.tables[kSlotTypes]);
  subTypes.Init(plane.tables[kSlotSubTypes]);
  patterns.Init(plane.tables[kSlotPatterns]);
  xs.Init(plane.tables[kSlotX]);
  ys.Init(plane.tables[kSlotY]);
  runs.Init(plane.tables[kSlotRuns]);
  low.Init(plane.tables[kSlotColorsLow]);
  for (int i = 0; i < 16; ++i) contexts[i].Init(plane.colorContexts[i]);

  // Gather the values and inline bits of every block row.
  std::vector<RowData> rows(bh);
  for (uint32_t by = 0; by < bh; ++by) {
    RowData& row = rows[by];
    for (uint32_t bx = 0; bx < bw;) {
      const BlockSpec& b = plane.blocks[by * bw + bx];
      // A scaled block spans two columns and two rows. Its top row pushes the type, sub-type and
      // sub-type values, the odd row below pushes only the type, and each skips two columns.
      const bool lower = (by & 1) && plane.blocks[(by - 1) * bw + bx].type == kVexaBlockScaled;
      if (lower || b.type == kVexaBlockScaled) {
        row.values[kVexaBundleBlockTypes].push_back(kVexaBlockScaled);
        if (!lower) {
          row.values[kVexaBundleSubBlockTypes].push_back(b.sub);
          BlockValues(b, b.sub, row);
        }
        bx += 2;
        continue;
      }
      row.values[kVexaBundleBlockTypes].push_back(b.type);
      BlockValues(b, b.type, row);
      ++bx;
    }
  }

  // Rows carry the chunks that fall due, then their inline bits.
  uint32_t left[kVexaBundleCount] = {};
  bool ended[kVexaBundleCount] = {};
  uint32_t context = 0;
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
      // A bundle gets a new chunk only once its last one is used up, and a chunk of count 0 ends
      // that bundle for the plane.
      if (ended[k] || left[k] != 0) continue;
      const VexaBundleLimit limit = VexaBundleLimits(static_cast<VexaBundleKind>(k), plane.width);
      // The chunk covers this row to the first row with values, and at least chunkRows rows.
      std::vector<int32_t> v;
      uint32_t r = by;
      // Rows are taken until values exist and either chunkRows rows are spanned or the next row
      // would exceed capacity, so leading empty rows are absorbed.
      for (; r < bh; ++r) {
        const std::vector<int32_t>& rv = rows[r].values[k];
        if (!v.empty() && (r - by >= plane.chunkRows || v.size() + rv.size() > limit.capacity))
          break;
        v.insert(v.end(), rv.begin(), rv.end());
      }
      if (v.empty()) {
        w.Put(0, limit.countWidth);
        ended[k] = true;
        continue;
      }
      if (v.size() > limit.capacity) Fail("chunk above capacity");
      w.Put(static_cast<uint32_t>(v.size()), limit.countWidth);
      // left counts the chunk's values not yet used. Each row subtracts its own after the chunks,
      // and a mismatch aborts.
      left[k] = static_cast<uint32_t>(v.size());
      const bool allSame = std::all_of(v.begin(), v.end(), [&](int32_t x) { return x == v[0]; });
      switch (k) {
        case kVexaBundleBlockTypes:
          WriteTypeChunk(w, v, types, plane.fills, plane.repeats);
          break;
        case kVexaBundleSubBlockTypes:
          WriteTypeChunk(w, v, subTypes, plane.fills, plane.repeats);
          break;
        case kVexaBundleColors: {
          // Each colour byte sends its high nibble under the context coder picked by the previous
          // byte's high nibble (0 at plane start, kept across chunks), then its low nibble. So
          // 0x35, 0x72 send 3 under context 0, then 5, then 7 under context 3, then 2.
          const bool fill = plane.fills && allSame;
          w.PutBit(fill);
          for (size_t i = 0; i < (fill ? 1 : v.size()); ++i) {
            const uint8_t byte =
                plane.oldColors ? OldColor(static_cast<uint8_t>(v[i])) : static_cast<uint8_t>(v[i]);
            contexts[context].Put(w, byte >> 4);
            low.Put(w, byte & 15);
            context = byte >> 4;
          }
          break;
        }
        case kVexaBundlePatterns:
          for (int32_t x : v) {
            patterns.Put(w, static_cast<uint32_t>(x) & 15);
            patterns.Put(w, (static_cast<uint32_t>(x) >> 4) & 15);
          }
          break;
        case kVexaBundleXOffsets:
        case kVexaBundleYOffsets: {
          const Coder& c = k == kVexaBundleXOffsets ? xs : ys;
          const bool fill = plane.fills && allSame;
          w.PutBit(fill);
          for (size_t i = 0; i < (fill ? 1 : v.size()); ++i) {
            // A filled offset chunk sends its magnitude raw in 4 bits; either way, a sign follows
            // a nonzero magnitude.
            const uint32_t m = static_cast<uint32_t>(std::abs(v[i]));
            if (fill)
              w.Put(m, 4);
            else
              c.Put(w, m);
            if (m) w.PutBit(v[i] < 0);
          }
          break;
        }
        case kVexaBundleIntraDC:
        case kVexaBundleInterDC:
          WriteDcChunk(w, v, k == kVexaBundleInterDC);
          break;
        case kVexaBundleRuns: {
          const bool fill = plane.fills && allSame;
          w.PutBit(fill);
          if (fill)
            w.Put(static_cast<uint32_t>(v[0]), 4);
          else
            for (int32_t x : v) runs.Put(w, static_cast<uint32_t>(x));
          break;
        }
      }
    }
    for (uint32_t k = 0; k < kVexaBundleCount; ++k) {
      const uint32_t used = static_cast<uint32_t>(rows[by].values[k].size());
      if (left[k] < used) Fail("chunk bookkeeping");
      left[k] -= used;
    }
    w.Append(rows[by].inlineBits);
  }
  // Whole 32-bit words keep planes aligned when AssembleFrame joins them.
  const uint32_t pad = (32 - w.BitCount() % 32) % 32;
  w.Put(0, pad);
  return w;
}

// Planes go out as alpha, luma, then both chroma, each only if present. Alpha, and luma outside
// the old layout, are preceded by a little-endian word holding the byte size plus 4 for the word
// itself.
std::vector<uint8_t> AssembleFrame(const FrameSpec& frame) {
  std::vector<uint8_t> out;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto plane = [&](const PlaneSpec* p) {
    const std::vector<uint8_t> bytes = AssemblePlane(*p).Bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
    return static_cast<uint32_t>(bytes.size());
  };
  if (frame.alpha) {
    const std::vector<uint8_t> bytes = AssemblePlane(*frame.alpha).Bytes();
    word(static_cast<uint32_t>(bytes.size()) + 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  if (frame.y) {
    if (frame.old) {
      plane(frame.y);
    } else {
      const std::vector<uint8_t> bytes = AssemblePlane(*frame.y).Bytes();
      word(static_cast<uint32_t>(bytes.size()) + 4);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
  }
  if (frame.chroma1) plane(frame.chroma1);
  if (frame.chroma2) plane(frame.chroma2);
  return out;
}

}  // namespace vexatest
