// The complexity of a queued picture, which shares a window's budget among
// its pictures: the planes' entropies (VexaPlaneEntropy and
// VexaChangedPixelEntropy, in 1/256 bit per sample).
#include "encoder/make/compressor.h"
#include "encoder/video/rate/plane_entropy.h"

uint32_t VexaFrameComplexity(const VexaCompressor* c, uint8_t* const planes[4],
                             uint8_t* const before[4], bool key) {
  const uint32_t yp = c->paddedWidth * c->paddedHeight, cp = c->chromaWidth * c->chromaHeight;
  const uint32_t bytes[4] = {yp, cp, cp, yp};
  const bool coded[4] = {true, !c->gray, !c->gray, c->alpha != 0};
  uint32_t sum = 0;
  for (int k = 0; k < 4; ++k) {
    if (!coded[k]) continue;
    sum += key ? VexaPlaneEntropy(planes[k], bytes[k])
               : VexaChangedPixelEntropy(planes[k], before[k], bytes[k]);
  }
  return key ? (3 * sum) >> 1 : sum;
}
