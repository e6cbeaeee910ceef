// What the output writer calls beneath it, as operation tables: the AVI
// file layer, the Flic writer and the still-image savers. Each has a default
// filled by its binding; tests put fakes in the same slots.
#pragma once
#include <cstdint>

#include "qelutil.h"

namespace vexa::ogfile {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

struct AviStreamSpec {
  uint32_t type;  // 'vids' or 'auds'
  uint32_t handler;
  uint32_t scale;
  uint32_t rate;
  uint32_t suggestedBuffer;
  uint32_t sampleSize;
  uint32_t initialFrames;
  int32_t right, bottom;  // the frame rectangle from 0, 0
};

struct AviOps {
  void (*init)();                         // once per process
  void* (*createFile)(const char* path);  // created for writing; null on failure
  void* (*createStream)(void* file, const AviStreamSpec& spec);  // null on failure
  // The compression dialog over the stream: false when the user cancels;
  // *compressed receives the compressed stream, or null when none was made.
  bool (*chooseCompression)(void* parent, void* stream, void** compressed);
  bool (*setFormat)(void* stream, int32_t position, const void* format, uint32_t bytes);
  bool (*write)(void* stream, int32_t position, int32_t samples, const void* data, uint32_t bytes,
                bool keyFrame, uint32_t* bytesWritten);
  // Each release is false when it finished the file and could not complete it.
  bool (*releaseStream)(void* stream);
  bool (*releaseFile)(void* file);
};

struct FlicOps {
  // name as the writer is to create it; period in 10-microsecond units when
  // negative. Null on failure.
  void* (*create)(const char* name, uint32_t width, uint32_t height, int32_t period);
  uint32_t (*putNext)(void* flic, const uint8_t* pixels, const uint8_t* palette);
  bool (*failed)(void* flic);     // the writer's sticky error flag
  uint64_t (*size)(void* flic);   // the file's current size
  uint32_t (*close)(void* flic);  // the final size
};

using StillSaver = int32_t(VEXA_WINAPI*)(const char* name, const QELImage* image, int32_t option);
struct StillOps {
  void (*init)();      // the kit, once per process
  StillSaver save[8];  // by output kind 1-7
};

// The tables in use; Set...(null) restores the default.
const AviOps& Avi();
const FlicOps& Flic();
const StillOps& Stills();
void SetAviOps(const AviOps* ops);
void SetFlicOps(const FlicOps* ops);
void SetStillOps(const StillOps* ops);

// The defaults, one binding each.
const AviOps& PlatformAviOps();
const FlicOps& PlatformFlicOps();

}  // namespace vexa::ogfile
