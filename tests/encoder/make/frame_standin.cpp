// A stand-in for the frame compression, for the compressor's own tests: every
// block is coded Raw (or Skip where the reconstruction already holds it), so
// the pictures decode exactly and the container, queue and rate control can
// be checked on their own.
#include <cstring>

#include "encoder/video/compress_frame.h"
#include "standin_plane.h"

void VexaRateModelStart(VexaRateModel models[4]) {
  for (int k = 0; k < 4; ++k) {
    std::memset(&models[k], 0, sizeof models[k]);
    models[k].words[0] = 435;
  }
}

void VexaRateModelEstimate(VexaRateModel*) {}

uint32_t VexaCompressVideoFrame(VexaFrameCoder* coder, const uint8_t* const source[4], uint32_t key,
                                uint32_t, uint32_t planeSizes[4], uint32_t squaredErrors[4],
                                const VexaFrameSideWork* side) {
  if (side) {  // the caller's work beside the frame, as the real pass does it
    VexaRunStages(side->stages, side->count, coder->workers, coder->pool);
    side->budget(side->context);
  }
  for (int k = 0; k < 4; ++k) {
    planeSizes[k] = squaredErrors[k] = 0;
    if (!source[k]) continue;
    const bool chroma = k == kVexaPlaneCr || k == kVexaPlaneCb;
    const uint32_t w = chroma ? coder->chromaWidth : coder->width;
    const uint32_t h = chroma ? coder->chromaHeight : coder->height;
    planeSizes[k] = StandinEncodePlane(
        coder->output[k], coder->outputBytes[k], coder->reference[k][1 - coder->current[k]],
        coder->reference[k][coder->current[k]], source[k], w, h, key);
    if (planeSizes[k] == 0) return 0;
    coder->current[k] = 1 - coder->current[k];
  }
  return 1;
}
