// The writer's Flic calls over the Flic writer.
#include "media/flic/flic.h"
#include "media/ogfile/backends.h"

namespace vexa::ogfile {
namespace {

// The period passes through unchanged; its sign tells the writer its units.
void* Create(const char* name, uint32_t width, uint32_t height, int32_t period) {
  return QELOFlicCreate(name, width, height, period);
}
uint32_t PutNext(void* flic, const uint8_t* pixels, const uint8_t* palette) {
  return QELOFlicPutNext(static_cast<QELOFlic*>(flic), pixels, palette);
}
bool Failed(void* flic) {
  // Reads the writer's error field directly; any nonzero value counts as failed.
  return static_cast<QELOFlic*>(flic)->error != 0;
}
uint64_t Size(void* flic) {
  QELFile* file = static_cast<QELOFlic*>(flic)->file;
  // A writer without an open file reports a size of 0.
  return file ? QELFileSize(file) : 0;
}
uint32_t Close(void* flic) {
  return QELOFlicClose(static_cast<QELOFlic*>(flic));
}

// The entries follow the field order of FlicOps: create, putNext, failed, size, close.
const FlicOps kWriter = {Create, PutNext, Failed, Size, Close};

}  // namespace

const FlicOps& PlatformFlicOps() {
  return kWriter;
}

}  // namespace vexa::ogfile
