// The changed-area rectangles: at most 8 rectangles covering every 16x16
// block that the frame changed, for the display's blit.
//
// The core works on a description of the movie's map and sizes, so the
// movie's VexaMovieChangedRects(movie, flags) is a thin wrapper passing the
// movie's rectangle array and count:
//
//   if (!m) return 0;
//   VexaChangedRectSource s{m->changedMap, m->mapPitch, m->width, m->height, m->decodedWidth,
//                           m->decodedHeight, m->flags, m->lastCopyFlags, m->skipState == skipped};
//   return VexaComputeChangedRects(s, flags, m->rects, &m->rectCount);
#pragma once
#include <cstdint>

struct VexaChangedRect {
  int32_t x, y, width, height;  // pixels of the displayed picture
};

constexpr uint32_t kVexaMaxChangedRects = 8;

struct VexaChangedRectSource {
  // One byte per 16x16 block of the decoded picture (non-zero = changed),
  // mapPitch bytes per block row, (decodedHeight + 15) / 16 rows.
  const uint8_t* map;
  uint32_t mapPitch;
  uint32_t width, height;  // displayed size: rectangles are clipped to it
  uint32_t decodedWidth, decodedHeight;
  uint32_t movieFlags;     // 0x80000: never skip
  uint32_t lastCopyFlags;  // its scale mode scales the rectangles
  bool skipped;            // the frame's copy was skipped
};

// flags: the surface's display flags (0x4000000 no rectangles, 0x8000000 one
// bounding rectangle, 0x80000 never skip). count is the movie's rectangle
// count: -1 when not yet computed for the frame; it receives the result, and
// rects the rectangles in display order (top to bottom, then left to right).
uint32_t VexaComputeChangedRects(const VexaChangedRectSource& src, uint32_t flags,
                                 VexaChangedRect rects[kVexaMaxChangedRects], int32_t* count);
