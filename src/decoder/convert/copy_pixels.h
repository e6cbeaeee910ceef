// The copy to pixels: converts a rectangle of the current frame's planes into
// a caller's buffer in one of the 16 pixel formats, optionally doubled or
// interlaced, either whole or only in the 16x16 areas that the frame changed.
//
// The core works on a copy-source description, so the movie's
// VexaMovieCopyRect is a thin wrapper: fill a VexaCopySource from the movie
// (planes, map, sizes, flags, plane result, skip state, last-copy-flags slot
// and the hooks for lateness, read-ahead top-up and busy), a
// VexaCopyDestination from its arguments, and call VexaCopyToPixels:
//
//   uint32_t VexaMovieCopyRect(VexaMovie* m, uint8_t* dest, int32_t pitch, uint32_t destHeight,
//                              uint32_t dx, uint32_t dy, uint32_t sx, uint32_t sy, uint32_t sw,
//                              uint32_t sh, uint32_t flags) {
//     if (!m) return 0;
//     VexaCopySource s{m->planes, m->changedMap, m->mapPitch, m->width, m->height,
//                      m->decodedWidth, m->decodedHeight, m->flags, m->planeResult,
//                      m->quarterBlockCount, m->skipState == skipped, &m->lastCopyFlags,
//                      {m, MovieLateness, MovieTopUp, MovieSetBusy}};
//     return VexaCopyToPixels(s, {dest, pitch, destHeight, dx, dy, 0}, sx, sy, sw, sh, flags);
//   }
//
// where MovieLateness holds the lateness step (sound outputs, rate, pause and
// skip state; report only under never-skip or on the last frame; keep-changed-
// map cleared after a test that did not skip) and MovieTopUp the read-ahead
// step (memory image and background reading excluded, try-lock, one step or a
// yield).
#pragma once
#include <cstdint>

#include "decoder/convert/pixel_formats.h"
#include "decoder/video/frame.h"

// Results of the lateness hook.
enum VexaCopyLateness : uint32_t {
  kVexaCopyOnTime = 0,
  kVexaCopyLate = 1,      // copy anyway; the copy returns 1
  kVexaCopyLateSkip = 2,  // skip: the copy returns 1 without converting
};

struct VexaCopyHooks {
  void* context;
  // The lateness test, asked after the rectangle is known to be non-empty and
  // before anything is converted. Null: always on time.
  uint32_t (*lateness)(void* context, uint32_t flags);
  // Tops up the read-ahead buffer once before converting; not called when the
  // flags have 0x200000. The movie decides whether it needs it (memory image,
  // background reading) and how (try-lock, one step, or a yield).
  void (*topUp)(void* context, uint32_t flags);
  // Main busy on at the start of a copy and off at its end.
  void (*setBusy)(void* context, bool busy);
};

struct VexaCopySource {
  const VexaFramePlanes* planes;  // null: the movie has no video; nothing is copied
  // One byte per 16x16 block of the decoded picture (non-zero = changed),
  // mapPitch bytes per block row, (decodedHeight + 15) / 16 rows. Null: every
  // copy is a whole copy.
  const uint8_t* changedMap;
  uint32_t mapPitch;
  uint32_t width, height;                // displayed size: the source rectangle's units
  uint32_t decodedWidth, decodedHeight;  // the planes' picture
  uint32_t movieFlags;                   // its scale mode, swap and grey bits are added
  uint32_t planeResult;                  // the frame's unchanged count
  uint32_t quarterBlockCount;            // below it a whole copy is made
  bool skipped;                          // the frame's copy was skipped for lateness
  uint32_t* lastCopyFlags;               // receives the copy flags; may be null
  VexaCopyHooks hooks;
};

struct VexaCopyDestination {
  uint8_t* pixels;  // the buffer's lowest address (its last row when bottom-up)
  int32_t pitch;    // bytes per row; negative for a bottom-up buffer (not for YV12)
  uint32_t height;  // rows of the buffer (YV12: luma rows; V and U follow)
  uint32_t x, y;    // where the rectangle goes, in output pixels and display rows
  // Bytes the buffer holds; 0 when only pitch and height describe it. Nothing
  // is ever written outside |pitch| x height (YV12: plus its two chroma planes)
  // nor outside bufferBytes.
  uint64_t bufferBytes;
};

// Converts the source rectangle (display coordinates) with the copy flags.
// Returns 1 when the frame was skipped or found late, else 0. The rectangle is
// clipped to the frame and to the destination buffer.
uint32_t VexaCopyToPixels(const VexaCopySource& src, const VexaCopyDestination& dst,
                          uint32_t sourceX, uint32_t sourceY, uint32_t sourceWidth,
                          uint32_t sourceHeight, uint32_t flags);
