// GFileClose and GFileReset.
#include <cstring>

#include "common/export_guard.h"
#include "decoder/movie/movie.h"
#include "kavrin/kavin.h"
#include "media/flic/flic.h"
#include "media/gfile/internal.h"
#include "media/gfile/readers.h"
#include "media/movie_additions/movie_additions.h"
#include "media/resample/resample.h"
#include "platform/crash_guard.h"
#include "platform/file.h"

namespace vexa::media {
namespace {

void CloseReaders(GFile* g) {
  if (g->kavrin) KavinClose(g->kavrin);
  if (g->vexa) VexaMovieClose(g->vexa);
  if (g->rawFile) QELFileClose(g->rawFile);
  if (g->flic || g->rla || g->quickTime || g->directShow || g->aviStream)
    GFileReaderTable().close(g);
  if (g->imageDesc.pixels) freeimage(&g->imageDesc);
  if (g->alphaImageDesc.pixels) freeimage(&g->alphaImageDesc);
  if (g->appendedHandle) plat::FileClose(reinterpret_cast<plat::File*>(g->appendedHandle));
}

}  // namespace
}  // namespace vexa::media

VEXA_EXTERN_C void VEXA_WINAPI GFileClose(GFile* g) {
  using namespace vexa::media;
  if (!g) return;
  // A crash inside a reader's close ends the close; the record is still freed.
  plat::Guarded([&] { CloseReaders(g); });
  utilfree(g->frameBuffer);
  utilfree(g->alphaFrame);
  utilfree(g->vexaFrame);
  utilfree(g->rlaFrame);
  utilfree(g->outputBuffer);
  utilfree(g->remapTable);
  utilfree(g->colourCache);
  if (g->analysis) GFileClose(g->analysis);
  if (g->listEntry) GFileClose(g->listEntry);
  if (g->listFile) QELFileClose(g->listFile);
  utilfree(g->workFrame[0]);
  utilfree(g->workFrame[1]);
  ResampleFree(g->firstPass);
  ResampleFree(g->secondPass);
  std::memset(g, 0, sizeof *g);
  utilfree(g);
}

static void GFileResetUnguarded(GFile* g) {
  using namespace vexa::media;
  if (!g) return;
  g->framesRead = g->framesOutput = g->inputEnded = g->startSkipped = g->frameAhead = 0;
  g->paletteCountdown = 0;
  std::memset(g->outputPalette, 0, sizeof g->outputPalette);
  std::memset(g->sourcePalette, 0, sizeof g->sourcePalette);
  if (g->outputBuffer) {
    const uint32_t rows = (g->outputHeight + 3) & ~3u;
    std::memset(g->outputBuffer, 0, size_t{g->outputPitch} * rows);
  }
  if (g->kavrin) KavinRewind(g->kavrin);
  if (g->rawFile) QELFileSetPos(g->rawFile, 20);
  g->stillState &= ~kGFileInputBroken;
  if (g->vexa) {
    // A movie that stopped part-way reads its frames again from the start.
    VexaMovieNewPass(g->vexa);
    VexaMovieSeekFrame(1, g->vexa, kVexaSeekFrameIsStart);
  }
  // Flic back to its start (the first fetch then skips to the window again);
  // the random-access readers reposition at the next first fetch.
  if (g->flic && g->frameBuffer) QELFlicGoto(static_cast<QELFlic*>(g->flic), 0, g->frameBuffer);
  if (g->analysis) {
    GFileClose(g->analysis);
    g->analysis = nullptr;
  }
  if (g->kind == kGFileList) GFileRewindList(g);
  GFileCloseListEntry(g);
  g->alternationToggle = 0;
  g->paletteFirst = g->paletteFirstRequest;
}

VEXA_EXTERN_C void VEXA_WINAPI GFileReset(GFile* g) {
  vexa::GuardExport([&] { GFileResetUnguarded(g); });
}
