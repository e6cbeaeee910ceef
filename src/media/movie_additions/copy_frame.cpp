/*
 * Copies the whole decoded frame by passing VexaMovieCopyRect a source rectangle from 0, 0 over
 * the movie's width and height, placed at dx, dy in the destination; a null movie gives 0.
 */
#include "decoder/movie/step.h"
#include "media/movie_additions/movie_additions.h"

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMovieCopyFrame(VexaMovie* m, uint32_t copyFlags,
                                                      uint8_t* destination, int32_t pitch,
                                                      uint32_t destinationHeight, uint32_t dx,
                                                      uint32_t dy) {
  if (!m) return 0;
  return VexaMovieCopyRect(m, destination, pitch, destinationHeight, dx, dy, 0, 0, m->width,
                           m->height, copyFlags);
}
