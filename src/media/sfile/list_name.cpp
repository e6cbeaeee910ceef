// Numbered names for the sound input's sequences.
// TODO(merge): this stands in for the graphics input's GFileListName until
// that branch is merged; then it forwards to it.
#include "media/sfile/list_name.h"

#include <cstdio>
#include <cstring>

namespace vexa::sfile {

void SequenceName(char* out, size_t size, const char* pattern, uint32_t number) {
  char digits[16];
  const int nd = std::snprintf(digits, sizeof digits, "%u", number);
  const char* run = std::strchr(pattern, '?');
  size_t o = 0;
  auto put = [&](char c) {
    if (o + 1 < size) out[o++] = c;
  };
  if (!run) {
    for (const char* p = pattern; *p; ++p) put(*p);
  } else {
    size_t runLength = 0;
    while (run[runLength] == '?') ++runLength;
    for (const char* p = pattern; p != run; ++p) put(*p);
    // Digits beyond the run go in front of it; the run keeps leading zeros.
    const size_t width = static_cast<size_t>(nd) > runLength ? static_cast<size_t>(nd) : runLength;
    for (size_t i = 0; i < width; ++i) {
      const size_t fromRight = width - 1 - i;
      put(fromRight < static_cast<size_t>(nd) ? digits[nd - 1 - fromRight] : '0');
    }
    for (const char* p = run + runLength; *p; ++p) put(*p);
  }
  out[o] = 0;
}

}  // namespace vexa::sfile
