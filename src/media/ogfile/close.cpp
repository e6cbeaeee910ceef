// OGFileClose: finishes the output and frees the writer.
#include <cstring>

#include "common/export_guard.h"
#include "common/memory.h"
#include "media/ogfile/backends.h"
#include "media/ogfile/ogfile.h"
#include "platform/file.h"
#include "platform/file_output.h"

using namespace vexa::ogfile;

namespace {

// A chunk's id: four printable characters (a block never written reads as
// zeros).
bool ChunkId(const uint8_t* id) {
  for (int i = 0; i < 4; ++i)
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  return true;
}

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// True when the file holds every chunk its RIFF forms claim, each form's
// chunks following one another to its end: a system back-end may drop a
// failed write (a full disk) without saying so, leaving a cut file or one
// whose header never came.
bool AviWhole(const char* name) {
  plat::File* in = plat::FileOpen(name, plat::kFileRead, plat::FileShare::kReadWrite,
                                  plat::FileMode::kOpenExisting);
  if (!in) return false;
  const int64_t size = plat::FileSize(in);
  auto read = [&](int64_t at, uint8_t* to, uint32_t n) {
    uint32_t got = 0;
    return plat::FileSeek(in, at) && plat::FileRead(in, to, n, &got) && got == n;
  };
  bool whole = size >= 12;
  for (int64_t form = 0; whole && form < size;) {
    uint8_t head[12];
    const bool riff = read(form, head, 12) && std::memcmp(head, "RIFF", 4) == 0;
    if (form > 0 && !riff) break;  // what follows the forms (padding) is no form
    whole = riff && ChunkId(head + 8);
    const int64_t end = form + 8 + int64_t(Le32(head + 4));
    whole = whole && end <= size;
    for (int64_t at = form + 12; whole && at < end;) {
      whole = end - at >= 8 && read(at, head, 8) && ChunkId(head);
      const uint32_t bytes = Le32(head + 4);
      at += 8 + int64_t(bytes) + (bytes & 1);
      whole = whole && at <= end + (bytes & 1);
    }
    form = end + (end & 1);
  }
  plat::FileClose(in);
  return whole;
}

bool ReplaceOutput(const char* temporary, const char* output) {
  try {
    return plat::FileReplace(temporary, output);
  } catch (...) {
    return false;  // no memory to follow the output's name: the earlier file stays
  }
}

}  // namespace

static uint64_t OGFileCloseUnguarded(OGFile* file) {
  if (!file) return 0;
  Writer& w = *AsWriter(file);
  OGFile& f = w.pub;
  uint64_t size = 0;
  if (f.outputKind == OGFileKindFlic) {
    // The header at least is written: a size of 0 is a file not finished.
    if (f.flic && (size = Flic().close(f.flic)) == 0) MarkWriteError(w);
    utilfree(w.flicRows);
  } else if (f.outputKind >= 16) {
    const AviOps& avi = Avi();
    if (w.heldSound) WriteHeldSound(w);  // sound without any frame
    // One guard: a crash ends the releases there, quietly: the file is
    // then not judged. The release that finishes the file (header, index)
    // tells whether it could, and the file's sizes must match its length.
    bool whole = true;
    const bool released = plat::Guarded([&] {
      if (f.videoStream) whole &= avi.releaseStream(f.videoStream);
      if (f.plainVideoStream) whole &= avi.releaseStream(f.plainVideoStream);
      if (f.soundStream) whole &= avi.releaseStream(f.soundStream);
      if (f.aviFile) whole &= avi.releaseFile(f.aviFile);
    });
    utilfree(f.dib);
    const char* written = w.aviWritten;
    const bool temporary = written[0] && std::strcmp(written, f.name) != 0;
    size = qelfilesize(written);
    if (!whole || (released && f.aviFile && !AviWhole(written))) {
      MarkWriteError(w);  // a file without its header or index is no AVI
      size = 0;
    }
    // The whole temporary takes the output's place in one step; otherwise it
    // goes and an earlier file keeps its bytes.
    if (temporary && size != 0 && !ReplaceOutput(written, f.name)) {
      MarkWriteError(w);
      size = 0;
    }
    if (temporary && size == 0) plat::FileDelete(written);
    if (temporary) plat::KeepOnInterrupt(written);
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
