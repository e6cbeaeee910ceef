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
    // One guard: a crash ends the releases there. The release that
    // finishes the file (header, index) tells whether it could.
    bool whole = true;
    plat::Guarded([&] {
      if (f.videoStream) whole &= avi.releaseStream(f.videoStream);
      if (f.plainVideoStream) whole &= avi.releaseStream(f.plainVideoStream);
      if (f.soundStream) whole &= avi.releaseStream(f.soundStream);
      if (f.aviFile) whole &= avi.releaseFile(f.aviFile);
    });
    utilfree(f.dib);
    if (whole) {
      size = qelfilesize(f.name);
    } else {
      MarkWriteError(w);  // a file without its header or index is no AVI
    }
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
