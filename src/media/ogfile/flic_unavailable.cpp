// The Flic writer's place while this build has none: every create fails.
#include "media/ogfile/backends.h"

namespace vexa::ogfile {
namespace {

void* Create(const char*, uint32_t, uint32_t, int32_t) {
  return nullptr;
}
uint32_t PutNext(void*, const uint8_t*, const uint8_t*) {
  return 0;
}
bool Failed(void*) {
  return true;
}
uint64_t Size(void*) {
  return 0;
}
uint32_t Close(void*) {
  return 0;
}

const FlicOps kNone = {Create, PutNext, Failed, Size, Close};

}  // namespace

const FlicOps& PlatformFlicOps() {
  return kNone;
}

}  // namespace vexa::ogfile
