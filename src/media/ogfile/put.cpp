// OGFilePut: the next frame into a still file, the Flic writer or the AVI
// video stream.
#include <algorithm>
#include <cstring>

#include "common/export_guard.h"
#include "media/ogfile/backends.h"
#include "media/ogfile/frame.h"
#include "media/ogfile/ogfile.h"

namespace vexa::ogfile {
namespace {

int32_t StillOption(const OGFile& f) {
  switch (f.outputKind) {
    case OGFileKindJpg:
      return int32_t(f.jpegQuality);
    case OGFileKindTga:  // run-length coded
    case OGFileKindTif:  // LZW
      return 1;
    default:
      return 0;
  }
}

// Appends text to area at *used, cut at the area's end.
void Append(char (&area)[1024], size_t* used, const char* text) {
  const size_t n = std::min(std::strlen(text), sizeof area - 1 - *used);
  std::memcpy(area + *used, text, n);
  *used += n;
  area[*used] = 0;
}

void PutStill(Writer& w, const uint8_t* pixels) {
  OGFile& f = w.pub;
  char name[1024];
  const uint32_t number = f.frameCounter++;
  if (!NumberedName(f.name, w.still, number, name, sizeof name)) {
    MarkWriteError(w);
    return;
  }
  CopyToImage(f, pixels, w.palette);
  const StillOps& kit = Stills();
  kit.init();
  // A failed save keeps the earlier file of that name: it is not counted.
  if (kit.save[f.outputKind](name, &f.imageDescriptor, StillOption(f)) != 0)
    MarkWriteError(w);
  else
    f.bytesWritten += qelfilesize(name);
  const char* shown = NameOf(name);
  // The first still names itself; later ones show "first to this one".
  size_t used = 0;
  if (number == 0) {
    Append(f.firstFile, &used, shown);
    used = 0;
    Append(f.shownName, &used, shown);
  } else {
    Append(f.shownName, &used, f.firstFile);
    Append(f.shownName, &used, " to ");
    Append(f.shownName, &used, shown);
  }
}

void PutFlic(Writer& w, const uint8_t* pixels, const uint8_t* palette) {
  OGFile& f = w.pub;
  const FlicOps& flic = Flic();
  CopyToFlicRows(w, pixels);
  // The first frame always carries a palette (the ring frame needs one).
  if (!palette && f.frameCounter == 0) palette = w.palette;
  flic.putNext(f.flic, w.flicRows, palette);
  if (flic.failed(f.flic)) MarkWriteError(w);
  f.bytesWritten = flic.size(f.flic);
  ++f.frameCounter;
}

void PutAvi(Writer& w, const uint8_t* pixels) {
  OGFile& f = w.pub;
  if (!f.aviReady) return;
  const AviOps& avi = Avi();
  CopyToDib(f, pixels, w.palette);
  const DibHeader& header = Dib(f);
  const uint8_t* bits = f.dib + DibFormatBytes(f);
  bool formatSet = false, written = false;
  uint32_t bytes = 0;
  const bool ran = plat::Guarded([&] {
    formatSet = avi.setFormat(f.videoStream, int32_t(f.frameCounter), f.dib, DibFormatBytes(f));
    if (!formatSet) return;
    w.videoFormatSet = true;
    const int32_t position = int32_t(f.frameCounter++);
    written = avi.write(f.videoStream, position, 1, bits, header.sizeImage, true, &bytes);
  });
  if (!ran) {
    if (FrameCrashNotice().First()) Report(f.callback, kFrameCrash, kReportWarning);
    Report(f.callback, kWriteFrameProgress, kReportProgress);
    f.writeError = 1;
    return;
  }
  if (!formatSet || !written) MarkWriteError(w);
  f.bytesWritten += bytes;
  // Sound put ahead of the first frame follows it, now that the video format
  // carries the frame's own palette.
  if (w.heldSound) WriteHeldSound(w);
}

}  // namespace
}  // namespace vexa::ogfile

using namespace vexa::ogfile;

static void OGFilePutUnguarded(OGFile* file, const void* pixels, const uint8_t* palette) {
  if (!file || !pixels) return;
  Writer& w = *AsWriter(file);
  if (!file->input32 && palette) std::memcpy(w.palette, palette, sizeof w.palette);
  const auto* p = static_cast<const uint8_t*>(pixels);
  if (file->outputKind == OGFileKindFlic)
    PutFlic(w, p, file->input32 ? nullptr : palette);
  else if (file->outputKind >= 16)
    PutAvi(w, p);
  else
    PutStill(w, p);
}

VEXA_EXTERN_C void VEXA_WINAPI OGFilePut(OGFile* file, const void* pixels, const uint8_t* palette) {
  vexa::GuardExport([&] { OGFilePutUnguarded(file, pixels, palette); });
}
