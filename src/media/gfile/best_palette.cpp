// GFileBestPalette: a colour histogram over a run of frames of the analysed
// input, reduced to the allowed entries and placed so that the previous
// output frame changes least.
#include <cstring>

#include "common/export_guard.h"
#include "media/gfile/geometry.h"
#include "media/gfile/internal.h"
#include "media/list/list_work.h"
#include "media/palette/palette.h"
#include "platform/heap.h"

namespace vexa::media {
namespace {

// The media callback for the reduction's reports (its answer type differs).
MediaCallback g_reduceCallback = nullptr;
// Adapts the stored media callback to the reduction's report type and casts its answer; with no
// callback it answers 0.
uint32_t VEXA_WINAPI ReduceReport(const char* text, uint32_t kind) {
  return g_reduceCallback ? static_cast<uint32_t>(g_reduceCallback(text, kind)) : 0;
}

// Adds one count per visible pixel to the histogram, walking rows at framePitch. A 16-bit pixel is
// a little-endian word; a 24- or 32-bit pixel yields its key from bytes 2, 1 and 0; any other
// depth looks its byte up in sourcePalette. A null windowPointer counts nothing, the border
// included.
void CountFrame(const GFile* a, uint64_t* histogram) {
  const uint8_t* row = a->windowPointer;
  if (!row) return;
  for (uint32_t y = 0; y < a->visibleHeight; ++y, row += a->framePitch) {
    for (uint32_t x = 0; x < a->visibleWidth; ++x) {
      uint32_t key;
      switch (a->currentBits) {
        case 16:
          key = ColourKey555(row[2 * x] | row[2 * x + 1] << 8);
          break;
        case 24:
          key = ColourKey(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
          break;
        case 32:
          key = ColourKey(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
          break;
        default: {
          const uint8_t* e = a->sourcePalette + 3 * row[x];
          key = ColourKey(e[0], e[1], e[2]);
        }
      }
      ++histogram[key];
    }
  }
  // The blank output pixels around the picture count as black.
  const uint64_t all = uint64_t{a->outputWidth} * a->outputHeight;
  const uint64_t shown = uint64_t{a->visibleWidth} * a->visibleHeight;
  // An output of 320 x 240 showing 320 x 200 adds 12800 to entry 0.
  if (all > shown) histogram[0] += all - shown;
}

}  // namespace
}  // namespace vexa::media

// Returns 0 on failure or cancel, 0x10000 when the input ended, otherwise the number of frames
// counted.
static uint32_t GFileBestPaletteUnguarded(GFile* a, uint8_t* palette, const uint8_t* frame,
                                          uint32_t width, uint32_t height, uint32_t pitch,
                                          int32_t leftOffset, int32_t topOffset,
                                          uint32_t rightBlank, uint32_t bottomBlank, int32_t median,
                                          uint32_t soften, uint32_t levels, int32_t brightness,
                                          float gamma, uint32_t darks) {
  using namespace vexa::media;
  if (!a || !palette) return 0;
  plat::ClearOutOfMemoryNote();  // what this call's readers note is its own
  bool changed = false;
  // frameAhead marks a frame stepped but not yet counted, so changed is known before the loop
  // takes it.
  if (!a->frameAhead) {
    changed = GFileStepFrame(a, median, soften, levels, brightness, gamma, darks);
    a->frameAhead = 1;
  }
  // In this case the source palette is copied for the allowed range, with no histogram, and the
  // stepped frame counts as used.
  if (a->framesPerPalette >= 32000 && a->paletteMode == 0 && a->currentBits <= 8) {
    const uint32_t first = a->paletteFirst, count = a->paletteCount;
    std::memcpy(palette + 3 * first, a->sourcePalette + 3 * first, 3 * count);
    // Entries 0 to 9 and 246 to 255 are overwritten from the 20 kSystemColours entries.
    if (a->systemColours == 1)
      for (int i = 0; i < 10; ++i) {
        std::memcpy(palette + 3 * i, kSystemColours[i], 3);
        std::memcpy(palette + 3 * (246 + i), kSystemColours[10 + i], 3);
      }
    a->frameAhead = 0;
    return a->inputEnded ? 0x10000 : 1;
  }
  uint64_t* histogram = PaletteHistogramCreate();
  if (!histogram) return 0;
  // The histogram is published in the record for the run and cleared on every exit after this
  // point.
  a->histogram = histogram;
  uint32_t result = 0;
  for (uint32_t i = 0;; ++i) {
    if (a->callback) {
      // The shown number is the input frame still to be counted, mapped to the output rate and
      // made 1-based.
      const uint64_t current =
          GFileToOutput(uint64_t{a->framesRead} - a->frameAhead + a->firstFrame, a->outRateN,
                        a->outRateD, a->inRateN, a->inRateD) +
          1;
      const uint64_t total = GFileToOutput(uint64_t{a->frames} + a->firstFrame, a->outRateN,
                                           a->outRateD, a->inRateN, a->inRateD);
      // The first report is information, the rest progress; a cancel frees the histogram and
      // returns 0.
      if (Cancels(ReportFormatted(a->callback, i == 0 ? kReportInformation : kReportProgress,
                                  "%s frame %li of %li...", a->statusPrefix,
                                  static_cast<long>(current), static_cast<long>(total)))) {
        a->histogram = nullptr;
        PaletteHistogramFree(histogram);
        return 0;
      }
    }
    if (a->frameAhead) {
      a->frameAhead = 0;
    } else {
      changed = GFileStepFrame(a, median, soften, levels, brightness, gamma, darks);
    }
    // In palette mode 2 a changed frame after the first ends the run uncounted and is kept ahead
    // for the next call: changes at i = 3 return 3.
    if (changed && a->paletteMode == 2 && i != 0) {
      a->frameAhead = 1;
      result = i;
      break;
    }
    CountFrame(a, histogram);
    // The last frame is counted before the run ends with 0x10000.
    if (a->inputEnded) {
      result = 0x10000;
      break;
    }
    // With framesPerPalette 4 the run stops after i = 3, returning 4.
    if (i + 1 >= a->framesPerPalette) {
      result = i + 1;
      break;
    }
  }
  uint32_t low = 0, high = 0;
  // systemColours 2 reserves nothing, so low and high stay 0.
  if (a->systemColours != 2)
    PaletteReserveSystemColours(palette, a->paletteFirst, a->paletteCount, &low, &high);
  uint32_t usage[256] = {};
  // Index usage of the previous output frame is handed to the reduction: for width 320, leftOffset
  // -5 and rightBlank 10, columns 5 to 309 are counted.
  if (frame) {
    // The previous output's pictured part, and its blank border as index 0.
    const uint32_t x0 = leftOffset < 0 ? static_cast<uint32_t>(-int64_t{leftOffset}) : 0;
    const uint32_t y0 = topOffset < 0 ? static_cast<uint32_t>(-int64_t{topOffset}) : 0;
    const uint32_t x1 = width > rightBlank ? width - rightBlank : 0;
    const uint32_t y1 = height > bottomBlank ? height - bottomBlank : 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) ++usage[frame[size_t{y} * pitch + x]];
    const uint64_t shown = uint64_t{x1 > x0 ? x1 - x0 : 0} * (y1 > y0 ? y1 - y0 : 0);
    // Every pixel outside the counted rectangle is added to index 0.
    usage[0] += static_cast<uint32_t>(uint64_t{width} * height - shown);
  }
  // The global holds the callback only for the span of PaletteReduce.
  g_reduceCallback = a->callback;
  PaletteReduce(palette, histogram, a->paletteFirst, a->paletteCount, low, high, usage,
                a->callback ? ReduceReport : nullptr);
  g_reduceCallback = nullptr;
  a->histogram = nullptr;
  PaletteHistogramFree(histogram);
  return result;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI
GFileBestPalette(GFile* a, uint8_t* palette, const uint8_t* frame, uint32_t width, uint32_t height,
                 uint32_t pitch, int32_t leftOffset, int32_t topOffset, uint32_t rightBlank,
                 uint32_t bottomBlank, int32_t median, uint32_t soften, uint32_t levels,
                 int32_t brightness, float gamma, uint32_t darks) {
  // GuardExport is given two lambdas; the first reports "Out of memory" to the record's callback
  // when there is a record and returns 0.
  return vexa::GuardExport(
      [&] {
        if (a) vexa::media::Report(a->callback, "Out of memory", vexa::media::kReportError);
        return 0u;
      },
      [&] {
        // The list work scope is held for the whole unguarded call.
        vexa::media::ListWorkScope work;
        return GFileBestPaletteUnguarded(a, palette, frame, width, height, pitch, leftOffset,
                                         topOffset, rightBlank, bottomBlank, median, soften, levels,
                                         brightness, gamma, darks);
      });
}
