// The AVI layer through the platform's AVIFile library.
#include <windows.h>
#include <vfw.h>

#include <cstring>

#include "media/ogfile/backends.h"

namespace vexa::ogfile {
namespace {

void Init() {
  static bool started = false;  // AVIFileInit once per process, on the host's one thread
  if (started) return;
  // Must run before AVIFileOpenA; the writer's create calls init just before createFile under the
  // same guard.
  AVIFileInit();
  started = true;
}

void* CreateFile(const char* path) {
  PAVIFILE file = nullptr;
  // Any nonzero result gives null, the one failure value the caller checks.
  if (AVIFileOpenA(&file, path, OF_CREATE | OF_WRITE, nullptr) != 0) return nullptr;
  return file;
}

void* CreateStream(void* file, const AviStreamSpec& spec) {
  AVISTREAMINFOA info;
  // Zeroing leaves every field the spec does not carry at 0.
  std::memset(&info, 0, sizeof info);
  info.fccType = spec.type;
  info.fccHandler = spec.handler;
  info.dwScale = spec.scale;
  info.dwRate = spec.rate;
  info.dwSuggestedBufferSize = spec.suggestedBuffer;
  info.dwSampleSize = spec.sampleSize;
  info.dwInitialFrames = spec.initialFrames;
  // -1 asks the stream for its default quality.
  info.dwQuality = DWORD(-1);
  // The frame rectangle runs from 0, 0 to right, bottom: a 640 by 480 spec gives 0, 0, 640, 480.
  SetRect(&info.rcFrame, 0, 0, spec.right, spec.bottom);
  PAVISTREAM stream = nullptr;
  if (AVIFileCreateStreamA(static_cast<PAVIFILE>(file), &stream, &info) != 0) return nullptr;
  return stream;
}

bool ChooseCompression(void* parent, void* stream, void** compressed) {
  *compressed = nullptr;
  AVICOMPRESSOPTIONS options;
  // The dialog starts from options that are all zero except the quality.
  std::memset(&options, 0, sizeof options);
  options.dwQuality = 9999;
  AVICOMPRESSOPTIONS* list[1] = {&options};
  PAVISTREAM streams[1] = {static_cast<PAVISTREAM>(stream)};
  // A false result (cancel) frees the options and returns false with *compressed still null.
  if (!AVISaveOptions(static_cast<HWND>(parent), 0, 1, streams, list)) {
    AVISaveOptionsFree(1, list);
    return false;
  }
  PAVISTREAM made = nullptr;
  // If no compressed stream can be made, the result is still true with *compressed null, and the
  // caller keeps writing to the plain stream.
  if (AVIMakeCompressedStream(&made, streams[0], &options, nullptr) == AVIERR_OK) *compressed = made;
  // The options are freed on both the cancel and the accept path.
  AVISaveOptionsFree(1, list);
  return true;
}

bool SetFormat(void* stream, int32_t position, const void* format, uint32_t bytes) {
  // A zero HRESULT is success; the format is cast from const only because the call takes a
  // non-const pointer.
  return AVIStreamSetFormat(static_cast<PAVISTREAM>(stream), position, const_cast<void*>(format),
                            LONG(bytes)) == 0;
}

bool Write(void* stream, int32_t position, int32_t samples, const void* data, uint32_t bytes,
           bool keyFrame, uint32_t* written) {
  // *written is the layer's byte count only when the call succeeded and reported more than 0
  // bytes, otherwise 0.
  LONG samplesWritten = 0, bytesWritten = 0;
  const HRESULT r =
      AVIStreamWrite(static_cast<PAVISTREAM>(stream), position, samples, const_cast<void*>(data),
                     LONG(bytes), keyFrame ? AVIIF_KEYFRAME : 0, &samplesWritten, &bytesWritten);
  *written = r == 0 && bytesWritten > 0 ? uint32_t(bytesWritten) : 0;
  return r == 0;
}

void ReleaseStream(void* stream) {
  // Null handles are skipped, so close can pass streams that were never made.
  if (stream) AVIStreamRelease(static_cast<PAVISTREAM>(stream));
}
void ReleaseFile(void* file) {
  if (file) AVIFileRelease(static_cast<PAVIFILE>(file));
}

// The entries follow the field order of AviOps.
const AviOps kVfw = {Init, CreateFile, CreateStream, ChooseCompression, SetFormat,
                     Write, ReleaseStream, ReleaseFile};

}  // namespace

const AviOps& PlatformAviOps() {
  return kVfw;
}

}  // namespace vexa::ogfile
