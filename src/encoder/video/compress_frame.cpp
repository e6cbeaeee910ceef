// The plane pipeline of one picture: statistics, full- and half-size trials,
// the shared allocation, the merge, the plane writing, the squared errors and
// the rate-model feedback, each stage announced to the host.
#include "encoder/video/compress_frame.h"

#include <algorithm>

#if defined(__i386__) || defined(__x86_64__)
#include <mmintrin.h>
#endif

#include "common/features.h"
#include "common/memory.h"
#include "encoder/video/rate/bit_allocation.h"
#include "encoder/video/rate/rate_model.h"
#include "encoder/video/search/plane_trials.h"
#include "encoder/video/writing/plane_write.h"
#include "encoder/workers/worker_pool.h"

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

// The stage texts in the order they are reported; a plane's texts only when
// the plane is coded (Cb's half-size trials have none of their own).
enum Text : uint32_t {
  kTextFull = 0,  // + plane kind
  kTextHalf = 4,  // + plane kind
  kTextAllocate = 8,
  kTextMerge = 9,
  kTextEncode = 10,  // + plane kind
  kTextCount = 14,
  kNoText = 0xFFFFFFFFu,
};
const char* const kTexts[kTextCount] = {"Compressing Y plane",
                                        "Compressing Cr plane",
                                        "Compressing Cb plane",
                                        "Compressing alpha plane",
                                        "Compressing Y high-plane",
                                        "Compressing Cr high-plane",
                                        nullptr,
                                        "Compressing alpha high-plane",
                                        "Allocating bandwidth",
                                        "Merging multi-resolution planes",
                                        "Encoding Y plane",
                                        "Encoding Cr plane",
                                        "Encoding Cb plane",
                                        "Encoding alpha plane"};

// One frame as one staged pass: the stages, their shared state, and what the
// calling thread has reported so far.
struct FrameRun {
  VexaFrameCoder* c;
  const uint8_t* const* source;
  bool key;
  uint32_t budget;
  const VexaFrameSideWork* side;  // the caller's work beside the frame's, or null
  PlaneJob jobs[4];
  uint32_t planes;
  VexaBlockRecord* blocks;
  VexaBlockRecord* areas;
  uint32_t blockCount;
  VexaPlaneTrials trials[4];
  uint8_t* writeArea[4];  // each plane writer's own part of the work area
  uint32_t writeBytes[4];
  uint32_t sizes[4], errors[4];
  VexaBundleSpend spend[4];
  // The statistics' bands of rows (each plane's bands numbered after the
  // previous plane's) and their counts; the merge's area rows likewise.
  uint32_t bandRows[4];
  uint32_t firstBand[5];
  uint32_t* bandCounts;  // 257 per band
  uint32_t firstAreaRow[5];
  // Per stage, the last text due before its first item; texts reported so far.
  uint32_t textDue[kVexaMaxPoolStages];
  bool coded[4];
  uint32_t reported;

  const uint8_t* Current(uint32_t k) const { return c->reference[k][c->current[k] & 1]; }
  uint8_t* Next(uint32_t k) const { return c->reference[k][(c->current[k] & 1) ^ 1]; }
};

struct PlaneItem {
  FrameRun* run;
  uint32_t plane;  // index into jobs
};

void ReportUpTo(FrameRun* run, uint32_t text) {
  for (; run->reported <= text && run->reported < kTextCount; ++run->reported) {
    const uint32_t t = run->reported;
    const bool plane = t < kTextAllocate || t >= kTextEncode;
    const uint32_t kind = t < kTextHalf ? t : t < kTextAllocate ? t - kTextHalf : t - kTextEncode;
    if (kTexts[t] && (!plane || run->coded[kind])) Report(run->c, kTexts[t]);
  }
}

void Announce(void* context, uint32_t stage) {
  FrameRun* run = static_cast<FrameRun*>(context);
  if (run->textDue[stage] != kNoText) ReportUpTo(run, run->textDue[stage]);
}

// Leaves no MMX state behind for floating point (allocation and merge).
void ClearMmx(const VexaFrameCoder* c) {
#if defined(__i386__) || defined(__x86_64__)
  if (c->features & kVexaFeatureMMX) _mm_empty();
#else
  (void)c;
#endif
}

// The plane of item i of a stage numbered through the planes by first[].
uint32_t PlaneOf(const uint32_t first[5], uint32_t planes, uint32_t i) {
  uint32_t p = 0;
  while (p + 1 < planes && i >= first[p + 1]) ++p;
  return p;
}

void StatisticBandItem(void* arg, uint32_t i) {
  FrameRun* run = static_cast<FrameRun*>(arg);
  const uint32_t p = PlaneOf(run->firstBand, run->planes, i);
  const PlaneJob& j = run->jobs[p];
  const uint32_t first = (i - run->firstBand[p]) * run->bandRows[p];
  uint32_t* counts = run->bandCounts + size_t{257} * i;
  std::fill_n(counts, 257, 0u);
  VexaPlaneStatisticCounts(run->source[j.kind], run->key ? nullptr : run->Current(j.kind), j.width,
                           first, std::min(j.height, first + run->bandRows[p]), counts);
}

void StatisticItem(void* arg, uint32_t p) {
  FrameRun* run = static_cast<FrameRun*>(arg);
  const PlaneJob& j = run->jobs[p];
  uint32_t counts[257] = {};
  for (uint32_t b = run->firstBand[p]; b < run->firstBand[p + 1]; ++b)
    for (uint32_t v = 0; v < 257; ++v) counts[v] += run->bandCounts[size_t{257} * b + v];
  VexaPlaneStatisticFinish(&run->c->models[j.kind], counts, j.height);
}

void AllocationItem(void* arg, uint32_t) {
  FrameRun* run = static_cast<FrameRun*>(arg);
  ClearMmx(run->c);
  if (run->side) run->budget = run->side->budget(run->side->context);
  VexaAllocateBits(run->budget, run->blocks, run->blockCount);
}

void MergeRowItem(void* arg, uint32_t i) {
  FrameRun* run = static_cast<FrameRun*>(arg);
  const uint32_t p = PlaneOf(run->firstAreaRow, run->planes, i);
  const PlaneJob& j = run->jobs[p];
  ClearMmx(run->c);
  VexaMergeAreaRow(j.blocks, j.areas, j.width, j.height, i - run->firstAreaRow[p]);
}

void MergeItem(void* arg, uint32_t) {
  FrameRun* run = static_cast<FrameRun*>(arg);
  const VexaFrameCoder& c = *run->c;
  ClearMmx(run->c);
  uint64_t unmerged = 0;
  for (uint32_t p = 0; p < run->planes; ++p)
    unmerged += VexaUnmergedRate(run->jobs[p].blocks, run->jobs[p].width, run->jobs[p].height);
  const VexaMergePlanes merge{c.width,        c.height,    c.chromaWidth,
                              c.chromaHeight, c.gray != 0, c.alpha != 0};
  VexaMergeFinish(merge, run->blocks, run->areas, run->budget, unmerged);
}

// A plane's bitstream and reconstruction, then its squared error.
void WriteItem(void* arg, uint32_t) {
  const PlaneItem* item = static_cast<const PlaneItem*>(arg);
  FrameRun* run = item->run;
  VexaFrameCoder& c = *run->c;
  const uint32_t i = item->plane;
  const PlaneJob& j = run->jobs[i];
  const uint32_t k = j.kind;
  uint32_t size = VexaWritePlane(c.output[k], c.outputBytes[k], run->writeArea[i],
                                 run->writeBytes[i], run->Next(k), j.blocks, run->source[k],
                                 run->Current(k), j.width, j.height, &run->spend[i]);
  if (size == 0) {
    // The choices did not fit the plane's output buffer (smaller than the
    // plane encoder's worst case): every block falls back to its cheapest
    // candidate and the plane is written again, reconstruction included.
    VexaCheapestChoices(j.blocks, (j.width / 8) * (j.height / 8));
    size = VexaWritePlane(c.output[k], c.outputBytes[k], run->writeArea[i], run->writeBytes[i],
                          run->Next(k), j.blocks, run->source[k], run->Current(k), j.width,
                          j.height, &run->spend[i]);
  }
  run->sizes[i] = size;
  if (size) run->errors[i] = VexaPlaneSquaredError(j.height, run->source[k], run->Next(k), j.width);
}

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

uint32_t VexaCompressVideoFrame(VexaFrameCoder* coder, const uint8_t* const source[4], uint32_t key,
                                uint32_t budget, uint32_t planeSizes[4], uint32_t squaredErrors[4],
                                const VexaFrameSideWork* side) {
  VexaFrameCoder& c = *coder;
  const uint32_t workers = c.workers;
  // A frame that fails before its pass still does the caller's side work.
  auto fail = [&]() -> uint32_t {
    if (side) {
      VexaRunStages(side->stages, std::min(side->count, kVexaMaxSideStages), workers, c.pool);
      side->budget(side->context);
    }
    return 0;
  };
  for (uint32_t k = 0; k < 4; ++k) planeSizes[k] = squaredErrors[k] = 0;
  FrameRun run{};
  run.c = coder;
  run.source = source;
  run.key = key != 0;
  run.budget = budget;
  run.side = side;
  // The coded planes and their block and area counts, in record order Y, Cr,
  // Cb, alpha. The feature words are set up here, before any thread of the
  // pass reads them.
  VexaEnabledFeatures();
  const uint32_t y8 = (c.width / 8) * (c.height / 8);
  const uint32_t c8 = (c.chromaWidth / 8) * (c.chromaHeight / 8);
  const uint32_t y16 = (c.width / 16) * (c.height / 16);
  const uint32_t c16 = (c.chromaWidth / 16) * (c.chromaHeight / 16);
  PlaneJob* jobs = run.jobs;
  uint32_t& planes = run.planes;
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
    if (!source[k] || !c.output[k] || !c.reference[k][0] || !c.reference[k][1]) return fail();
    run.coded[k] = true;
  }

  // The work memory: all 8x8 records, a work area that holds the area records
  // during the trials and the plane writers' areas afterwards (one each, as the
  // planes are written side by side), and the box sums of the reference planes
  // for the motion search.
  const uint64_t planeBytes = uint64_t{c.width} * c.height;
  uint64_t writeTotal = 0;
  for (uint32_t i = 0; i < planes; ++i) {
    run.writeBytes[i] = VexaWritePlaneWorkBytes(jobs[i].width, jobs[i].height);
    writeTotal += (uint64_t{run.writeBytes[i]} + 31) & ~uint64_t{31};
  }
  uint64_t work = std::max<uint64_t>({uint64_t{768} * (y16 + c16), 2 * planeBytes, 131072,
                                      uint64_t{areaCount} * sizeof(VexaBlockRecord), writeTotal});
  const uint64_t recordBytes = uint64_t{blockCount} * sizeof(VexaBlockRecord);
  uint64_t boxEntries[4] = {};
  uint64_t boxBytes = 0;
  for (uint32_t i = 0; i < planes && !key; ++i) {
    boxEntries[i] = uint64_t{jobs[i].width} * jobs[i].height + 32;
    boxBytes += 2 * boxEntries[i];
  }
  // Bands of at least 16 rows, at most 16 a plane.
  run.firstBand[0] = run.firstAreaRow[0] = 0;
  for (uint32_t i = 0; i < planes; ++i) {
    const uint32_t h = jobs[i].height;
    run.bandRows[i] = std::max<uint32_t>(16, (h + 15) / 16);
    run.firstBand[i + 1] = run.firstBand[i] + (h + run.bandRows[i] - 1) / run.bandRows[i];
    run.firstAreaRow[i + 1] = run.firstAreaRow[i] + h / 16;
  }
  if (work > 0x7FFFFFFFu || recordBytes > 0x7FFFFFFFu || boxBytes > 0x7FFFFFFFu) return fail();
  VexaBlockRecord* blocks = nullptr;
  uint8_t* workArea = nullptr;
  uint16_t* boxSums = nullptr;
  VexaGroupAllocAdd(&blocks, static_cast<uint32_t>(recordBytes));
  VexaGroupAllocAdd(&workArea, static_cast<uint32_t>(work));
  if (boxBytes) VexaGroupAllocAdd(&boxSums, static_cast<uint32_t>(boxBytes));
  VexaGroupAllocAdd(&run.bandCounts, run.firstBand[planes] * 257 * 4);
  void* memory = VexaGroupAllocCommit(0);
  if (!memory) return fail();
  auto* areas = reinterpret_cast<VexaBlockRecord*>(workArea);
  run.blocks = blocks;
  run.areas = areas;
  run.blockCount = blockCount;
  {
    VexaBlockRecord* b = blocks;
    VexaBlockRecord* a = areas;
    uint8_t* w = workArea;
    uint16_t* box = boxSums;
    for (uint32_t i = 0; i < planes; ++i) {
      jobs[i].blocks = b;
      jobs[i].areas = a;
      b += (jobs[i].width / 8) * (jobs[i].height / 8);
      a += (jobs[i].width / 16) * (jobs[i].height / 16);
      run.writeArea[i] = w;
      w += (run.writeBytes[i] + 31) & ~31u;
      const uint32_t k = jobs[i].kind;
      run.trials[i] = {source[k],
                       run.Current(k),
                       jobs[i].width,
                       jobs[i].height,
                       jobs[i].blocks,
                       jobs[i].areas,
                       run.key,
                       c.models[k].words,
                       VexaTrialKernelsSelect(c.features),
                       box};
      box += boxEntries[i];
    }
  }

  // Statistics, motion search, trials, allocation, merge and plane writing as
  // one staged pass. The plane statistics come first, counted in bands of rows
  // (the trials price colours with them); the motion search of every plane (on
  // the box sums of its reference) needs none. Each plane's block trials follow
  // its motion search; the allocation over all 8x8 records follows the block
  // trials of every plane and runs beside the half-size trials; the merge
  // follows both, its first pass an area row at a time; then the planes are
  // written side by side. The texts are reported in their order, each before the
  // caller's first item of its stage or a later one.
  VexaPoolStage stages[kVexaMaxPoolStages];
  uint32_t n = 0;
  auto add = [&](uint32_t items, VexaPoolItem item, void* task, uint32_t after, uint32_t text) {
    run.textDue[n] = text;
    stages[n] = {items, item, task, after};
    return 1u << n++;
  };
  const uint32_t bands = add(run.firstBand[planes], StatisticBandItem, &run, 0, kNoText);
  const uint32_t statistics = add(planes, StatisticItem, &run, bands, kNoText);
  uint32_t boxes = 0, motion[4] = {}, trials = 0, halves = 0;
  if (!run.key) {
    for (uint32_t i = 0; i < planes; ++i)
      boxes |= add(VexaBoxSumsItems(jobs[i].height), VexaBoxSumsItem, &run.trials[i], 0, kNoText);
    for (uint32_t i = 0; i < planes; ++i)
      motion[i] = add((jobs[i].width / 8) * (jobs[i].height / 8), VexaMotionItem, &run.trials[i],
                      boxes, kTextFull + jobs[i].kind);
  }
  for (uint32_t i = 0; i < planes; ++i)
    trials |= add((jobs[i].width / 8) * (jobs[i].height / 8), VexaBlockTrialItem, &run.trials[i],
                  statistics | motion[i], kTextFull + jobs[i].kind);
  // The side work where the threads leave the block trials: the allocation
  // waits for it.
  uint32_t sideDone = 0;
  if (side) {
    const uint32_t firstSide = n;
    for (uint32_t s = 0; s < std::min(side->count, kVexaMaxSideStages); ++s)
      sideDone |= add(side->stages[s].items, side->stages[s].item, side->stages[s].task,
                      side->stages[s].after << firstSide, kNoText);
  }
  const uint32_t allocation = add(1, AllocationItem, &run, trials | sideDone, kTextAllocate);
  for (uint32_t i = 0; i < planes; ++i) {
    const uint32_t kind = jobs[i].kind == kVexaPlaneCb ? kVexaPlaneCr : jobs[i].kind;
    halves |= add((jobs[i].width / 16) * (jobs[i].height / 16), VexaScaledTrialItem, &run.trials[i],
                  statistics, kTextHalf + kind);
  }
  const uint32_t mergedRows =
      add(run.firstAreaRow[planes], MergeRowItem, &run, allocation | halves, kTextMerge);
  const uint32_t merged = add(1, MergeItem, &run, mergedRows, kTextMerge);
  PlaneItem writes[4];
  for (uint32_t i = 0; i < planes; ++i) {
    writes[i] = {&run, i};
    add(1, WriteItem, &writes[i], merged, kTextEncode + jobs[i].kind);
  }
  VexaRunStages(stages, n, workers, c.pool, Announce, &run);
  // No MMX state left behind on the calling thread either.
  ClearMmx(coder);

  // The planes' sizes and the models' observations in plane order; a plane
  // that did not fit even with its cheapest choices fails the frame.
  for (uint32_t i = 0; i < planes; ++i) {
    const uint32_t k = jobs[i].kind;
    if (run.sizes[i] == 0) {
      utilfree(memory);
      return 0;
    }
    planeSizes[k] = run.sizes[i];
    VexaRateModelObserve(&c.models[k], run.spend[i]);
  }
  // The new reconstructions become current, the squared errors are handed
  // back, and each model learns its colour correction from this frame.
  for (uint32_t i = 0; i < planes; ++i) {
    c.current[jobs[i].kind] ^= 1;
    squaredErrors[jobs[i].kind] = run.errors[i];
  }
  for (uint32_t i = 0; i < planes; ++i) VexaRateModelFeedback(&c.models[jobs[i].kind]);
  utilfree(memory);
  return 1;
}
