// The palettised output: when palettes are built, copied or remapped, and
// the converter that the output copy uses.
#pragma once
#include "media/gfile/output.h"
#include "media/gfile/pipeline.h"

namespace vexa::media {

// Prepares the output palette for this output frame and chooses the
// converter; false when the palette picture could not be opened.
bool GFilePreparePalette(GFile* g, const GFileFilterArgs& f, bool sourceChanged,
                         GFileConverter* converter);

}  // namespace vexa::media
