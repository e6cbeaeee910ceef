#include <cstdio>

#include "platform/ui.h"

namespace plat {

bool UiAskYesNo(void*, const char*, const char*, bool defaultNo) {
  return !defaultNo;
}

void UiShowMessage(void*, const char* text, const char* title, bool error) {
  std::fprintf(stderr, "%s%s%s%s\n", error ? "error: " : "", title ? title : "",
               title && *title ? ": " : "", text ? text : "");
}

intptr_t UiSendCopyData(void*, uintptr_t, uint32_t, uint32_t, const void*) {
  return 0;
}

}  // namespace plat
