// What the graphics input's files share inside the library.
#pragma once
#include <cstdint>

#include "media/gfile/gfile.h"
#include "media/media_callback.h"

namespace vexa::media {

// True when a progress report's answer asks to stop.
inline bool Cancels(int32_t answer) {
  return (answer & 0xFF) != 0;
}

// The list's failure when it would open more entries than one call may.
inline constexpr char kGFileListTooLong[] = "The list names too many files to open in one call.";

// Case-blind comparison of the name's extension (with its dot) to ext.
bool GFileExtensionIs(const char* name, const char* ext);
bool GFileHasExtension(const char* name);

// What every open does once its kind is known (the direct kinds and lists
// alike): the file's size, and the warning for an AVI file of 2 GB or more.
void GFileFinishOpen(GFile* g, bool withFileSize);

// Per-kind open probes (open_kinds.cpp): each fills the record on success.
bool GFileOpenKavrin(GFile* g, const char* name);
bool GFileOpenVexa(GFile* g, const char* name);
bool GFileOpenAppended(GFile* g, const char* name);
bool GFileOpenStill(GFile* g, const char* name, uint32_t kind);
bool GFileOpenRaw(GFile* g, const char* name);
bool GFileOpenList(GFile* g, uint32_t depth);

// The walk over the record's list file or its own name.
uint32_t GFileListNextOf(GFile* g, char* name, int32_t* first, int32_t* last);

// GFileOpen with a nesting depth (lists of lists are bounded).
GFile* GFileOpenNested(const char* name, uint32_t flags, int32_t inN, int32_t inD, int32_t outN,
                       int32_t outD, int32_t scaleW, int32_t scaleH, int32_t windowX,
                       int32_t windowY, int32_t outputW, int32_t outputH, int32_t firstFrame,
                       int32_t lastFrame, uint32_t framesPerPalette, uint32_t paletteFirst,
                       uint32_t paletteColours, uint32_t shift, uint32_t systemColours,
                       uint32_t pass24, const char* paletteFile, const char* statusPrefix,
                       MediaCallback callback, uint32_t depth);
constexpr uint32_t kGFileMaxNesting = 8;

// The pipeline's frame step (get.cpp), used by lists and palette analysis.
bool GFileStepFrame(GFile* g, int32_t median, uint32_t soften, uint32_t levels, int32_t brightness,
                    float gamma, uint32_t darks);

// Recomputes the visible window of g against a scaled size (lists).
void GFileComputeWindow(GFile* g, uint32_t scaledWidth, uint32_t scaledHeight);

}  // namespace vexa::media

namespace vexa::media {
GFile* GFileOpenListEntry(GFile* g, const char* name, int32_t first, int32_t last);
void GFileRewindList(GFile* g);
// Closes a list's current entry; the list's frame pointers, which led into
// the entry's buffers, go with it.
void GFileCloseListEntry(GFile* g);
}  // namespace vexa::media
