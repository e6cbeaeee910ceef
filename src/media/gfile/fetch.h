// Fetching one input frame by kind (the current frame's base, pitch, bits,
// palette and frame bytes), with the crash guards and their notices.
#pragma once
#include "media/gfile/gfile.h"
#include "media/gfile/pipeline.h"

namespace vexa::media {

enum class GFileFetchResult {
  kFrame,    // the current frame is set
  kCrashed,  // a platform reader crashed: this output frame keeps the previous output
  kNoMemory,
  kFailed,  // nothing could be fetched (the current frame stays as it was)
  kBroken,  // the movie broke before this frame: the input has ended (reported)
};

// Fetches the next input frame; *paletteChanged tells whether an 8-bit
// frame brought a different palette.
GFileFetchResult GFileFetch(GFile* g, const GFileFilterArgs& args, bool* paletteChanged);

// Copies n palette entries given as blue, green, red, unused into the source
// palette; true when any changed.
bool GFilePaletteChanged(GFile* g, const uint8_t* bgr0, uint32_t n);

// Reports that a movie input broke part-way: frame is the 1-based input
// frame where it broke, counted from the start of the file.
void GFileReportBreak(GFile* g, uint64_t frame, bool damaged);

// The crash notices, once per process each; tests clear them.
void GFileResetCrashNotices();

}  // namespace vexa::media
