// OGFileClose: finishes the output and frees the writer.
#include <cstring>

#include "common/export_guard.h"
#include "common/memory.h"
#include "media/ogfile/backends.h"
#include "media/ogfile/ogfile.h"

using namespace vexa::ogfile;

static uint64_t OGFileCloseUnguarded(OGFile* file) {
  if (!file) return 0;
  Writer& w = *AsWriter(file);
  OGFile& f = w.pub;
  uint64_t size = 0;
  if (f.outputKind == OGFileKindFlic) {
    if (f.flic) size = Flic().close(f.flic);
    utilfree(w.flicRows);
  } else if (f.outputKind >= 16) {
    const AviOps& avi = Avi();
    if (w.heldSound) WriteHeldSound(w);  // sound without any frame
    // One guard: a crash ends the releases there.
    plat::Guarded([&] {
      if (f.videoStream) avi.releaseStream(f.videoStream);
      if (f.plainVideoStream) avi.releaseStream(f.plainVideoStream);
      if (f.soundStream) avi.releaseStream(f.soundStream);
      if (f.aviFile) avi.releaseFile(f.aviFile);
    });
    utilfree(f.dib);
    size = qelfilesize(f.name);
  } else {
    freeimage(&f.imageDescriptor);
    size = f.bytesWritten;
  }
  std::memset(&w, 0, sizeof w);
  utilfree(&w);
  return size;
}

VEXA_EXTERN_C uint64_t VEXA_WINAPI OGFileClose(OGFile* file) {
  return vexa::GuardExport(uint64_t(0), [&] { return OGFileCloseUnguarded(file); });
}
