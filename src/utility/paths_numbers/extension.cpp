// HasExtension: the '.' that starts the last path component's extension.
#include <cstring>

#include "common/api.h"
#include "qelutil.h"
#include "utility/switches/text_chars.h"

VEXA_EXTERN_C char* VEXA_WINAPI HasExtension(const char* path) {
  if (!path) return nullptr;
  for (const char* p = path + std::strlen(path); p != path;) {
    --p;
    if (*p == '.') return const_cast<char*>(p);
    if (*p == ':' || *p == '\\') return nullptr;
#ifndef _WIN32
    if (*p == '/') return nullptr;  // the native separator
#endif
  }
  return nullptr;
}
