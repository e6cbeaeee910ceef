// The Flic writer's encoders. Each writes into a bounded output and gives up
// (returns 0) when the coding would not fit, so the frame falls back to the
// next choice. Skip counts are in bytes.
#include <cstring>

#include "media/flic/flic.h"

namespace vexa::flic {
namespace {

// Once a write does not fit, `full` stays set and Result gives 0; Put also sets n to capacity, so
// every later Put8 fails as well. Bytes already written stay in the buffer.
struct Out {
  uint8_t* p;
  uint32_t capacity;
  uint32_t n = 0;
  bool full = false;
  void Put8(uint32_t v) {
    if (n < capacity)
      p[n++] = static_cast<uint8_t>(v);
    else
      full = true;
  }
  void Put16(uint32_t v) {
    Put8(v & 0xFF);
    Put8(v >> 8);
  }
  void Put(const uint8_t* bytes, uint32_t k) {
    if (k > capacity - n) {
      full = true;
      n = capacity;
      return;
    }
    std::memcpy(p + n, bytes, k);
    n += k;
  }
  uint32_t Result() const { return full ? 0 : n; }
};

// Runs of 2 to 127 equal bytes become a positive count and the byte; other bytes go into literals
// with negative counts. Example: 05 05 05 07 08 gives 03 05, then FE 07 08.
void ByteRunRow(const uint8_t* row, uint32_t width, Out& out) {
  out.Put8(0);  // the old packet count, left 0
  for (uint32_t x = 0; x < width && !out.full;) {
    uint32_t run = 1;
    while (x + run < width && run < 127 && row[x + run] == row[x]) ++run;
    if (run >= 2) {
      out.Put8(run);
      out.Put8(row[x]);
      x += run;
      continue;
    }
    // A literal ends before two equal neighbouring bytes, at the row end or
    // at 127 bytes.
    uint32_t end = x + 1;
    while (end < width && end - x < 127 && !(end + 1 < width && row[end] == row[end + 1])) ++end;
    out.Put8(static_cast<uint8_t>(-static_cast<int32_t>(end - x)));
    out.Put(row + x, end - x);
    x = end;
  }
}

// DELTA_FLI, one row: packets up to the last changed byte.
void DeltaFliRow(const uint8_t* old, const uint8_t* row, uint32_t width, uint32_t last, Out& out) {
  // The packet count byte is reserved here and filled in at the end; `last` is the index of the
  // last changed byte, and nothing after it is coded.
  const uint32_t countAt = out.n;
  out.Put8(0);
  uint32_t packets = 0;
  auto unchanged4 = [&](uint32_t i) {
    return i + 4 <= width && std::memcmp(old + i, row + i, 4) == 0;
  };
  auto equal4 = [&](uint32_t i) {
    return i + 4 <= width && row[i] == row[i + 1] && row[i] == row[i + 2] && row[i] == row[i + 3];
  };
  for (uint32_t x = 0; x <= last && !out.full;) {
    uint32_t skip = 0;
    while (x + skip <= last && skip < 255 && old[x + skip] == row[x + skip]) ++skip;
    x += skip;
    out.Put8(skip);
    // A fill is used when the next four bytes are equal; it stops at 127 bytes, at a different
    // byte, or where four unchanged bytes begin.
    if (equal4(x)) {
      uint32_t end = x + 1;
      while (end <= last && end - x < 127 && row[end] == row[x] && !unchanged4(end)) ++end;
      out.Put8(static_cast<uint8_t>(-static_cast<int32_t>(end - x)));
      out.Put8(row[x]);
      x = end;
    } else {
      uint32_t end = x + 1;
      // A literal stops at four unchanged bytes, or at four equal bytes when more than 4 bytes
      // remain up to `last`.
      while (end < width && end <= last && end - x < 127 && !unchanged4(end) &&
             !(last + 1 - end > 4 && equal4(end)))
        ++end;
      out.Put8(end - x);
      out.Put(row + x, end - x);
      x = end;
    }
    // More than 255 packets cannot be stored in the count byte; marking the output full makes the
    // whole encoding return 0.
    if (++packets > 255) {
      out.full = true;
      return;
    }
  }
  if (!out.full) out.p[countAt] = static_cast<uint8_t>(packets);
}

// DELTA_FLC, one row of words: packets up to the last changed word.
void DeltaFlcRow(const uint8_t* old, const uint8_t* row, uint32_t words, uint32_t last, Out& out) {
  const uint32_t countAt = out.n;
  out.Put16(0);
  uint32_t packets = 0;
  auto same = [&](uint32_t i, uint32_t j) { return std::memcmp(row + i * 2, row + j * 2, 2) == 0; };
  auto unchangedWord = [&](uint32_t i) { return std::memcmp(old + i * 2, row + i * 2, 2) == 0; };
  // 4 unchanged bytes: two unchanged words.
  auto unchanged4 = [&](uint32_t i) {
    return i + 2 <= words && unchangedWord(i) && unchangedWord(i + 1);
  };
  auto equal3 = [&](uint32_t i) { return i + 3 <= words && same(i, i + 1) && same(i, i + 2); };
  for (uint32_t x = 0; x <= last && !out.full;) {
    uint32_t skip = 0;
    while (x + skip <= last && skip < 127 && unchangedWord(x + skip)) ++skip;
    x += skip;
    out.Put8(skip * 2);
    // A repeat packet is used for two equal words, or for the last changed word on its own as a
    // repeat of 1.
    if (x == last || same(x, x + 1)) {
      uint32_t end = x + 1;
      while (end <= last && end - x < 127 && same(end, x) && !unchanged4(end)) ++end;
      out.Put8(static_cast<uint8_t>(-static_cast<int32_t>(end - x)));
      out.Put(row + x * 2, 2);
      x = end;
    } else {
      uint32_t end = x + 1;
      while (end <= last && end - x < 127 && !unchanged4(end) &&
             !((last + 1 - end) * 2 > 4 && equal3(end)))
        ++end;
      out.Put8(end - x);
      out.Put(row + x * 2, (end - x) * 2);
      x = end;
    }
    // No packet limit is needed here, because the count field is 16 bits.
    ++packets;
  }
  if (!out.full) {
    out.p[countAt] = static_cast<uint8_t>(packets);
    out.p[countAt + 1] = static_cast<uint8_t>(packets >> 8);
  }
}

}  // namespace

uint32_t EncodeByteRun(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* out,
                       uint32_t capacity) {
  Out o{out, capacity};
  for (uint32_t y = 0; y < height && !o.full; ++y)
    ByteRunRow(pixels + static_cast<size_t>(y) * width, width, o);
  return o.Result();
}

// Codes only the rows from the first changed one to the last, after a header of start row and line
// count; an unchanged row inside that range gets a packet count of 0. Example: rows 3 and 5
// changed gives 3, 3 lines, and row 4 written as 00. No change at all returns 0.
uint32_t EncodeDeltaFli(const uint8_t* previous, const uint8_t* pixels, uint32_t width,
                        uint32_t height, uint8_t* out, uint32_t capacity) {
  const size_t w = width;
  uint32_t first = height, lastRow = 0;
  for (uint32_t y = 0; y < height; ++y) {
    if (std::memcmp(previous + y * w, pixels + y * w, w) != 0) {
      if (first == height) first = y;
      lastRow = y;
    }
  }
  if (first == height) return 0;
  Out o{out, capacity};
  o.Put16(first);
  o.Put16(lastRow - first + 1);
  for (uint32_t y = first; y <= lastRow && !o.full; ++y) {
    const uint8_t* old = previous + y * w;
    const uint8_t* row = pixels + y * w;
    uint32_t last = width;
    while (last > 0 && old[last - 1] == row[last - 1]) --last;
    if (last == 0) {
      o.Put8(0);
      continue;
    }
    DeltaFliRow(old, row, width, last - 1, o);
  }
  return o.Result();
}

// The leading word is the count of coded lines, filled in at the end. A stretch of unchanged rows
// is written as one skip word before the next coded row, and unchanged rows at the bottom are not
// written at all.
uint32_t EncodeDeltaFlc(const uint8_t* previous, const uint8_t* pixels, uint32_t width,
                        uint32_t height, uint8_t* out, uint32_t capacity) {
  const size_t w = width;
  const uint32_t words = width / 2;
  Out o{out, capacity};
  o.Put16(0);
  uint32_t coded = 0, skipped = 0;
  for (uint32_t y = 0; y < height && !o.full; ++y) {
    const uint8_t* old = previous + y * w;
    const uint8_t* row = pixels + y * w;
    uint32_t last = words;
    while (last > 0 && std::memcmp(old + (last - 1) * 2, row + (last - 1) * 2, 2) == 0) --last;
    if (last == 0) {
      ++skipped;
      continue;
    }
    // Example: two skipped lines give 0x10000 - 2 = 0xFFFE, whose top two bits are set, as the
    // decoder's skip test expects.
    if (skipped) o.Put16(0x10000 - skipped);  // -n: n lines skipped
    skipped = 0;
    DeltaFlcRow(old, row, words, last - 1, o);
    ++coded;
  }
  if (coded == 0 || o.full) return 0;
  o.p[0] = static_cast<uint8_t>(coded);
  o.p[1] = static_cast<uint8_t>(coded >> 8);
  return o.Result();
}

// For the first frame this writes one packet with skip 0 and count 0 (256 entries) and all 768
// bytes. Otherwise it writes one packet per run of changed entries, each skip counted from the end
// of the previous packet. Example: entries 10-12 and 20 changed give 2 packets, (10, 3, 9 bytes)
// and (7, 1, 3 bytes).
uint32_t EncodePalette(const uint8_t* previous, const uint8_t* palette, bool first, uint8_t* out) {
  Out o{out, kPaletteChunkCapacity};
  if (first) {
    o.Put16(1);
    o.Put8(0);
    o.Put8(0);  // 256 entries
    o.Put(palette, 768);
    return o.Result();
  }
  o.Put16(0);
  uint32_t packets = 0, next = 0;
  for (uint32_t e = 0; e < 256;) {
    if (std::memcmp(previous + e * 3, palette + e * 3, 3) == 0) {
      ++e;
      continue;
    }
    uint32_t end = e + 1;
    while (end < 256 && std::memcmp(previous + end * 3, palette + end * 3, 3) != 0) ++end;
    o.Put8(e - next);
    // A run of 256 happens only when every entry changed, starting at 0.
    o.Put8((end - e) & 0xFF);  // 256 as 0
    o.Put(palette + e * 3, (end - e) * 3);
    ++packets;
    next = end;
    e = end;
  }
  // The packet count overwrites the zero written first.
  out[0] = static_cast<uint8_t>(packets);
  out[1] = static_cast<uint8_t>(packets >> 8);
  return o.Result();
}

}  // namespace vexa::flic
