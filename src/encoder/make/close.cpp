// VexaMakeFlush and VexaMakeClose: checkpoints on demand, and the end of a
// file: the rest of the queue, the last checkpoint, and the temporary file
// renamed over the output (or deleted when the run failed or was aborted).
#include <atomic>
#include <cstring>

#include "common/memory.h"
#include "encoder/make/internal.h"
#include "encoder/workers/worker_pool.h"
#include "platform/thread.h"

const char kVexaMakeTextRename[] = "Vexa couldn't rename the temporary file.";
const char kVexaMakeTextOverwrite[] =
    "Vexa couldn't overwrite, '%s', so the new Vexa file is called: '%s'.";

namespace {

// A checkpoint, with the buffer written out and committed to the disk.
uint32_t FlushNow(VexaCompressor* c, bool final) {
  return VexaMakeCheckpoint(c, final);
}

}  // namespace

VEXA_EXTERN_C uint32_t VEXA_WINAPI VexaMakeFlush(VexaCompressor* c) {
  if (!c) return 0;
  std::atomic_ref<uint32_t> flushers(c->flushers);
  flushers.fetch_add(1);
  uint32_t done = 0;
  try {
    if (!std::atomic_ref<uint8_t>(c->closing).load()) done = FlushNow(c, false);
  } catch (...) {  // out of memory: no checkpoint this time
    done = 0;
  }
  flushers.fetch_sub(1);
  return done;
}

VEXA_EXTERN_C uint64_t VEXA_WINAPI VexaMakeClose(VexaCompressor* c, uint32_t abort) {
  if (!c) return 0;
  // No flush starts from now on; one in progress is waited for.
  std::atomic_ref<uint8_t>(c->closing).store(1);
  while (std::atomic_ref<uint32_t>(c->flushers).load() != 0) plat::SleepMs(1);

  bool discard = abort || c->failure;
  if (!discard) {
    try {
      if (!c->cancel && c->queued) VexaMakeCompressGroup(c, true);
      if (!c->failure) FlushNow(c, true);
    } catch (...) {  // out of memory: the file cannot be whole
      if (!c->failure) VexaMakeReportError(c, c, kVexaMakeTextOutOfMemory);
      c->failure = 1;
    }
    if (c->output->writeError && !c->failure) {
      c->failure = 1;
      VexaMakeReportError(c, c, kVexaMakeTextWriteFailed);
    }
    discard = c->failure != 0;
  }
  for (uint32_t t = 0; t < c->trackCount; ++t) VexaAudioEncoderClose(c->tracks[t].encoder);

  VexaMakeWritersLock(c);
  const uint64_t size = QELFileSize(c->output);
  // Written out by the system before the temporary is renamed over the output.
  QELFileFlush(c->output, discard ? 0 : 1);
  if (c->output->writeError && !discard) {
    VexaMakeReportError(c, c, kVexaMakeTextWriteFailed);
    discard = true;
  }
  // Only the file this compressor made is renamed or removed: a temporary
  // that another took away or replaced stays theirs, and the movie is lost.
  const bool inPlace = VexaMakeWritesInPlace(c->outputName, c->tempName);
  const bool ours = VexaMakeTemporaryIsOurs(c->output, c->outputName, c->tempName);
  QELFileClose(c->output);
  c->output = nullptr;
  if (!ours && !inPlace && !discard) {
    VexaMakeReportError(c, c, kVexaMakeTextRename);
    discard = true;
  }
  if (discard) {
    if (ours) VexaMakeFiles().erase(c->tempName);
  } else if (!inPlace) {
    VexaMakeReplaceOutput(c->outputName, c->tempName, c->progress, c);
  }
  VexaMakeForgetTemporary(c->outputName, c->tempName);
  VexaMakeWritersUnlock(c);
  VexaWorkerPoolClose(c->coder.pool);
  // A file discarded because it failed (not at the host's request) was never
  // made: its size is 0, so no host takes the close for a success.
  const bool failed = discard && !abort;
  std::memset(c, 0, sizeof *c);
  utilfree(c);
  return failed ? 0 : size;
}
