// The movie's copy to pixels and changed-area rectangles: thin wrappers that
// describe the movie to the copy core and the rectangle split.
#include "decoder/convert/changed_rects.h"
#include "decoder/convert/copy_pixels.h"
#include "decoder/movie/step.h"

namespace {

// Asked by the copy once its rectangle is known to be non-empty. Only a
// movie with sound skips copies; it reports only under never-skip or on the
// movie's last frame.
uint32_t MovieLateness(void* context, uint32_t flags) {
  VexaMovie* m = static_cast<VexaMovie*>(context);
  if (!m->selectedCount || !m->rateNumerator || m->paused || m->skipState != kVexaSkipUndecided)
    return kVexaCopyOnTime;
  const bool reportOnly = ((flags | m->flags) & kVexaOpenNeverSkip) ||
                          static_cast<uint32_t>(m->currentFrame) == m->frameCount;
  const uint32_t late = VexaMovieShouldSkip(m, reportOnly ? 1 : 0);
  if (late && !reportOnly) return kVexaCopyLateSkip;
  // A skipped copy keeps the changed map so the next shown frame covers its
  // areas too; any other answer lets the next decode clear it.
  m->keepChangedMap = 0;
  return late ? kVexaCopyLate : kVexaCopyOnTime;
}

void MovieTopUp(void* context, uint32_t flags) {
  if (flags & kVexaCopyNoReadAhead) return;
  VexaMovie* m = static_cast<VexaMovie*>(context);
  VexaMovieReadAheadStep(m, 3, 4, !(m->flags & kVexaOpenNoReadThread));
}

void MovieSetBusy(void* context, bool busy) {
  VexaMovie* m = static_cast<VexaMovie*>(context);
  VexaFileInputStore(&m->fileInput.mainBusy, busy ? 1 : 0);
}

}  // namespace

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieCopyRect(VexaMovie* m, uint8_t* dest, int32_t pitch,
                                                     uint32_t destHeight, uint32_t dx, uint32_t dy,
                                                     uint32_t sx, uint32_t sy, uint32_t sw,
                                                     uint32_t sh, uint32_t flags) {
  return VexaMovieCopyRectBounded(m, dest, pitch, destHeight, dx, dy, sx, sy, sw, sh, flags, 0);
}

uint32_t VexaMovieCopyRectBounded(VexaMovie* m, uint8_t* dest, int32_t pitch, uint32_t destHeight,
                                  uint32_t dx, uint32_t dy, uint32_t sx, uint32_t sy, uint32_t sw,
                                  uint32_t sh, uint32_t flags, uint64_t bufferBytes) {
  if (!m) return 0;
  const VexaCopySource s{m->framePlanes,
                         m->changedBlockMap,
                         m->mapPitch,
                         m->width,
                         m->height,
                         m->decodedWidth,
                         m->decodedHeight,
                         m->flags,
                         m->planeResult,
                         m->quarterBlockCount,
                         m->skipState == kVexaSkipSkipped,
                         &m->lastCopyFlags,
                         {m, MovieLateness, MovieTopUp, MovieSetBusy}};
  return VexaCopyToPixels(s, {dest, pitch, destHeight, dx, dy, bufferBytes}, sx, sy, sw, sh, flags);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieChangedRects(VexaMovie* m, uint32_t flags) {
  if (!m) return 0;
  const VexaChangedRectSource s{
      m->changedBlockMap, m->mapPitch,      m->width,
      m->height,          m->decodedWidth,  m->decodedHeight,
      m->flags,           m->lastCopyFlags, m->skipState == kVexaSkipSkipped};
  return VexaComputeChangedRects(s, flags, m->changedRects, &m->rectCount);
}
