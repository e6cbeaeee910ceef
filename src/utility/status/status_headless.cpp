// The status window and the host dialog without a window system (the native
// build): there is never a window, so questions and messages go to the
// platform's plain boxes, as they do on Windows while no window is open.
#include "common/api.h"
#include "platform/ui.h"
#include "qelutil.h"
#include "utility/status/host_dialog.h"

VEXA_EXTERN_C uint32_t VEXA_WINAPI StatusAsk(const char* question, uint32_t noDefault) {
  return plat::UiAskYesNo(nullptr, question, "", noDefault != 0) ? 1 : 0;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI StatusMessage(const char* text, uint32_t error) {
  plat::UiShowMessage(nullptr, text, "", error != 0);
  return 0;
}

void* QELDialogBoxOwner() {
  return nullptr;
}

const char* QELDialogCaption() {
  return "";
}
