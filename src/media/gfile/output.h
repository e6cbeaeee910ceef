// The output frame: allocation, the row converters and the window copy.
#pragma once
#include "media/gfile/gfile.h"

namespace vexa::media {

// Allocates the output buffer on first use (cleared; rows rounded up to 4).
bool GFileAllocOutput(GFile* g);

enum class GFileConverter {
  kTrueColour,  // by current bits
  kCopy8,       // indices as they are (4-bit: the nibbles)
  kRemap,       // through the remap table
  kNearest,     // 16, 24, 32 bits through the nearest-colour search
};

// Converts the visible window of the current frame into the output buffer.
void GFileWriteOutput(GFile* g, GFileConverter converter);

}  // namespace vexa::media
