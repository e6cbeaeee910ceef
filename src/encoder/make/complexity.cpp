// The complexity of a queued picture, which shares a window's budget among
// its pictures: the planes' entropies in 1/256 bit per sample (a key picture
// 1.5 x its samples' entropy, an inter picture its changes' against the
// picture before). A picture put into the queue is split and weighed on the
// compressor's trial threads.
#include <algorithm>

#include "encoder/make/internal.h"
#include "encoder/video/rate/plane_entropy.h"
#include "encoder/workers/worker_pool.h"

namespace {

constexpr uint32_t kSplitRows = 32;        // rows of one band of the split
constexpr uint32_t kPartBytes = 1u << 16;  // samples of a plane weighed apart, at least

void SplitItem(void* arg, uint32_t i) {
  const VexaPictureWeighing& w = *static_cast<const VexaPictureWeighing*>(arg);
  const VexaCompressor* c = w.c;
  uint8_t* const* p = w.slot->planes;
  VexaMakeSplitRows(w.pixels, c->pitch, c->width, c->height, c->paddedWidth, c->chromaWidth, p[0],
                    p[1], p[2], p[3], i * kSplitRows, (i + 1) * kSplitRows);
}

void PadItem(void* arg, uint32_t) {
  const VexaPictureWeighing& w = *static_cast<const VexaPictureWeighing*>(arg);
  const VexaCompressor* c = w.c;
  uint8_t* const* p = w.slot->planes;
  VexaMakePadPlanes(c->height, c->paddedWidth, c->paddedHeight, c->chromaWidth, c->chromaHeight,
                    p[0], p[1], p[2], p[3]);
}

void CountItem(void* arg, uint32_t i) {
  const VexaPictureWeighing& w = *static_cast<const VexaPictureWeighing*>(arg);
  uint32_t k = 0;
  while (i >= w.firstPart[k + 1]) ++k;
  const uint32_t from = (i - w.firstPart[k]) * w.partBytes[k];
  const uint32_t n = std::min(w.partBytes[k], w.bytes[k] - from);
  uint32_t* counts = w.c->pictureCounts + size_t{257} * i;
  std::fill_n(counts, 257, 0u);
  if (w.slot->key)
    VexaPlaneEntropyCounts(w.slot->planes[k] + from, n, counts);
  else
    VexaChangedPixelCounts(w.slot->planes[k] + from, w.before[k] + from, n, counts);
}

}  // namespace

void VexaMakeStartWeighing(VexaCompressor* c, VexaQueueSlot* slot, uint8_t* const before[4],
                           const uint8_t* pixels, VexaPictureWeighing* weighing) {
  VexaPictureWeighing& w = *weighing;
  w.c = c;
  w.slot = slot;
  w.before = before;
  w.pixels = pixels;
  const uint32_t yp = c->paddedWidth * c->paddedHeight, cp = c->chromaWidth * c->chromaHeight;
  const bool coded[4] = {true, !c->gray, !c->gray, c->alpha != 0};
  w.firstPart[0] = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    w.bytes[k] = coded[k] ? (k == 1 || k == 2 ? cp : yp) : 0;
    // At most kVexaMakePictureParts / 4 parts a plane.
    w.partBytes[k] = std::max(
        kPartBytes, (w.bytes[k] + kVexaMakePictureParts / 4 - 1) / (kVexaMakePictureParts / 4));
    w.firstPart[k + 1] = w.firstPart[k] + (w.bytes[k] + w.partBytes[k] - 1) / w.partBytes[k];
  }
  w.stages[0] = {(c->height + kSplitRows - 1) / kSplitRows, SplitItem, &w, 0};
  w.stages[1] = {1, PadItem, &w, 1};
  w.stages[2] = {w.firstPart[4], CountItem, &w, 2};
}

void VexaMakeFinishWeighing(const VexaPictureWeighing* weighing) {
  const VexaPictureWeighing& w = *weighing;
  uint32_t sum = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    if (!w.bytes[k]) continue;
    uint32_t counts[257] = {};
    for (uint32_t i = w.firstPart[k]; i < w.firstPart[k + 1]; ++i)
      for (uint32_t v = 0; v < 257; ++v) counts[v] += w.c->pictureCounts[size_t{257} * i + v];
    sum += VexaEntropyPerSample(counts);
  }
  w.slot->complexity = w.slot->key ? (3 * sum) >> 1 : sum;
}

void VexaMakeQueuePicture(VexaCompressor* c, VexaQueueSlot* slot, uint8_t* const before[4],
                          const uint8_t* pixels) {
  VexaPictureWeighing w;
  VexaMakeStartWeighing(c, slot, before, pixels, &w);
  VexaRunStages(w.stages, kVexaWeighingStages, VexaMakeWorkers(), c->coder.pool);
  VexaMakeFinishWeighing(&w);
}
