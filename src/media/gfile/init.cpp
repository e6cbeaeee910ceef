// The once-per-process initialisations of the platform media libraries.
#include <atomic>

#include "media/gfile/gfile_exports.h"
#if defined(_WIN32)
#include <windows.h>
#include <vfw.h>
#endif

VEXA_EXTERN_C void VEXA_WINAPI QELAVIInit(void) {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
#if defined(_WIN32)
  AVIFileInit();
#endif
}

// The still-image kit of this library needs no set-up of its own; the call
// stays for hosts that make it.
VEXA_EXTERN_C void VEXA_WINAPI QELVICInit(void) {
  static std::atomic<bool> done{false};
  done.exchange(true);
}
