// The writer's AVI calls over the AVI layer (the platform's AVIFile on
// Windows, our own RIFF writer elsewhere).
#include "media/avi/avi.h"
#include "media/ogfile/backends.h"

namespace vexa::ogfile {
namespace {

using namespace vexa::avi;

void Init() {
  AviInit();
}

void* CreateFile(const char* path) {
  return AviFileOpen(path, kAviOpenCreateWrite);
}

void* CreateStream(void* file, const AviStreamSpec& spec) {
  // Fields not set from spec stay zero from the value-initialisation.
  AviStreamInfo info = {};
  info.type = spec.type;
  info.handler = spec.handler;
  info.scale = spec.scale;
  info.rate = spec.rate;
  info.suggestedBufferSize = spec.suggestedBuffer;
  info.sampleSize = spec.sampleSize;
  info.initialFrames = spec.initialFrames;
  info.quality = 0xFFFFFFFF;
  info.frame = {0, 0, spec.right, spec.bottom};
  return AviFileCreateStream(static_cast<AviFile*>(file), &info);
}

// The compressor options dialog with the options zeroed but the quality, then
// the compressed stream when the user accepts.
bool ChooseCompression(void* parent, void* stream, void** compressed) {
  *compressed = nullptr;
  AviCompressOptions options = {};
  options.quality = 9999;
  auto* plain = static_cast<AviStream*>(stream);
#ifdef _WIN32
  // The Windows build uses the system dialog, whose filled options are released only after the
  // compressed stream is made.
  const bool accepted = AviSystemSaveOptions(parent, 0, plain, &options);
#else
  const bool accepted = AviSaveOptions(parent, 0, plain, &options);
#endif
  // A declined dialog returns false and leaves *compressed null.
  if (!accepted) return false;
  *compressed = AviMakeCompressedStream(plain, &options);
#ifdef _WIN32
  AviSystemSaveOptionsFree(&options);
#endif
  // Returns true even if AviMakeCompressedStream gave null, so callers check *compressed
  // themselves.
  return true;
}

bool SetFormat(void* stream, int32_t position, const void* format, uint32_t bytes) {
  return AviStreamSetFormat(static_cast<AviStream*>(stream), position, format, int32_t(bytes));
}

bool Write(void* stream, int32_t position, int32_t samples, const void* data, uint32_t bytes,
           bool keyFrame, uint32_t* written) {
  int32_t bytesWritten = 0;
  // *written gets the layer's count only when the write succeeded with a positive byte count,
  // otherwise 0; the return value still reports the call's own success.
  const bool ok =
      AviStreamWrite(static_cast<AviStream*>(stream), position, samples, data, int32_t(bytes),
                     keyFrame ? kAviKeyFrame : 0, nullptr, &bytesWritten);
  *written = ok && bytesWritten > 0 ? uint32_t(bytesWritten) : 0;
  return ok;
}

bool ReleaseStream(void* stream) {
  return AviStreamRelease(static_cast<AviStream*>(stream));
}
bool ReleaseFile(void* file) {
  return AviFileRelease(static_cast<AviFile*>(file));
}

// Aggregate initialisation is positional, so these entries must follow the order of AviOps's
// members.
const AviOps kLayer = {Init,      CreateFile, CreateStream,  ChooseCompression,
                       SetFormat, Write,      ReleaseStream, ReleaseFile};

}  // namespace

// Every caller gets the same static table, which lives for the whole program.
const AviOps& PlatformAviOps() {
  return kLayer;
}

}  // namespace vexa::ogfile
