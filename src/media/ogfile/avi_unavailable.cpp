// The AVI layer's place on builds without one: no file can be created.
#include "media/ogfile/backends.h"

namespace vexa::ogfile {
namespace {

void Init() {}
void* CreateFile(const char*) {
  return nullptr;
}
void* CreateStream(void*, const AviStreamSpec&) {
  return nullptr;
}
bool ChooseCompression(void*, void*, void** compressed) {
  *compressed = nullptr;
  return false;
}
bool SetFormat(void*, int32_t, const void*, uint32_t) {
  return false;
}
bool Write(void*, int32_t, int32_t, const void*, uint32_t, bool, uint32_t* bytes) {
  *bytes = 0;
  return false;
}
void Release(void*) {}

const AviOps kNone = {Init, CreateFile, CreateStream, ChooseCompression, SetFormat,
                      Write, Release, Release};

}  // namespace

const AviOps& PlatformAviOps() {
  return kNone;
}

}  // namespace vexa::ogfile
