// The plane pipeline of one picture: statistics, full- and half-size trials,
// the shared allocation, the merge, the plane writing, the squared errors and
// the rate-model feedback, each stage announced to the host.
#include "encoder/video/compress_frame.h"

#include <algorithm>

#if defined(__i386__) || defined(__x86_64__)
#include <mmintrin.h>
#endif

#include "decoder/base/memory.h"
#include "encoder/video/bit_allocation.h"
#include "encoder/video/plane_trials.h"
#include "encoder/video/plane_write.h"
#include "encoder/video/rate_model.h"

uint32_t VexaPlaneSquaredError(uint32_t rows, const uint8_t* source, const uint8_t* recon,
                               uint32_t width);

namespace {

void Report(VexaFrameCoder* c, const char* text) {
  if (!c->progress) return;
  if (c->progressFrame) *c->progressFrame = 0xFFFFFFFFu;
  if (c->progress(1, c->progressRecord, text) != 0 && c->cancel) *c->cancel = 1;
}

struct PlaneJob {
  uint32_t kind;  // kVexaPlane*
  uint32_t width, height;
  VexaBlockRecord* blocks;
  VexaBlockRecord* areas;
};

}  // namespace

uint32_t VexaPlaneSquaredError(uint32_t rows, const uint8_t* source, const uint8_t* recon,
                               uint32_t width) {
  uint32_t sum = 0;
  const size_t n = size_t{rows} * (width / 8) * 8;
  for (size_t i = 0; i < n; ++i) {
    const int d = static_cast<int>(source[i]) - recon[i];
    sum += static_cast<uint32_t>(d * d);
  }
  return sum;
}

uint32_t VexaCompressVideoFrame(VexaFrameCoder* coder, const uint8_t* const source[4],
                                uint32_t key, uint32_t budget, uint32_t planeSizes[4],
                                uint32_t squaredErrors[4]) {
  VexaFrameCoder& c = *coder;
  for (uint32_t k = 0; k < 4; ++k) planeSizes[k] = squaredErrors[k] = 0;
  // 1. Block and area counts, in record order Y, Cr, Cb, alpha.
  const uint32_t y8 = (c.width / 8) * (c.height / 8);
  const uint32_t c8 = (c.chromaWidth / 8) * (c.chromaHeight / 8);
  const uint32_t y16 = (c.width / 16) * (c.height / 16);
  const uint32_t c16 = (c.chromaWidth / 16) * (c.chromaHeight / 16);
  PlaneJob jobs[4];
  uint32_t planes = 0;
  jobs[planes++] = {kVexaPlaneY, c.width, c.height, nullptr, nullptr};
  if (!c.gray) {
    jobs[planes++] = {kVexaPlaneCr, c.chromaWidth, c.chromaHeight, nullptr, nullptr};
    jobs[planes++] = {kVexaPlaneCb, c.chromaWidth, c.chromaHeight, nullptr, nullptr};
  }
  if (c.alpha) jobs[planes++] = {kVexaPlaneAlpha, c.width, c.height, nullptr, nullptr};
  const uint32_t blockCount = y8 + (c.gray ? 0 : 2 * c8) + (c.alpha ? y8 : 0);
  const uint32_t areaCount = y16 + (c.gray ? 0 : 2 * c16) + (c.alpha ? y16 : 0);
  // A missing buffer is refused before anything changes.
  for (uint32_t i = 0; i < planes; ++i) {
    const uint32_t k = jobs[i].kind;
    if (!source[k] || !c.output[k] || !c.reference[k][0] || !c.reference[k][1]) return 0;
  }

  // 2. The work memory: all 8x8 records, and a work area that holds the area
  // records during the trials and serves the plane encoder afterwards.
  const uint64_t planeBytes = uint64_t{c.width} * c.height;
  uint64_t work = std::max<uint64_t>({uint64_t{768} * (y16 + c16), 2 * planeBytes, 131072,
                                      uint64_t{areaCount} * sizeof(VexaBlockRecord),
                                      VexaWritePlaneWorkBytes(c.width, c.height)});
  const uint64_t recordBytes = uint64_t{blockCount} * sizeof(VexaBlockRecord);
  if (work > 0x7FFFFFFFu || recordBytes > 0x7FFFFFFFu) return 0;
  VexaBlockRecord* blocks = nullptr;
  uint8_t* workArea = nullptr;
  uint16_t* boxSums = nullptr;  // the motion search's, one plane at a time
  VexaGroupAllocAdd(&blocks, static_cast<uint32_t>(recordBytes));
  VexaGroupAllocAdd(&workArea, static_cast<uint32_t>(work));
  if (!key) VexaGroupAllocAdd(&boxSums, static_cast<uint32_t>(2 * planeBytes + 64));
  void* memory = VexaGroupAllocCommit(0);
  if (!memory) return 0;
  auto* areas = reinterpret_cast<VexaBlockRecord*>(workArea);
  {
    VexaBlockRecord* b = blocks;
    VexaBlockRecord* a = areas;
    for (uint32_t i = 0; i < planes; ++i) {
      jobs[i].blocks = b;
      jobs[i].areas = a;
      b += (jobs[i].width / 8) * (jobs[i].height / 8);
      a += (jobs[i].width / 16) * (jobs[i].height / 16);
    }
  }
  auto current = [&](uint32_t k) { return c.reference[k][c.current[k] & 1]; };
  auto next = [&](uint32_t k) { return c.reference[k][(c.current[k] & 1) ^ 1]; };

  // 3. The colour-value estimate of every coded plane.
  for (uint32_t i = 0; i < planes; ++i) {
    const uint32_t k = jobs[i].kind;
    VexaPlaneStatistic(source[k], &c.models[k], key ? nullptr : current(k), jobs[i].width,
                       jobs[i].height);
  }
  const VexaPlaneTrialSetup setup{std::clamp<uint32_t>(c.workers, 1, 32), c.features, c.pool,
                                  boxSums};
  static const char* const kFull[4] = {"Compressing Y plane", "Compressing Cr plane",
                                       "Compressing Cb plane", "Compressing alpha plane"};
  static const char* const kHalf[4] = {"Compressing Y high-plane", "Compressing Cr high-plane",
                                       nullptr, "Compressing alpha high-plane"};
  static const char* const kEncode[4] = {"Encoding Y plane", "Encoding Cr plane",
                                         "Encoding Cb plane", "Encoding alpha plane"};
  // 4-6. Full-size trials.
  for (uint32_t i = 0; i < planes; ++i) {
    const PlaneJob& j = jobs[i];
    Report(&c, kFull[j.kind]);
    VexaFullPlaneTrials(source[j.kind], current(j.kind), j.width, j.height, j.blocks, key != 0,
                        c.models[j.kind].words, setup);
  }
  // 7-9. Half-size trials (Cb has no text of its own).
  for (uint32_t i = 0; i < planes; ++i) {
    const PlaneJob& j = jobs[i];
    if (kHalf[j.kind]) Report(&c, kHalf[j.kind]);
    VexaHalfPlaneTrials(source[j.kind], current(j.kind), j.width, j.height, j.areas, key != 0,
                        c.models[j.kind].words, setup);
  }
  // 10. Leave no MMX state behind for the host's floating point.
#if defined(__i386__) || defined(__x86_64__)
  if (c.features & 1) _mm_empty();
#endif
  // 11-12. The shared allocation and the merge.
  Report(&c, "Allocating bandwidth");
  VexaAllocateBits(budget, blocks, blockCount);
  Report(&c, "Merging multi-resolution planes");
  const VexaMergePlanes merge{c.width, c.height, c.chromaWidth, c.chromaHeight, c.gray != 0,
                              c.alpha != 0};
  VexaMergeScaled(merge, blocks, areas, budget);
  // 13. The planes' bitstreams and reconstructions.
  VexaBundleSpend spend[4] = {};
  for (uint32_t i = 0; i < planes; ++i) {
    const PlaneJob& j = jobs[i];
    Report(&c, kEncode[j.kind]);
    uint32_t size =
        VexaWritePlane(c.output[j.kind], c.outputBytes[j.kind], workArea, static_cast<uint32_t>(work),
                       next(j.kind), j.blocks, source[j.kind], current(j.kind), j.width, j.height,
                       &spend[j.kind]);
    if (size == 0) {
      // The choices did not fit the plane's output buffer (smaller than the
      // plane encoder's worst case): every block falls back to its cheapest
      // candidate and the plane is written again, reconstruction included.
      VexaCheapestChoices(j.blocks, (j.width / 8) * (j.height / 8));
      size = VexaWritePlane(c.output[j.kind], c.outputBytes[j.kind], workArea,
                            static_cast<uint32_t>(work), next(j.kind), j.blocks, source[j.kind],
                            current(j.kind), j.width, j.height, &spend[j.kind]);
    }
    if (size == 0) {
      utilfree(memory);
      return 0;
    }
    planeSizes[j.kind] = size;
    VexaRateModelObserve(&c.models[j.kind], spend[j.kind]);
  }
  // 14-16. The new reconstructions become current; errors; feedback.
  for (uint32_t i = 0; i < planes; ++i) c.current[jobs[i].kind] ^= 1;
  for (uint32_t i = 0; i < planes; ++i) {
    const PlaneJob& j = jobs[i];
    squaredErrors[j.kind] = VexaPlaneSquaredError(j.height, source[j.kind], current(j.kind), j.width);
  }
  for (uint32_t i = 0; i < planes; ++i) VexaRateModelFeedback(&c.models[jobs[i].kind]);
  utilfree(memory);
  return 1;
}
