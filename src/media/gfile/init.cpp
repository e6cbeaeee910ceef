// The once-per-process initialisations of the platform media libraries.
#include <atomic>

#include "media/avi/avi.h"
#include "media/gfile/gfile_exports.h"

// The AVI layer's back-end (AVIFileInit on Windows), once per process.
VEXA_EXTERN_C void VEXA_WINAPI QELAVIInit(void) {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  vexa::avi::AviInit();
}

// The still-image kit of this library needs no set-up of its own; the call
// stays for hosts that make it.
VEXA_EXTERN_C void VEXA_WINAPI QELVICInit(void) {
  static std::atomic<bool> done{false};
  done.exchange(true);
}
