// First form: QuickTime is not available, every open gives null.
#include "media/quicktime/quicktime.h"

VEXA_EXTERN_C QTFile* VEXA_WINAPI QTFileOpen(const char*, uint32_t, uint32_t, MediaCallback) {
  return nullptr;
}
VEXA_EXTERN_C uint32_t VEXA_WINAPI QTFileGet(QTFile*) { return 0; }
VEXA_EXTERN_C void VEXA_WINAPI QTFileGoto(QTFile*, uint32_t) {}
VEXA_EXTERN_C void VEXA_WINAPI QTFileClose(QTFile*) {}
VEXA_EXTERN_C QTSFile* VEXA_WINAPI QTSFileOpen(const char*, uint32_t, MediaCallback) {
  return nullptr;
}
VEXA_EXTERN_C uint32_t VEXA_WINAPI QTSFileGet(QTSFile*, void*, uint32_t) { return 0; }
VEXA_EXTERN_C void VEXA_WINAPI QTSFileGoto(QTSFile*, uint32_t) {}
VEXA_EXTERN_C void VEXA_WINAPI QTSFileClose(QTSFile*) {}
VEXA_EXTERN_C void VEXA_WINAPI QELQTShutdown(void) {}
