// Builds without the platform's AVIFile: the RIFF back-end is the only one.
#include "media/avi/avi_backend.h"

namespace vexa::avi {

const AviBackend* AviSystemBackend() {
  return nullptr;
}

bool AviSystemSaveOptions(void* parent, uint32_t flags, AviStream* stream,
                          AviCompressOptions* options) {
  return AviDefaultSaveOptions(parent, flags, stream, options);
}

void AviSystemSaveOptionsFree(AviCompressOptions*) {}

}  // namespace vexa::avi
