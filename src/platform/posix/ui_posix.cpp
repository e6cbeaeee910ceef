/*
 * Window-system calls without windows: a watcher set by a test answers the boxes; otherwise a
 * question gets !defaultNo and a message goes to standard error.
 */
#include <cstdio>

#include "platform/ui.h"

namespace plat {

namespace {
UiBoxWatcher watcher = nullptr;
}

void UiSetBoxWatcher(UiBoxWatcher w) {
  watcher = w;
}

bool UiAskYesNo(void*, const char* text, const char* title, bool defaultNo) {
  if (watcher) return watcher(text ? text : "", title ? title : "", true);
  return !defaultNo;
}

void UiShowMessage(void*, const char* text, const char* title, bool error) {
  if (watcher) {
    watcher(text ? text : "", title ? title : "", false);
    return;
  }
  // Example: error, title Save, text Disk full prints "error: Save: Disk full"; an empty title
  // drops the colon.
  std::fprintf(stderr, "%s%s%s%s\n", error ? "error: " : "", title ? title : "",
               title && *title ? ": " : "", text ? text : "");
}

intptr_t UiSendCopyData(void*, uintptr_t, uint32_t, uint32_t, const void*) {
  return 0;
}

}  // namespace plat
