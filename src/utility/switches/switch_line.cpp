// The switch getters: each takes the first switch of its letter and form,
// removes it from the line, and leaves every other byte where it was.
#include "utility/switches/switch_line.h"

#include <cstring>

#include "utility/switches/text_chars.h"

using namespace vexa::text;

namespace {

// Removes bytes [from, to) of a zero-terminated text.
void Cut(char* from, const char* to) {
  std::memmove(from, to, std::strlen(to) + 1);
}

bool LetterIs(const char* slash, uint32_t letter) {
  return slash[1] != 0 && UpperAscii(static_cast<unsigned char>(slash[1])) ==
                              UpperAscii(static_cast<unsigned char>(letter & 0xFF));
}

// The number and fraction forms: a digit, or '-' and a digit.
bool StartsNumber(const char* p) {
  return IsDigit(p[0]) || (p[0] == '-' && IsDigit(p[1]));
}

// Finds the first '/' of the letter whose following text passes the test.
template <typename Form>
char* FindSwitch(char* line, uint32_t letter, Form form) {
  for (char* p = std::strchr(line, '/'); p; p = std::strchr(p + 1, '/'))
    if (LetterIs(p, letter) && form(p + 2)) return p;
  return nullptr;
}

// The extent of a word value starting at v: a quoted text up to and including
// its closing quote (or the end, or limit), or the bytes above 32 up to a '/'.
const char* WordValueEnd(const char* v, const char* limit) {
  if (*v == '"') {
    const char* q = v + 1;
    while (*q && q < limit && *q != '"') ++q;
    return (*q == '"' && q < limit) ? q + 1 : q;
  }
  const char* q = v;
  while (q < limit && Signed(*q) > 32 && *q != '/') ++q;
  return q;
}

}  // namespace

VEXA_EXTERN_C uint32_t VEXA_WINAPI GetSwitch(char* line, uint32_t letter) {
  if (!line) return 0;
  char* p = FindSwitch(line, letter, [](const char* after) { return Signed(*after) <= 47; });
  if (!p) return 0;
  Cut(p, p + 2);
  return 1;
}

VEXA_EXTERN_C int32_t VEXA_WINAPI GetSwitchNum(char* line, uint32_t letter, int32_t defaultValue) {
  if (!line) return defaultValue;
  char* p = FindSwitch(line, letter, StartsNumber);
  if (!p) return defaultValue;
  const char* q = p + 2;
  bool negative = *q == '-';
  if (negative) ++q;
  uint32_t value = 0;
  while (IsDigit(*q)) value = value * 10u + static_cast<uint32_t>(*q++ - '0');
  Cut(p, q);
  return static_cast<int32_t>(negative ? 0u - value : value);
}

VEXA_EXTERN_C void VEXA_WINAPI GetSwitchFractional(char* line, uint32_t letter, int32_t* numerator,
                                                   int32_t* denominator, int32_t defaultNumerator,
                                                   int32_t defaultDenominator) {
  int32_t scratchN, scratchD;
  if (!numerator) numerator = &scratchN;
  if (!denominator) denominator = &scratchD;
  char* p = line ? FindSwitch(line, letter, StartsNumber) : nullptr;
  if (!p) {
    *numerator = defaultNumerator;
    *denominator = defaultDenominator;
    return;
  }
  const char* end = atofr(p + 2, numerator, denominator);
  Cut(p, end);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI GetSwitchStr(char* line, uint32_t letter, char* value,
                                                const char* defaultValue) {
  char* p = line ? FindSwitch(line, letter, [](const char* after) { return Signed(*after) > 32; })
                 : nullptr;
  if (!p) {
    if (value) {
      const char* d = defaultValue ? defaultValue : "";
      std::memmove(value, d, std::strlen(d) + 1);
    }
    return 0;
  }
  const char* v = p + 2;
  const char* end = WordValueEnd(v, v + std::strlen(v));
  const char* from = v;
  const char* to = end;
  if (*v == '"') {
    from = v + 1;
    if (to > from && to[-1] == '"') --to;
  }
  if (value) {
    size_t n = static_cast<size_t>(to - from);
    std::memmove(value, from, n);
    value[n] = 0;
  }
  Cut(p, end);
  return 1;
}

VEXA_EXTERN_C char* VEXA_WINAPI RemoveMinusSwitches(char* line) {
  if (!line) return line;
  char* p = std::strchr(line, '/');
  while (p) {
    if (p[1] != '-') {
      p = std::strchr(p + 1, '/');
      continue;
    }
    if (p[2] == 0) {  // "/-" at the very end: cut there
      *p = 0;
      break;
    }
    unsigned char x = UpperAscii(static_cast<unsigned char>(p[2]));
    if (x < 'A' || x > 'Z') {  // not a cancel switch: left for the caller to see
      p = std::strchr(p + 1, '/');
      continue;
    }
    // Every earlier switch with letter x goes, with its value.
    char* q = std::strchr(line, '/');
    while (q && q < p) {
      if (UpperAscii(static_cast<unsigned char>(q[1])) == x) {
        const char* end = WordValueEnd(q + 2, p);
        size_t removed = static_cast<size_t>(end - q);
        Cut(q, end);
        p -= removed;
        q = std::strchr(q, '/');
      } else {
        q = std::strchr(q + 1, '/');
      }
    }
    Cut(p, p + 3);
    p = std::strchr(p, '/');
  }
  return line;
}
