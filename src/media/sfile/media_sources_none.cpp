// The media readers and the executable marker where the platform's readers
// are not part of the build: every attempt reports "not available" and the
// probe goes on to the next.
#include "media/sfile/media_sources.h"

namespace vexa::sfile {

bool OpenDirectShowSound(SFile*, const char*, uint32_t*) { return false; }
bool OpenAviSound(SFile*, const char*, int32_t, uint32_t*) { return false; }
bool OpenQuickTimeSound(SFile*, const char*, int32_t, uint32_t*) { return false; }
void StartMediaSound(SFile*, uint32_t) {}
uint32_t ReadMediaSound(SFile*, uint8_t*, uint32_t) { return 0; }
void ResetMediaSound(SFile*) {}
void CloseMediaSound(SFile*) {}

}  // namespace vexa::sfile
