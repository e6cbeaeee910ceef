// Trim, TrimAscii, TrimL: blanks off the ends of a text, in place.
#include <cstring>

#include "utility/switches/switch_line.h"
#include "utility/switches/text_chars.h"

using vexa::text::IsBlank;

VEXA_EXTERN_C char* VEXA_WINAPI TrimL(char* text) {
  if (!text) return text;
  char* p = text;
  while (IsBlank(*p)) ++p;
  if (p != text) std::memmove(text, p, std::strlen(p) + 1);
  return text;
}

VEXA_EXTERN_C char* VEXA_WINAPI Trim(char* text) {
  if (!text) return text;
  TrimL(text);
  size_t n = std::strlen(text);
  while (n > 0 && IsBlank(text[n - 1])) --n;
  text[n] = 0;
  return text;
}

VEXA_EXTERN_C char* VEXA_WINAPI TrimAscii(char* text) {
  return Trim(text);
}
