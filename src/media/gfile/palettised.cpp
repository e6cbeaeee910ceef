/*
 * Decides, for each output frame, which palette the frame is shown with and which converter writes
 * it. A source of up to 8 bits with no palette request keeps its own palette, copied straight or
 * through a remap table. Otherwise a second opened file is analysed from time to time to build a
 * palette, and between builds a countdown reuses the last one. Deeper sources are matched by
 * nearest colour through a cache that is cleared whenever the palette changes.
 */
#include "media/gfile/palettised.h"

#include <cstring>

#include "media/gfile/internal.h"
#include "media/palette/palette.h"

namespace vexa::media {
namespace {

// Writes the 20 fixed colours into entries 0–9 and 246–255.
void PutSystemColours(uint8_t* palette) {
  for (int i = 0; i < 10; ++i) {
    std::memcpy(palette + 3 * i, kSystemColours[i], 3);
    std::memcpy(palette + 3 * (246 + i), kSystemColours[10 + i], 3);
  }
}

// Opens the file the palette is built from: a plain palette file with default arguments, a palette
// picture shaped like the output, or the source itself over the same frames. The flag set
// alongside later picks neutral filters for the first two cases.
bool OpenAnalysis(GFile* g) {
  GFile* a;
  if (g->paletteFile[0] && g->plainPaletteFile) {
    a = GFileOpen(g->paletteFile, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65536, 0, 256, 0, 2, 2,
                  nullptr, "Analyzing colors in", g->callback);
    g->analysisReadsPaletteFile = 1;
  } else if (g->paletteFile[0]) {
    a = GFileOpen(g->paletteFile, 1, g->inRateRequestN, g->inRateRequestD, g->outRateRequestN,
                  g->outRateRequestD, g->scaleWidthRequest, g->scaleHeightRequest,
                  g->windowRequestX, g->windowRequestY, static_cast<int32_t>(g->outputWidth),
                  static_cast<int32_t>(g->outputHeight), 0, 0, g->framesPerPalette,
                  g->paletteFirstRequest, g->paletteColours, 0, g->systemColours, 2, nullptr,
                  "Analyzing colors in", g->callback);
    g->analysisReadsPaletteFile = 1;
  } else {
    a = GFileOpen(g->name, g->normalisedFlags | g->halveFlags, g->inRateRequestN, g->inRateRequestD,
                  g->outRateRequestN, g->outRateRequestD, g->scaleWidthRequest,
                  g->scaleHeightRequest, g->windowRequestX, g->windowRequestY,
                  static_cast<int32_t>(g->outputWidth), static_cast<int32_t>(g->outputHeight),
                  static_cast<int32_t>(g->firstFrame + 1),
                  static_cast<int32_t>(g->firstFrame + g->frames), g->framesPerPalette,
                  g->paletteFirstRequest, g->paletteColours, 0, g->systemColours, g->pass24,
                  nullptr, "Analyzing colors in", g->callback);
    g->analysisReadsPaletteFile = 0;
  }
  g->analysis = a;
  return a != nullptr;
}

bool RemapTo(GFile* g, bool changed, GFileConverter* converter) {
  *converter = GFileConverter::kRemap;
  // The table is rebuilt only when a palette changed or no table exists yet.
  if (changed || !g->remapTable) {
    if (g->systemColours == 1) PutSystemColours(g->outputPalette);
    utilfree(g->colourCache);
    g->colourCache = nullptr;
    if (!g->remapTable) g->remapTable = static_cast<uint8_t*>(utilmalloc(256));
    if (!g->remapTable) return false;
    BuildPaletteRemap(g->remapTable, g->outputPalette, g->sourcePalette, g->paletteFirst,
                      g->paletteCount);
  }
  return true;
}

}  // namespace

bool GFilePreparePalette(GFile* g, const GFileFilterArgs& f, bool sourceChanged,
                         GFileConverter* converter) {
  // More than 8 bits always builds, so the copy path below only sees indexed frames.
  const bool build =
      g->paletteFile[0] || g->paletteMode != 0 || g->currentBits > 8 || g->framesPerPalette < 32000;
  if (!build) {
    std::memcpy(g->outputPalette, g->sourcePalette, 768);
    g->paletteUpdated = 1;
    // Indices pass unchanged only when the whole 256-entry range is used and no fixed colours
    // replace entries.
    if (g->systemColours != 1 && g->paletteFirst == 0 && g->paletteCount == 256) {
      *converter = GFileConverter::kCopy8;
      return true;
    }
    return RemapTo(g, sourceChanged, converter);
  }
  bool changed = sourceChanged;
  if (g->paletteCountdown == 0) {
    // After the first frame only entries outside the built range come from the source. For
    // example, first 10 with 236 colours copies 0–9 and 246–255, keeping the last built colours in
    // 10–245.
    if (g->framesRead <= 1) {
      std::memcpy(g->outputPalette, g->sourcePalette, 768);
    } else {
      const uint32_t lo = g->paletteFirstRequest, hi = lo + g->paletteColours;
      std::memcpy(g->outputPalette, g->sourcePalette, 3 * lo);
      if (hi < 256)
        std::memcpy(g->outputPalette + 3 * hi, g->sourcePalette + 3 * hi, 3 * (256 - hi));
    }
    if (g->systemColours == 1) PutSystemColours(g->outputPalette);
    g->paletteUpdated = 1;
    if (!g->analysis && !OpenAnalysis(g)) {
      Report(g->callback, "Error opening palette graphics file.", kReportError);
      return false;
    }
    // Kept so the code can tell whether the build moved any colour in the built range.
    uint8_t kept[768];
    std::memcpy(kept, g->outputPalette, 768);
    // Each build alternates the built range between the requested first entry and that entry plus
    // the shift.
    if (g->alternationShift && !g->plainPaletteFile) {
      g->paletteFirst = g->paletteFirstRequest + (g->alternationToggle ? g->alternationShift : 0);
      g->analysis->paletteFirst = g->paletteFirst;
      g->analysis->paletteCount = g->paletteCount;
      g->alternationToggle ^= 1;
    }
    const GFileFilterArgs a = g->analysisReadsPaletteFile ? kGFileNeutralFilters : f;
    const uint32_t result = GFileBestPalette(
        g->analysis, g->outputPalette, g->outputBuffer, g->outputWidth, g->outputHeight,
        g->outputPitch, g->leftOffset, g->topOffset, g->rightBlank, g->bottomBlank, a.median,
        a.soften, a.levels, a.brightness, a.gamma, a.darks);
    if (result == 0) {  // the host cancelled the analysis
      GFileClose(g->analysis);
      g->analysis = nullptr;
      return false;
    }
    // The countdown sets how many later frames reuse this palette before the next build; a
    // finished analysis is closed.
    const PaletteCountdown next = PaletteCountdownAfterBuild(result);
    g->paletteCountdown = next.countdown;
    if (next.analysisDone) {
      GFileClose(g->analysis);
      g->analysis = nullptr;
    }
    if (std::memcmp(kept + 3 * g->paletteFirst, g->outputPalette + 3 * g->paletteFirst,
                    3 * g->paletteCount) != 0)
      changed = true;
  } else {
    --g->paletteCountdown;
  }
  if (g->currentBits <= 8) return RemapTo(g, changed, converter);
  utilfree(g->remapTable);
  g->remapTable = nullptr;
  if (!g->colourCache) {
    g->colourCache = static_cast<uint16_t*>(utilmalloc(kColourKeys * 2));
    if (!g->colourCache) return false;
    changed = true;
  }
  // Cached nearest indices belong to the old palette, so any change or a fresh cache clears it.
  if (changed) std::memset(g->colourCache, 0, kColourKeys * 2);
  *converter = GFileConverter::kNearest;
  return true;
}

}  // namespace vexa::media
