// GFileGet: the rate step, the fetch and pipeline of each input frame, the
// palette preparation of palettised output, and the copy into the output.
#include <algorithm>
#include <cstring>

#include "common/export_guard.h"
#include "media/gfile/fetch.h"
#include "media/gfile/geometry.h"
#include "media/gfile/internal.h"
#include "media/gfile/output.h"
#include "media/gfile/palettised.h"
#include "media/gfile/pipeline.h"
#include "media/list/list_work.h"
#include "media/palette/palette.h"
#include "platform/heap.h"

namespace vexa::media {
namespace {

// Fetches one input frame, counts it and runs the pipeline. The result tells
// whether the palette changed; *crashed that this output keeps the last one.
bool ReadFrame(GFile* g, const GFileFilterArgs& f, bool* crashed) {
  bool changed = false;
  const GFileFetchResult r = GFileFetch(g, f, &changed);
  if (r == GFileFetchResult::kBroken) {
    // The input has ended at its last whole frame: nothing more counts as read.
    g->stillState |= kGFileInputBroken;
    g->inputEnded = 1;
    *crashed = true;
    return changed;
  }
  ++g->framesRead;
  if (r == GFileFetchResult::kCrashed) {
    *crashed = true;
    return changed;
  }
  *crashed = false;
  if (r != GFileFetchResult::kFrame || !g->currentBase) {
    // Nothing new: the output keeps what it shows.
    *crashed = true;
    return changed;
  }
  if (!GFileRunPipeline(g, f)) *crashed = true;
  return changed;
}

}  // namespace

bool GFileStepFrameEx(GFile* g, const GFileFilterArgs& f, bool* crashed) {
  bool changed = false, c = false;
  *crashed = false;
  const auto broken = [g] { return (g->stillState & kGFileInputBroken) != 0; };
  const uint32_t before = g->framesRead;
  // Past the last output frame the frame is delivered again and not counted.
  const bool ended = g->inputEnded != 0;
  if (broken()) {
    *crashed = true;
  } else if (g->framesRead == 0) {
    changed = ReadFrame(g, f, &c);
    *crashed = c;
  } else if (!g->inputEnded) {
    const uint64_t target =
        GFileToOutput(g->framesOutput, g->inRateN, g->inRateD, g->outRateN, g->outRateD) + 1;
    while (g->framesRead < g->frames && g->framesRead < target && !broken()) {
      changed |= ReadFrame(g, f, &c);
      // A break after whole frames of this step keeps the last of them.
      if (!broken() || g->framesRead == before) *crashed = c;
    }
  }
  if (broken() && g->framesRead == before) {
    g->inputEnded = 1;
    return changed;
  }
  if (!ended) ++g->framesOutput;
  g->inputEnded = broken() || g->framesOutput >= g->outputFrames;
  return changed;
}

bool GFileStepFrame(GFile* g, int32_t median, uint32_t soften, uint32_t levels, int32_t brightness,
                    float gamma, uint32_t darks) {
  bool crashed;
  return GFileStepFrameEx(g, {median, soften, levels, brightness, gamma, darks}, &crashed);
}

}  // namespace vexa::media

static uint8_t GFileGetUnguarded(GFile* g, int32_t median, uint32_t soften, uint32_t levels,
                                 int32_t brightness, float gamma, uint32_t darks) {
  using namespace vexa::media;
  if (!g) return 0;
  if (levels > 128) levels = 128;
  SquaredDifferences();
  const GFileFilterArgs f{median, soften, levels, brightness, gamma, darks};
  if (g->callback) {
    const uint64_t total = GFileToOutput(uint64_t{g->frames} + g->firstFrame, g->outRateN,
                                         g->outRateD, g->inRateN, g->inRateD);
    // A call past the end delivers the last frame again: it is no frame
    // beyond the total.
    const uint64_t current =
        std::min(GFileToOutput(uint64_t{g->framesRead} + g->firstFrame, g->outRateN, g->outRateD,
                               g->inRateN, g->inRateD) +
                     1,
                 std::max<uint64_t>(total, 1));
    if (Cancels(ReportFormatted(g->callback, kReportProgress, "%s frame %li of %li...",
                                g->statusPrefix, static_cast<long>(current),
                                static_cast<long>(total))))
      return 0;
  }
  // Any allocation of this call that fails (a frame buffer, a list entry's
  // open, a reader's or filter's work area) leaves the frame short or stale:
  // the call then fails, never answering success with a frame it could not
  // make.
  plat::ClearOutOfMemoryNote();
  const auto outOfMemory = [g] {
    Report(g->callback, "Out of memory", kReportError);
    return uint8_t(0);
  };
  bool crashed = false;
  const uint32_t before = g->framesRead;
  const bool changed = GFileStepFrameEx(g, f, &crashed);
  if (plat::OutOfMemoryNoted()) return outOfMemory();
  // A still image that did not load (reported) has no frame to give, nor
  // has a movie input that broke part-way with no new frame for this call.
  if (g->stillState & kGFileStillLoadFailed) return 0;
  if ((g->stillState & kGFileInputBroken) && g->framesRead == before) return 0;
  // No output buffer: no frame to give.
  if (!GFileAllocOutput(g)) return outOfMemory();
  // After a crash (or a fetch that brought nothing) the output keeps the
  // previous frame: nothing of the half-read frame is converted.
  if (crashed && g->framesRead <= 1 && !g->windowPointer) return 1;
  GFileConverter converter = GFileConverter::kTrueColour;
  if (!g->trueColour) {
    if (!GFilePreparePalette(g, f, changed, &converter)) return 0;
  }
  if (!crashed) GFileWriteOutput(g, converter);
  if (plat::OutOfMemoryNoted()) return outOfMemory();
  return 1;
}

VEXA_EXTERN_C uint8_t VEXA_WINAPI GFileGet(GFile* g, int32_t median, uint32_t soften,
                                           uint32_t levels, int32_t brightness, float gamma,
                                           uint32_t darks) {
  return vexa::GuardExport(
      [&] {
        if (g) vexa::media::Report(g->callback, "Out of memory", vexa::media::kReportError);
        return uint8_t(0);
      },
      [&] {
        vexa::media::ListWorkScope work;
        return GFileGetUnguarded(g, median, soften, levels, brightness, gamma, darks);
      });
}
