// VexaMovieClose: pauses the movie, takes its jobs off the service threads,
// closes its sound outputs and its file input, and frees everything it made.
#include <cstring>

#include "common/memory.h"
#include "decoder/movie/internal.h"
#include "decoder/movie/step.h"

VEXA_EXTERN_C void VEXA_WINAPI VexaMovieClose(VexaMovie* m) {
  if (!m) return;
  // The outputs stop playing before anything is taken away.
  VexaMoviePause(m, 1);
  VexaServiceJob* readJob = m->fileInput.readAheadJob.mutex ? &m->fileInput.readAheadJob : nullptr;
  VexaServiceJob* soundJob = m->soundJob.mutex ? &m->soundJob : nullptr;
  if (readJob || soundJob) {
    const uint32_t ended =
        VexaServiceDetachMovie(readJob ? g_vexaReadAheadThread : nullptr,
                               soundJob ? g_vexaSoundThread : nullptr, readJob, soundJob);
    if (ended & 1) g_vexaReadAheadThread = nullptr;
    if (ended & 2) g_vexaSoundThread = nullptr;
  }
  VexaMovieCloseSoundOutputs(m);
  if (m->memoryData) {
    if (m->fromMemoryAlloc) utilfree(const_cast<uint8_t*>(m->memoryData));
    // A preload of a file that was still short keeps its file and may have
    // made a frame buffer for the frames past it.
    if (m->fromMemoryAlloc && m->fileInput.ops.Close) m->fileInput.ops.Close(&m->fileInput);
    utilfree(m->grownFrameBuffer);
  } else {
    if (m->fileInput.ops.Close) m->fileInput.ops.Close(&m->fileInput);
    utilfree(m->ring);
    utilfree(m->grownFrameBuffer);
  }
  utilfree(m->planesBlock);
  std::memset(static_cast<void*>(m), 0, sizeof(VexaMovie));
  utilfree(m);
}
