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

// The caller's side work alone, for a frame that fails before its pass.
void RunSideWorkAlone(const VexaFrameCoder& c, const VexaFrameSideWork* side) {
  if (!side) return;
  VexaRunStages(side->stages, std::min(side->count, kVexaMaxSideStages), c.workers, c.pool);
  side->budget(side->context);
}

// The coded planes in record order Y, Cr, Cb, alpha; false when one of their
// buffers is missing.
bool ListPlanes(FrameRun* run) {
  const VexaFrameCoder& c = *run->c;
  PlaneJob* jobs = run->jobs;
  uint32_t& planes = run->planes;
  jobs[planes++] = {kVexaPlaneY, c.width, c.height, nullptr, nullptr};
  if (!c.gray) {
    jobs[planes++] = {kVexaPlaneCr, c.chromaWidth, c.chromaHeight, nullptr, nullptr};
    jobs[planes++] = {kVexaPlaneCb, c.chromaWidth, c.chromaHeight, nullptr, nullptr};
  }
  if (c.alpha) jobs[planes++] = {kVexaPlaneAlpha, c.width, c.height, nullptr, nullptr};
  for (uint32_t i = 0; i < planes; ++i) {
    const uint32_t k = jobs[i].kind;
    if (!run->source[k] || !c.output[k] || !c.reference[k][0] || !c.reference[k][1]) return false;
    run->coded[k] = true;
  }
  return true;
}

// The statistics' bands (at least 16 rows, at most 16 a plane) and the
// merge's area rows, numbered through the planes.
void NumberBands(FrameRun* run) {
  run->firstBand[0] = run->firstAreaRow[0] = 0;
  for (uint32_t i = 0; i < run->planes; ++i) {
    const uint32_t h = run->jobs[i].height;
    run->bandRows[i] = std::max<uint32_t>(16, (h + 15) / 16);
    run->firstBand[i + 1] = run->firstBand[i] + (h + run->bandRows[i] - 1) / run->bandRows[i];
    run->firstAreaRow[i + 1] = run->firstAreaRow[i] + h / 16;
  }
}

// Each plane's part of the records, the work area and the box sums, and its
// trials' task.
void LayOutPlanes(FrameRun* run, uint8_t* workArea, uint16_t* boxSums,
                  const uint64_t boxEntries[4]) {
  const VexaFrameCoder& c = *run->c;
  VexaBlockRecord* b = run->blocks;
  VexaBlockRecord* a = run->areas;
  uint8_t* w = workArea;
  uint16_t* box = boxSums;
  for (uint32_t i = 0; i < run->planes; ++i) {
    PlaneJob& job = run->jobs[i];
    job.blocks = b;
    job.areas = a;
    b += (job.width / 8) * (job.height / 8);
    a += (job.width / 16) * (job.height / 16);
    run->writeArea[i] = w;
    w += (run->writeBytes[i] + 31) & ~31u;
    const uint32_t k = job.kind;
    run->trials[i] = {run->source[k],
                      run->Current(k),
                      job.width,
                      job.height,
                      job.blocks,
                      job.areas,
                      run->key,
                      c.models[k].words,
                      VexaTrialKernelsSelect(c.features),
                      box};
    box += boxEntries[i];
  }
}

// The work memory in one allocation: all 8x8 records, a work area that holds
// the area records during the trials and the plane writers' areas afterwards
// (one each, as the planes are written side by side), the box sums of the
// reference planes for the motion search, and the statistics' band counts.
// Null when it is too large or cannot be had.
void* AllocateWork(FrameRun* run) {
  const VexaFrameCoder& c = *run->c;
  const PlaneJob* jobs = run->jobs;
  const uint32_t planes = run->planes;
  const uint32_t y16 = (c.width / 16) * (c.height / 16);
  const uint32_t c16 = (c.chromaWidth / 16) * (c.chromaHeight / 16);
  uint32_t blockCount = 0, areaCount = 0;
  uint64_t writeTotal = 0;
  for (uint32_t i = 0; i < planes; ++i) {
    blockCount += (jobs[i].width / 8) * (jobs[i].height / 8);
    areaCount += (jobs[i].width / 16) * (jobs[i].height / 16);
    run->writeBytes[i] = VexaWritePlaneWorkBytes(jobs[i].width, jobs[i].height);
    writeTotal += (uint64_t{run->writeBytes[i]} + 31) & ~uint64_t{31};
  }
  const uint64_t planeBytes = uint64_t{c.width} * c.height;
  const uint64_t work =
      std::max<uint64_t>({uint64_t{768} * (y16 + c16), 2 * planeBytes, 131072,
                          uint64_t{areaCount} * sizeof(VexaBlockRecord), writeTotal});
  const uint64_t recordBytes = uint64_t{blockCount} * sizeof(VexaBlockRecord);
  uint64_t boxEntries[4] = {};
  uint64_t boxBytes = 0;
  for (uint32_t i = 0; i < planes && !run->key; ++i) {
    boxEntries[i] = uint64_t{jobs[i].width} * jobs[i].height + 32;
    boxBytes += 2 * boxEntries[i];
  }
  NumberBands(run);
  if (work > 0x7FFFFFFFu || recordBytes > 0x7FFFFFFFu || boxBytes > 0x7FFFFFFFu) return nullptr;
  VexaBlockRecord* blocks = nullptr;
  uint8_t* workArea = nullptr;
  uint16_t* boxSums = nullptr;
  VexaGroupAllocAdd(&blocks, static_cast<uint32_t>(recordBytes));
  VexaGroupAllocAdd(&workArea, static_cast<uint32_t>(work));
  if (boxBytes) VexaGroupAllocAdd(&boxSums, static_cast<uint32_t>(boxBytes));
  VexaGroupAllocAdd(&run->bandCounts, run->firstBand[planes] * 257 * 4);
  void* memory = VexaGroupAllocCommit(0);
  if (!memory) return nullptr;
  run->blocks = blocks;
  run->areas = reinterpret_cast<VexaBlockRecord*>(workArea);
  run->blockCount = blockCount;
  LayOutPlanes(run, workArea, boxSums, boxEntries);
  return memory;
}

// Statistics, motion search, trials, allocation, merge and plane writing as
// the stages of one pass. The plane statistics come first, counted in bands
// of rows (the trials price colours with them); the motion search of every
// plane (on the box sums of its reference) needs none. Each plane's block
// trials follow its motion search; the allocation over all 8x8 records
// follows the block trials of every plane and runs beside the half-size
// trials; the merge follows both, its first pass an area row at a time; then
// the planes are written side by side. The texts are reported in their order,
// each before the caller's first item of its stage or a later one. Returns
// the number of stages.
uint32_t AddFrameStages(FrameRun* run, VexaPoolStage stages[kVexaMaxPoolStages],
                        PlaneItem writes[4]) {
  const PlaneJob* jobs = run->jobs;
  const uint32_t planes = run->planes;
  const VexaFrameSideWork* side = run->side;
  uint32_t n = 0;
  auto add = [&](uint32_t items, VexaPoolItem item, void* task, uint32_t after, uint32_t text) {
    run->textDue[n] = text;
    stages[n] = {items, item, task, after};
    return 1u << n++;
  };
  const uint32_t bands = add(run->firstBand[planes], StatisticBandItem, run, 0, kNoText);
  const uint32_t statistics = add(planes, StatisticItem, run, bands, kNoText);
  uint32_t boxes = 0, motion[4] = {}, trials = 0, halves = 0;
  if (!run->key) {
    for (uint32_t i = 0; i < planes; ++i)
      boxes |= add(VexaBoxSumsItems(jobs[i].height), VexaBoxSumsItem, &run->trials[i], 0, kNoText);
    for (uint32_t i = 0; i < planes; ++i)
      motion[i] = add((jobs[i].width / 8) * (jobs[i].height / 8), VexaMotionItem, &run->trials[i],
                      boxes, kTextFull + jobs[i].kind);
  }
  for (uint32_t i = 0; i < planes; ++i)
    trials |= add((jobs[i].width / 8) * (jobs[i].height / 8), VexaBlockTrialItem, &run->trials[i],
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
  const uint32_t allocation = add(1, AllocationItem, run, trials | sideDone, kTextAllocate);
  for (uint32_t i = 0; i < planes; ++i) {
    const uint32_t kind = jobs[i].kind == kVexaPlaneCb ? kVexaPlaneCr : jobs[i].kind;
    halves |= add((jobs[i].width / 16) * (jobs[i].height / 16), VexaScaledTrialItem,
                  &run->trials[i], statistics, kTextHalf + kind);
  }
  const uint32_t mergedRows =
      add(run->firstAreaRow[planes], MergeRowItem, run, allocation | halves, kTextMerge);
  const uint32_t merged = add(1, MergeItem, run, mergedRows, kTextMerge);
  for (uint32_t i = 0; i < planes; ++i) {
    writes[i] = {run, i};
    add(1, WriteItem, &writes[i], merged, kTextEncode + jobs[i].kind);
  }
  return n;
}

// The planes' sizes and the models' observations in plane order; a plane
// that did not fit even with its cheapest choices fails the frame. Then the
// new reconstructions become current, the squared errors are handed back,
// and each model learns its colour correction from this frame.
bool FinishFrame(FrameRun* run, uint32_t planeSizes[4], uint32_t squaredErrors[4]) {
  VexaFrameCoder& c = *run->c;
  const PlaneJob* jobs = run->jobs;
  for (uint32_t i = 0; i < run->planes; ++i) {
    const uint32_t k = jobs[i].kind;
    if (run->sizes[i] == 0) return false;
    planeSizes[k] = run->sizes[i];
    VexaRateModelObserve(&c.models[k], run->spend[i]);
  }
  for (uint32_t i = 0; i < run->planes; ++i) {
    c.current[jobs[i].kind] ^= 1;
    squaredErrors[jobs[i].kind] = run->errors[i];
  }
  for (uint32_t i = 0; i < run->planes; ++i) VexaRateModelFeedback(&c.models[jobs[i].kind]);
  return true;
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
  for (uint32_t k = 0; k < 4; ++k) planeSizes[k] = squaredErrors[k] = 0;
  FrameRun run{};
  run.c = coder;
  run.source = source;
  run.key = key != 0;
  run.budget = budget;
  run.side = side;
  // The feature words are set up here, before any thread of the pass reads
  // them. A missing buffer is refused before anything changes.
  VexaEnabledFeatures();
  void* memory = ListPlanes(&run) ? AllocateWork(&run) : nullptr;
  if (!memory) {
    RunSideWorkAlone(*coder, side);
    return 0;
  }
  VexaPoolStage stages[kVexaMaxPoolStages];
  PlaneItem writes[4];
  const uint32_t n = AddFrameStages(&run, stages, writes);
  try {
    VexaRunStages(stages, n, coder->workers, coder->pool, Announce, &run);
  } catch (...) {  // an item out of memory: the frame is given up
    ClearMmx(coder);
    utilfree(memory);
    throw;
  }
  // No MMX state left behind on the calling thread either.
  ClearMmx(coder);
  const bool written = FinishFrame(&run, planeSizes, squaredErrors);
  utilfree(memory);
  return written ? 1 : 0;
}
