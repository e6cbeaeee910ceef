// One picture's compression: the plane statistics, the block trials at full
// and half size, the shared bit allocation, the merge, the plane writing and
// the squared errors, priced by one rate model per plane kind.
//
// The compressor (encoder front door) owns a VexaFrameCoder and fills it once
// at creation; this interface is all the compressor and the frame pipeline
// know of each other.
#pragma once
#include <cstdint>

#include "encoder/video/rate/rate_model.h"
#include "encoder/workers/worker_pool.h"
#include "vexamake.h"

struct VexaWorkerPool;

struct VexaFrameCoder {
  // Padded sizes: full-size planes (Y, alpha) and chroma planes (Cr, Cb),
  // multiples of 8; every plane is stored at pitch = its width.
  uint32_t width, height;
  uint32_t chromaWidth, chromaHeight;
  uint32_t gray;   // only the Y plane is coded
  uint32_t alpha;  // the alpha plane is coded too
  // Two reference buffers per plane kind; current[k] says which one holds
  // the current reconstruction (the other receives the next one).
  uint8_t* reference[4][2];
  uint32_t current[4];
  // Coded bits of each plane, outputBytes[k] bytes each.
  uint8_t* output[4];
  uint32_t outputBytes[4];
  VexaRateModel models[4];
  // Threads of the trial pools, the caller included (1..32), and the threads
  // kept for them by the owner (null: each pass makes its own).
  uint32_t workers;
  VexaWorkerPool* pool;
  // The enabled processor-feature word, bit 0 MMX (state cleared after the
  // trials when set).
  uint32_t features;
  // Stage reports: each sets *progressFrame to all ones and calls the host's
  // progress callback (when non-null) with kind 1, progressRecord and the
  // stage text; a non-zero answer sets *cancel to 1 and the frame still
  // finishes.
  VexaProgressCallback progress;
  void* progressRecord;
  uint32_t* progressFrame;
  uint32_t* cancel;
};

// Work of the caller's that runs in a frame's pass beside the frame's own
// stages (the next picture's weighing, whose complexity shares out the
// frame's budget): its stages, whose after masks name its own stages, all
// finished before the frame's allocation; then budget(context), called once,
// gives the frame's budget in place of the budget argument. The side work
// runs even when the frame fails before its pass.
inline constexpr uint32_t kVexaMaxSideStages = 4;
struct VexaFrameSideWork {
  const VexaPoolStage* stages;
  uint32_t count;  // at most kVexaMaxSideStages
  uint32_t (*budget)(void* context);
  void* context;
};

// Compresses the source planes (Y, Cr, Cb, alpha; absent planes may be null)
// of one picture within budget bytes; key makes it a key frame (no motion
// search, statistics without reference). Writes each plane's coded size into
// planeSizes and its squared error into squaredErrors (0 for absent planes),
// flips the reference toggles. Returns 1, or 0 when the work memory could not
// be had (nothing written, only r2 and its words changed).
uint32_t VexaCompressVideoFrame(VexaFrameCoder* coder, const uint8_t* const source[4], uint32_t key,
                                uint32_t budget, uint32_t planeSizes[4], uint32_t squaredErrors[4],
                                const VexaFrameSideWork* side = nullptr);
