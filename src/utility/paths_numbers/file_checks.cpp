// File-name checks for a host about to write: size of a named file, the
// overwrite question, the same-file check, and WM_COPYDATA to a window.
#include <cstring>
#include <string>

#include "common/api.h"
#include "common/export_guard.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "qelutil.h"
#include "utility/status/host_dialog.h"

VEXA_EXTERN_C uint64_t VEXA_WINAPI qelfilesize(const char* name) {
  QELFile* f = QELFileOpen(0, name, QELFileModeRead);
  if (!f) return 0;
  uint64_t size = QELFileSize(f);
  QELFileClose(f);
  return size;
}

static uint32_t overwriteUnguarded(const char* name, uint32_t useDialog) {
  // The probe takes no memory: a file that is there is never taken for
  // missing because the heap ran short (the question then fails: no write).
  if (!plat::FileOpensForReading(name)) return 1;
  std::string text = std::string("File ") + name + " exists, overwrite?";
  if (!useDialog) return StatusAsk(text.c_str(), 1) ? 1 : 0;
  return plat::UiAskYesNo(QELDialogBoxOwner(), text.c_str(), QELDialogCaption(), true) ? 1 : 0;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI overwrite(const char* name, uint32_t useDialog) {
  return vexa::GuardExport(0u, [&] { return overwriteUnguarded(name, useDialog); });
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI CheckForDup(const char* output, const char* input) {
  if (!output || !input) return 1;
  // Copies cut to what the full-path conversion can hold, plus its room.
  char a[768], b[768];
  std::strncpy(a, output, 763);
  a[763] = 0;
  std::strncpy(b, input, 763);
  b[763] = 0;
  ExpandFileName(a);
  ExpandFileName(b);
#ifdef _WIN32
  bool same = CompareTextNoCase(a, b) == 0;
#else
  bool same = std::strcmp(a, b) == 0;  // names are case-sensitive here
#endif
  if (!same) return 1;
  StatusMessage("Output filename must be different than the input filename.", 1);
  return 0;
}

VEXA_EXTERN_C intptr_t VEXA_WINAPI CopyData(void* window, uintptr_t sender, uint32_t identifier,
                                            uint32_t bytes, const void* data) {
  return plat::UiSendCopyData(window, sender, identifier, bytes, data);
}
