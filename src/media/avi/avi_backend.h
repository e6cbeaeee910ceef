// The operation table behind the AVI layer. Every handle starts with the
// table of the back-end that made it; the layer's calls go through it.
#pragma once
#include "media/avi/avi.h"

namespace vexa::avi {

struct AviBackend {
  const char* name;
  void (*init)();
  AviFile* (*fileOpen)(const char* name, AviOpenMode mode);
  bool (*fileInfo)(AviFile* file, AviFileInfo* info);
  AviStream* (*fileCreateStream)(AviFile* file, const AviStreamInfo* info);
  bool (*fileRelease)(AviFile* file);  // false: a written file was not completed
  AviStream* (*streamOpenFromFile)(const char* name, uint32_t type, uint32_t number);
  bool (*streamInfo)(AviStream* stream, AviStreamInfo* info);
  bool (*streamReadFormat)(AviStream* stream, int32_t position, void* format, int32_t* size);
  bool (*streamRead)(AviStream* stream, int32_t start, int32_t samples, void* buffer,
                     int32_t bufferSize, int32_t* bytes, int32_t* samplesRead);
  bool (*streamBroken)(AviStream* stream, AviStreamBreak* at);
  AviGetFrame* (*getFrameOpen)(AviStream* stream);
  const void* (*getFrame)(AviGetFrame* getFrame, int32_t position);
  void (*getFrameClose)(AviGetFrame* getFrame);
  bool (*streamSetFormat)(AviStream* stream, int32_t position, const void* format, int32_t size);
  bool (*streamWrite)(AviStream* stream, int32_t start, int32_t samples, const void* buffer,
                      int32_t bytes, uint32_t flags, int32_t* samplesWritten,
                      int32_t* bytesWritten);
  AviStream* (*makeCompressedStream)(AviStream* plain, const AviCompressOptions* options);
  bool (*streamRelease)(AviStream* stream);  // as fileRelease
};

struct AviFile {
  const AviBackend* backend;
};
struct AviStream {
  const AviBackend* backend;
};
struct AviGetFrame {
  const AviBackend* backend;
};

// True when a stream information is usable for reading: a rate, a scale and
// a length that are not 0.
inline bool AviStreamInfoUsable(const AviStreamInfo& info) {
  return info.rate != 0 && info.scale != 0 && info.length != 0;
}

}  // namespace vexa::avi
