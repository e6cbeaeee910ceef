// The AVI layer's calls: the chosen back-end for opens, the handle's own
// back-end afterwards, and the compressor options hook.
#include <atomic>
#include <cstring>

#include "media/avi/avi_backend.h"

namespace vexa::avi {
namespace {

// The explicit back-end choice. Null means none was made, so AviCurrentBackend falls back; it is
// atomic so a selection from one thread and lookups on another do not race.
std::atomic<const AviBackend*> g_selected{nullptr};
// The installed options hook; null means AviSaveOptions uses AviDefaultSaveOptions.
std::atomic<AviSaveOptionsHook> g_saveOptions{nullptr};

}  // namespace

// Picks the back-end in this order: the explicit selection, then the system back-end (null outside
// Windows builds), then the RIFF back-end, so the result is never null.
const AviBackend* AviCurrentBackend() {
  if (const AviBackend* b = g_selected.load()) return b;
  if (const AviBackend* b = AviSystemBackend()) return b;
  return AviRiffBackend();
}

void AviSelectBackend(const AviBackend* backend) {
  g_selected.store(backend);
}

// Initialises only the back-end current at this moment; a back-end selected afterwards is not
// initialised by this call.
void AviInit() {
  AviCurrentBackend()->init();
}

// Only opens consult the current back-end. Every later call goes through the handle's own backend
// field, so changing the selection leaves open handles on the back-end that made them.
AviFile* AviFileOpen(const char* name, AviOpenMode mode) {
  if (!name) return nullptr;
  return AviCurrentBackend()->fileOpen(name, mode);
}

bool AviFileInfoGet(AviFile* file, AviFileInfo* info) {
  return file && info && file->backend->fileInfo(file, info);
}

AviStream* AviFileCreateStream(AviFile* file, const AviStreamInfo* info) {
  return file && info ? file->backend->fileCreateStream(file, info) : nullptr;
}

// Releasing null counts as success, as does any release the back-end reports as complete.
bool AviFileRelease(AviFile* file) {
  return !file || file->backend->fileRelease(file);
}

AviStream* AviStreamOpenFromFile(const char* name, uint32_t type, uint32_t number) {
  if (!name) return nullptr;
  return AviCurrentBackend()->streamOpenFromFile(name, type, number);
}

bool AviStreamInfoGet(AviStream* stream, AviStreamInfo* info) {
  return stream && info && stream->backend->streamInfo(stream, info);
}

// Start and length are read from the stream information, so any failure there, including a null
// stream, gives -1.
int32_t AviStreamStart(AviStream* stream) {
  AviStreamInfo info;
  return AviStreamInfoGet(stream, &info) ? static_cast<int32_t>(info.start) : -1;
}

int32_t AviStreamLength(AviStream* stream) {
  AviStreamInfo info;
  return AviStreamInfoGet(stream, &info) ? static_cast<int32_t>(info.length) : -1;
}

bool AviStreamReadFormat(AviStream* stream, int32_t position, void* format, int32_t* size) {
  return stream && size && stream->backend->streamReadFormat(stream, position, format, size);
}

// The back-end always writes into the locals b and s, even when the caller passed null counts; on
// failure the caller's counts are set to 0 rather than left as they were.
bool AviStreamRead(AviStream* stream, int32_t start, int32_t samples, void* buffer,
                   int32_t bufferSize, int32_t* bytes, int32_t* samplesRead) {
  int32_t b = 0, s = 0;
  const bool ok =
      stream && stream->backend->streamRead(stream, start, samples, buffer, bufferSize, &b, &s);
  if (bytes) *bytes = ok ? b : 0;
  if (samplesRead) *samplesRead = ok ? s : 0;
  return ok;
}

bool AviStreamBroken(AviStream* stream, AviStreamBreak* at) {
  return stream && at && stream->backend->streamBroken(stream, at);
}

AviGetFrame* AviStreamGetFrameOpen(AviStream* stream) {
  return stream ? stream->backend->getFrameOpen(stream) : nullptr;
}

const void* AviStreamGetFrame(AviGetFrame* getFrame, int32_t position) {
  return getFrame ? getFrame->backend->getFrame(getFrame, position) : nullptr;
}

void AviStreamGetFrameClose(AviGetFrame* getFrame) {
  if (getFrame) getFrame->backend->getFrameClose(getFrame);
}

// A null format or a size of 0 or less is refused before the back-end sees it.
bool AviStreamSetFormat(AviStream* stream, int32_t position, const void* format, int32_t size) {
  return stream && format && size > 0 &&
         stream->backend->streamSetFormat(stream, position, format, size);
}

// A null buffer passes only with 0 bytes, so the back-end never reads through null.
bool AviStreamWrite(AviStream* stream, int32_t start, int32_t samples, const void* buffer,
                    int32_t bytes, uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten) {
  int32_t s = 0, b = 0;
  const bool ok =
      stream && bytes >= 0 && (buffer || bytes == 0) &&
      stream->backend->streamWrite(stream, start, samples, buffer, bytes, flags, &s, &b);
  if (samplesWritten) *samplesWritten = ok ? s : 0;
  if (bytesWritten) *bytesWritten = ok ? b : 0;
  return ok;
}

AviStream* AviMakeCompressedStream(AviStream* plain, const AviCompressOptions* options) {
  return plain && options ? plain->backend->makeCompressedStream(plain, options) : nullptr;
}

bool AviStreamRelease(AviStream* stream) {
  return !stream || stream->backend->streamRelease(stream);
}

void AviSetSaveOptionsHook(AviSaveOptionsHook hook) {
  g_saveOptions.store(hook);
}

// Zeroes the whole options record except the caller's quality, leaving format and parameters null.
// The type comes from the stream information, or is video when that cannot be read.
bool AviDefaultSaveOptions(void*, uint32_t, AviStream* stream, AviCompressOptions* options) {
  if (!options) return false;
  AviStreamInfo info{};
  const uint32_t quality = options->quality;
  std::memset(options, 0, sizeof *options);
  options->type = AviStreamInfoGet(stream, &info) ? info.type : kStreamTypeVideo;
  options->handler = kHandlerUncompressed;
  options->quality = quality;
  return true;
}

// The hook is loaded once, so a concurrent AviSetSaveOptionsHook cannot change it between the null
// test and the call.
bool AviSaveOptions(void* parent, uint32_t flags, AviStream* stream, AviCompressOptions* options) {
  AviSaveOptionsHook hook = g_saveOptions.load();
  if (!hook) hook = AviDefaultSaveOptions;
  return hook(parent, flags, stream, options);
}

}  // namespace vexa::avi
