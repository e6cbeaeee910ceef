/*
 * Turns a per-block change map into at most kVexaMaxChangedRects pixel rectangles; the map has one
 * byte per 16×16 block, and non-zero marks a change. It shrinks the whole map to the bounding box
 * of its changed blocks. Then it repeatedly splits whichever box's halving drops the most
 * unchanged blocks, shrinking each half to its own changes. The boxes come out ordered top to
 * bottom and then left to right, scaled by the last copy's mode, clipped to the picture and cached
 * through *count.
 */
#include "decoder/convert/changed_rects.h"

#include <cstddef>

#include "decoder/convert/pixel_formats.h"

namespace {

// A rectangle in whole blocks: columns [c0, c1), rows [r0, r1).
struct Box {
  uint32_t c0, r0, c1, r1;
  uint64_t Area() const { return uint64_t(c1 - c0) * (r1 - r0); }
};

// first and second are the shrunk halves of box's best split; they equal box, with saving 0, when
// box is not to be split.
struct Candidate {
  Box box;
  uint64_t saving;  // in blocks
  Box first, second;
};

class Map {
 public:
  Map(const uint8_t* map, uint32_t pitch) : map_(map), pitch_(pitch) {}
  bool RowEmpty(uint32_t r, uint32_t c0, uint32_t c1) const {
    for (uint32_t c = c0; c < c1; ++c)
      if (At(c, r)) return false;
    return true;
  }
  bool ColumnEmpty(uint32_t c, uint32_t r0, uint32_t r1) const {
    for (uint32_t r = r0; r < r1; ++r)
      if (At(c, r)) return false;
    return true;
  }
  // Drops empty rows from the top and bottom, then empty columns from the left
  // and right; false when nothing is left.
  bool Shrink(Box& b) const {
    while (b.r0 < b.r1 && RowEmpty(b.r0, b.c0, b.c1)) ++b.r0;
    // The top row and left column are found non-empty first, and the bottom and right loops keep
    // at least one row or column, so a surviving box holds at least one changed block.
    if (b.r0 == b.r1) return false;
    while (b.r1 - b.r0 > 1 && RowEmpty(b.r1 - 1, b.c0, b.c1)) --b.r1;
    while (b.c0 < b.c1 && ColumnEmpty(b.c0, b.r0, b.r1)) ++b.c0;
    if (b.c0 == b.c1) return false;
    while (b.c1 - b.c0 > 1 && ColumnEmpty(b.c1 - 1, b.r0, b.r1)) --b.c1;
    return true;
  }

 private:
  bool At(uint32_t c, uint32_t r) const { return map_[size_t(r) * pitch_ + c] != 0; }
  const uint8_t* map_;
  uint32_t pitch_;
};

// The best split of a box and what it saves (the horizontal one only when it
// saves more than the vertical one).
Candidate BestSplit(const Map& map, const Box& b) {
  Candidate c{b, 0, b, b};
  uint64_t verticalSaving = 0, horizontalSaving = 0;
  Box vl = b, vr = b, ht = b, hb = b;
  if (b.c1 - b.c0 >= 2) {  // at least 32 pixels
    // The first half takes the extra column or row: 5 columns split 3 and 2.
    uint32_t half = (b.c1 - b.c0 + 1) / 2;
    vl.c1 = vr.c0 = b.c0 + half;
    if (map.Shrink(vl) && map.Shrink(vr)) verticalSaving = b.Area() - vl.Area() - vr.Area();
  }
  if (b.r1 - b.r0 >= 2) {
    uint32_t half = (b.r1 - b.r0 + 1) / 2;
    ht.r1 = hb.r0 = b.r0 + half;
    if (map.Shrink(ht) && map.Shrink(hb)) horizontalSaving = b.Area() - ht.Area() - hb.Area();
  }
  // Example: a 4×2 box changed only at its top-left and bottom-right blocks saves 8 - 1 - 1 = 6
  // either way, and the tie goes to the vertical split.
  if (horizontalSaving > verticalSaving) {
    c.saving = horizontalSaving, c.first = ht, c.second = hb;
  } else {
    c.saving = verticalSaving, c.first = vl, c.second = vr;
  }
  return c;
}

}  // namespace

uint32_t VexaComputeChangedRects(const VexaChangedRectSource& src, uint32_t flags,
                                 VexaChangedRect rects[kVexaMaxChangedRects], int32_t* count) {
  // Neither early return touches *count.
  if (flags & kVexaCopyNoRects) return 0;
  if (!((flags | src.movieFlags) & kVexaCopyNeverSkip) && src.skipped) return 0;
  // A count other than -1 is a result computed earlier; rects is taken as already filled.
  if (*count != -1) return uint32_t(*count);
  // Example: a 100×40 decode gives 7 columns and 3 rows of blocks.
  const uint32_t cols = (src.decodedWidth + 15) / 16, rows = (src.decodedHeight + 15) / 16;
  if (!src.map || cols == 0 || rows == 0 || cols > src.mapPitch) {
    *count = 0;
    return 0;
  }
  const Map map(src.map, src.mapPitch);
  Box box{0, 0, cols, rows};
  if (!map.Shrink(box)) {
    *count = 0;
    return 0;
  }
  Candidate list[kVexaMaxChangedRects];
  uint32_t n = 1;
  list[0] = {box, 0, box, box};
  if (!(flags & kVexaCopyOneRect)) {
    list[0] = BestSplit(map, box);
    while (n < kVexaMaxChangedRects) {
      uint32_t best = n;
      // The candidate with the largest positive saving is split, and the lowest index wins ties.
      // If no candidate has a saving, splitting ends.
      for (uint32_t i = 0; i < n; ++i)
        if (list[i].saving > 0 && (best == n || list[i].saving > list[best].saving)) best = i;
      if (best == n) break;
      Box first = list[best].first, second = list[best].second;
      list[best] = {first, 0, first, first};
      list[n] = {second, 0, second, second};
      ++n;
      // At the limit the two new entries keep saving 0, which is harmless because only their boxes
      // are used from here on.
      if (n == kVexaMaxChangedRects) break;
      list[best] = BestSplit(map, first);
      list[n - 1] = BestSplit(map, second);
    }
  }
  // Out in display order, scaled by the last copy's mode and clipped.
  const uint32_t mode = VexaScaleModeOf(src.lastCopyFlags);
  const bool wide = mode == 3 || mode == 4 || mode == 5;
  const bool tall = mode == 1 || mode == 2 || mode == 4 || mode == 5;
  bool used[kVexaMaxChangedRects] = {};
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t pick = n;
    for (uint32_t i = 0; i < n; ++i) {
      if (used[i]) continue;
      // The key is y * 65536 + x in pixels, so the rectangles come out by top edge, then by left
      // edge.
      uint64_t key = uint64_t(list[i].box.r0) * 16 * 65536 + uint64_t(list[i].box.c0) * 16;
      if (pick == n || key < uint64_t(list[pick].box.r0) * 16 * 65536 + list[pick].box.c0 * 16)
        pick = i;
    }
    used[pick] = true;
    const Box& b = list[pick].box;
    int64_t x = int64_t(b.c0) * 16, y = int64_t(b.r0) * 16;
    int64_t w = int64_t(b.c1 - b.c0) * 16, h = int64_t(b.r1 - b.r0) * 16;
    if (wide) x *= 2, w *= 2;
    if (tall) y *= 2, h *= 2;
    // Example: in a wide mode, a block at column 10 starts at x 320 and is 32 wide. On a 300-pixel
    // picture its w becomes -20 and then 0.
    if (x + w > int64_t(src.width)) w = int64_t(src.width) - x;
    if (y + h > int64_t(src.height)) h = int64_t(src.height) - y;
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    rects[k] = {int32_t(x), int32_t(y), int32_t(w), int32_t(h)};
  }
  *count = int32_t(n);
  return n;
}
