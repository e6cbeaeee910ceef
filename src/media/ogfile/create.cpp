// OGFileCreate: the kind from the name, the overwrite question, and the
// set-up of each kind (Flic writer, AVI file with its video stream, kit image
// with the numbered names).
#include <cstring>
#include <string>

#include "common/export_guard.h"
#include "common/memory.h"
#include "media/ogfile/backends.h"
#include "media/ogfile/frame.h"
#include "media/ogfile/naming.h"
#include "media/ogfile/ogfile.h"
#include "platform/file_output.h"
#include "platform/profile.h"

namespace vexa::ogfile {
namespace {

constexpr uint32_t kMaxSide = 32767;
constexpr size_t kMaxPathChars = 763;

// Unless told to replace, an existing output must be agreed to; a refusal is
// reported as kind 3.
bool MayWrite(const OGFile& f, const char* name, uint32_t flags) {
  if (flags & OGFileReplaceExisting) return true;
  if (overwrite(name, flags & OGFileAskWithBox)) return true;
  Report(f.callback, nullptr, kReportOverwriteRefused);
  return false;
}

void CopyText(char (&area)[1024], const char* text) {
  const size_t n = std::strlen(text);  // callers have checked it fits
  std::memcpy(area, text, n + 1);
}

void Free(Writer* w) {
  std::memset(w, 0, sizeof *w);
  utilfree(w);
}

bool CreateFlic(Writer& w, const char* path, uint32_t flags) {
  OGFile& f = w.pub;
  // The Flic writer gives a name without extension ".flc": that file is the
  // one the question is about.
  char flicName[1024 + 8];
  std::memcpy(flicName, path, std::strlen(path) + 1);
  if (!HasExtension(flicName)) std::strcat(flicName, ".flc");
  if (!MayWrite(f, flicName, flags)) return false;
  if (!f.rateNumerator || !f.rateDenominator) {
    Report(f.callback, kFlicCreateError, kReportError);
    return false;
  }
  w.flicWidth = (f.width + 3) & ~3u;
  w.flicRows = static_cast<uint8_t*>(utilmalloc(w.flicWidth * f.height));
  if (!w.flicRows) {
    Report(f.callback, kOutOfMemory, kReportError);
    return false;
  }
  std::memset(w.flicRows, 0, size_t(w.flicWidth) * f.height);
  uint64_t period = 100000ull * f.rateDenominator / f.rateNumerator;
  if (period > 0x7FFFFFFF) period = 0x7FFFFFFF;
  f.flic = Flic().create(path, w.flicWidth, f.height, -int32_t(period));
  if (!f.flic) {
    utilfree(w.flicRows);
    w.flicRows = nullptr;
    Report(f.callback, kFlicCreateError, kReportError);
    return false;
  }
  CopyText(f.shownName, path);
  return true;
}

// Undoes a partly made AVI output: the streams and file released, the DIB
// freed and the temporary the layer wrote removed. The output itself is never
// touched: an earlier file there keeps its bytes.
void DropAvi(Writer& w) {
  OGFile& f = w.pub;
  const AviOps& avi = Avi();
  plat::Guarded([&] {
    if (f.plainVideoStream) avi.releaseStream(f.plainVideoStream);
    if (f.videoStream) avi.releaseStream(f.videoStream);
    if (f.aviFile) avi.releaseFile(f.aviFile);
  });
  f.plainVideoStream = f.videoStream = f.aviFile = nullptr;
  utilfree(f.dib);
  f.dib = nullptr;
  if (w.aviWritten[0] && std::strcmp(w.aviWritten, f.name) != 0) {
    plat::FileDelete(w.aviWritten);
    plat::KeepOnInterrupt(w.aviWritten);
  }
  w.aviWritten[0] = 0;
}

bool AviFails(Writer& w, const char* crashText) {
  if (crashText) Report(w.pub.callback, crashText, kReportError);
  Report(w.pub.callback, kAviCreateError, kReportError);
  DropAvi(w);
  return false;
}

// The file the AVI layer writes: a new temporary beside the output, or a
// device itself.
bool MakeAviTemporary(Writer& w, const char* path) {
  if (plat::FileIsDevice(path)) {
    std::memcpy(w.aviWritten, path, std::strlen(path) + 1);
    return true;
  }
  std::string temporary;
  plat::File* made = plat::FileCreateBeside(path, &temporary);
  if (!made) return false;
  plat::FileClose(made);  // the layer opens it by name
  if (temporary.size() >= sizeof w.aviWritten) {
    plat::FileDelete(temporary.c_str());
    return false;
  }
  std::memcpy(w.aviWritten, temporary.c_str(), temporary.size() + 1);
  // Removed should the process be interrupted while it is ours.
  plat::RemoveOnInterrupt(w.aviWritten);
  return true;
}

bool CreateAvi(Writer& w, void* parent, const char* path, uint32_t flags) {
  OGFile& f = w.pub;
  if (!MayWrite(f, path, flags)) return false;
  if (!f.rateNumerator || !f.rateDenominator) {
    Report(f.callback, kAviCreateError, kReportError);
    return false;
  }
  // The layer writes a temporary of our own that replaces the output in one
  // step at the close: an earlier file keeps its bytes until then, and a
  // failed or cancelled create leaves it as it was. A file its user may not
  // write is refused as it stands.
  if (!plat::FileMayWrite(path) || !MakeAviTemporary(w, path)) {
    Report(f.callback, kAviCreateError, kReportError);
    return false;
  }
  const AviOps& avi = Avi();
  void* file = nullptr;
  if (!plat::Guarded([&] {
        avi.init();
        file = avi.createFile(w.aviWritten);
      }))
    return AviFails(w, kAviSystemCrash);
  f.aviFile = file;
  if (!f.aviFile) return AviFails(w, nullptr);
  if (!BuildDib(f)) {
    Report(f.callback, kOutOfMemory, kReportError);
    DropAvi(w);
    return false;
  }
  const AviStreamSpec video = {FourCC('v', 'i', 'd', 's'),
                               FourCC('M', 'S', 'V', 'C'),
                               f.rateDenominator,
                               f.rateNumerator,
                               Dib(f).sizeImage,
                               0,
                               0,
                               int32_t(f.width),
                               int32_t(f.height)};
  void* stream = nullptr;
  if (!plat::Guarded([&] { stream = avi.createStream(f.aviFile, video); }))
    return AviFails(w, kAviSystemCrash);
  if (!stream) return AviFails(w, nullptr);
  f.videoStream = stream;
  void* compressed = nullptr;
  bool accepted = false;
  if (!plat::Guarded([&] { accepted = avi.chooseCompression(parent, stream, &compressed); }))
    return AviFails(w, kAviCodecCrash);
  if (!accepted) return AviFails(w, nullptr);
  if (compressed) {
    f.plainVideoStream = stream;
    f.videoStream = compressed;
  }
  f.aviReady = 1;
  CopyText(f.shownName, path);
  return true;
}

bool CreateStills(Writer& w, const char* path, const char* extension, uint32_t flags) {
  OGFile& f = w.pub;
  if (f.outputKind == OGFileKindJpg)
    f.jpegQuality = uint32_t(plat::ProfileGetInt("QEL Video Tools", "JPEGLevel", 100));
  if (!BuildStillPattern(path, extension, f.frames, f.name, sizeof f.name, &w.still)) {
    Report(f.callback, kNameTooLong, kReportError);
    return false;
  }
  char first[1024];
  NumberedName(f.name, w.still, 0, first, sizeof first);
  if (!MayWrite(f, first, flags)) return false;
  if (allocimage(&f.imageDescriptor, f.width, f.height, f.outputBits) != 0) {
    Report(f.callback, kOutOfMemory, kReportError);
    return false;
  }
  f.image = &f.imageDescriptor;
  const uint32_t pitch = f.imageDescriptor.pitch;
  f.imageFirstRow = f.imageDescriptor.pixels + size_t(f.height - 1) * pitch;
  f.imagePitch = -int32_t(pitch);
  return true;
}

// Gives back what a create that stopped part-way made, of any kind.
void Undo(Writer& w) {
  OGFile& f = w.pub;
  if (f.flic) Flic().close(f.flic);
  f.flic = nullptr;
  utilfree(w.flicRows);
  w.flicRows = nullptr;
  if (f.aviFile || f.videoStream || f.dib || w.aviWritten[0]) DropAvi(w);
  freeimage(&f.imageDescriptor);
}

}  // namespace
}  // namespace vexa::ogfile

using namespace vexa::ogfile;

static OGFile* CreateInto(Writer* w, void* parent, const char* path, uint32_t frames,
                          uint32_t rateNumerator, uint32_t rateDenominator, uint32_t width,
                          uint32_t height, uint32_t inputPitch, MediaCallback callback,
                          uint32_t flags, uint32_t depth);

static OGFile* OGFileCreateUnguarded(void* parent, const char* path, uint32_t frames,
                                     uint32_t rateNumerator, uint32_t rateDenominator,
                                     uint32_t width, uint32_t height, uint32_t inputPitch,
                                     MediaCallback callback, uint32_t flags, uint32_t depth) {
  auto* w = static_cast<Writer*>(utilmalloc(sizeof(Writer)));
  if (!w) {
    Report(callback, kOutOfMemory, kReportError);
    return nullptr;
  }
  std::memset(w, 0, sizeof *w);
  try {
    return CreateInto(w, parent, path, frames, rateNumerator, rateDenominator, width, height,
                      inputPitch, callback, flags, depth);
  } catch (...) {
    // Out of memory part-way: what was made goes, the record with it.
    Undo(*w);
    Report(callback, kOutOfMemory, kReportError);
    Free(w);
    return nullptr;
  }
}

// Fills the zeroed record w; frees it and returns null on failure.
static OGFile* CreateInto(Writer* w, void* parent, const char* path, uint32_t frames,
                          uint32_t rateNumerator, uint32_t rateDenominator, uint32_t width,
                          uint32_t height, uint32_t inputPitch, MediaCallback callback,
                          uint32_t flags, uint32_t depth) {
  OGFile& f = w->pub;
  f.width = width;
  f.height = height;
  f.frames = frames;
  f.rateNumerator = rateNumerator;
  f.rateDenominator = rateDenominator;
  f.inputPitch = inputPitch;
  f.callback = callback;
  f.input32 = (depth & 7) ? 0 : 1;
  f.outputBits = f.input32 ? 24 : 8;
  f.jpegQuality = 100;
  for (int i = 0; i < 256; ++i)
    w->palette[3 * i] = w->palette[3 * i + 1] = w->palette[3 * i + 2] = uint8_t(i);

  if (!path) path = "";
  // The path functions take full paths of up to 763 characters.
  if (std::strlen(path) > kMaxPathChars) {
    Report(f.callback, kNameTooLong, kReportError);
    Free(w);
    return nullptr;
  }
  // The extension as the path spells it, and upper-cased for the choice.
  char extension[1024 + 8];
  std::memcpy(extension, path, std::strlen(path) + 1);
  GetFilePieces(extension, 0, 0, 0, 1);
  char upper[sizeof extension];
  size_t n = 0;
  for (; extension[n]; ++n)
    upper[n] = extension[n] >= 'a' && extension[n] <= 'z' ? char(extension[n] - 32) : extension[n];
  upper[n] = 0;

  KindChoice choice;
  if (!ChooseKind(upper, f.outputBits, &choice)) {
    if (!(flags & OGFileAskWithBox)) Report(f.callback, kUnsupported, kReportError);
    Free(w);
    return nullptr;
  }
  if (!width || !height || width > kMaxSide || height > kMaxSide) {
    Report(f.callback, kBadSize, kReportError);
    Free(w);
    return nullptr;
  }
  f.outputKind = choice.kind;
  f.outputBits = choice.outputBits;
  bool made = false;
  if (choice.kind == OGFileKindFlic) {
    CopyText(f.name, path);
    made = CreateFlic(*w, path, flags);
  } else if (choice.kind >= 16) {
    CopyText(f.name, path);
    made = CreateAvi(*w, parent, path, flags);
  } else {
    made = CreateStills(*w, path, extension, flags);
  }
  if (!made) {
    Free(w);
    return nullptr;
  }
  return &f;
}

VEXA_EXTERN_C OGFile* VEXA_WINAPI OGFileCreate(void* parent, const char* path, uint32_t frames,
                                               uint32_t rateNumerator, uint32_t rateDenominator,
                                               uint32_t width, uint32_t height, uint32_t inputPitch,
                                               MediaCallback callback, uint32_t flags,
                                               uint32_t depth) {
  return vexa::GuardExport(
      [&] {
        vexa::media::Report(callback, kOutOfMemory, vexa::media::kReportError);
        return static_cast<OGFile*>(nullptr);
      },
      [&] {
        return OGFileCreateUnguarded(parent, path, frames, rateNumerator, rateDenominator, width,
                                     height, inputPitch, callback, flags, depth);
      });
}
