// The full path a QuickTime reader opens: the name expanded as the path
// functions do, refused when too long to expand.
#pragma once
#include <cstring>

#include "qelutil.h"

namespace vexa::qt {

struct FullPath {
  char text[768];
  bool Expand(const char* name) {
    size_t n = std::strlen(name);
    if (n >= 764) return false;
    std::memcpy(text, name, n + 1);
    ExpandFileName(text);
    return true;
  }
};

}  // namespace vexa::qt
