// Numbered names: digits into a pattern's '?' characters.
#include <cstring>

#include "media/list/list.h"

namespace vexa::media {

uint32_t GFileListName(char* out, const char* pattern, uint32_t number) {
  out[0] = 0;
  if (!pattern) return 0;
  size_t length = std::strlen(pattern);
  size_t marks = 0;
  const char* leftmost = std::strchr(pattern, '?');
  for (const char* p = pattern; *p; ++p) marks += *p == '?';
  char digits[16];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number);
  size_t extra = count > marks ? count - marks : 0;
  if (length + extra > kGFileNameMax) return 0;
  // Fill from the right: the i-th '?' from the right gets digit i (or '0').
  size_t o = length + extra;
  out[o] = 0;
  size_t next = 0;
  for (size_t i = length; i-- > 0;) {
    char c = pattern[i];
    if (c == '?') c = next < count ? digits[next++] : '0';
    out[--o] = c;
    if (leftmost && pattern + i == leftmost)
      while (next < count) out[--o] = digits[next++];
  }
  return 1;
}

uint32_t GFileExists(const char* name) {
  // A buffer made on first use: nothing is read here.
  QELFile* f = QELFileOpen(1, name, QELFileModeRead);
  if (!f) return 0;
  QELFileClose(f);
  return 1;
}

uint32_t GFileRateFromPeriod(int32_t period, uint32_t* numerator, uint32_t* denominator) {
  if (period == 0) return 0;
  if (period < 0) {
    *numerator = 100000;
    *denominator = 0u - static_cast<uint32_t>(period);
  } else {
    *numerator = 1000;
    *denominator = static_cast<uint32_t>(period);
  }
  return 1;
}

}  // namespace vexa::media
