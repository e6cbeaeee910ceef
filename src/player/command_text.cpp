/*
 * Builds the bounded command text from its pieces and reads the screensaver's module name and
 * switches. PlayerAppendBounded builds on PlayerCopyBounded's cutting rule, and both report a cut
 * so that the caller can show kPlayerTextCutMessage.
 */
#include "player/command_text.h"

#include <cstring>

const char kPlayerTextCutMessage[] =
    "The command text is too long: only its first %u characters are used.";

namespace {
// Through signed char, every byte of 128 or more is negative and counts as blank, as do space and
// the control characters.
bool IsBlank(char c) {
  return static_cast<signed char>(c) <= 32;
}
}  // namespace

bool PlayerCopyBounded(char* dest, uint32_t cap, const char* src) {
  // With cap 0 nothing is written and the text counts as cut.
  if (cap == 0) return true;
  size_t n = std::strlen(src);
  if (n < cap) {
    std::memcpy(dest, src, n + 1);
    return false;
  }
  size_t keep = cap - 1;
  // Cut before the word that would be split.
  if (!IsBlank(src[keep])) {
    // With cap 8 and "abc defghij", keep is 7 and src[7] is 'g'; k steps back to 4, so "abc " is
    // kept. When no blank comes before keep, k reaches 0 and the hard cut at 7 stays.
    size_t k = keep;
    while (k > 0 && !IsBlank(src[k - 1])) --k;
    if (k > 0) keep = k;
  }
  std::memcpy(dest, src, keep);
  dest[keep] = 0;
  return true;
}

bool PlayerAppendBounded(char* dest, uint32_t cap, const char* src) {
  // A dest with no terminator within cap gives used equal to cap, which the next check treats as
  // full.
  size_t used = strnlen(dest, cap);
  // Room is needed for the blank and a terminator; when there is none, the text counts as cut only
  // if src had something to add.
  if (used + 2 > cap) return *src != 0;
  if (*src == 0) return false;
  dest[used] = ' ';
  return PlayerCopyBounded(dest + used + 1, cap - static_cast<uint32_t>(used) - 1, src);
}

// commandText must hold kPlayerDefaultTextChars plus a terminator.
void PlayerTakeDefaultText(PlayerState& s, const char* resourceText) {
  size_t n = 0;
  while (n < kPlayerDefaultTextChars && resourceText[n] && resourceText[n] != '~') ++n;
  std::memcpy(s.commandText, resourceText, n);
  s.commandText[n] = 0;
}

bool PlayerIsSaverModule(const char* moduleName) {
  size_t n = strnlen(moduleName, 255);
  // One trailing quote is dropped. "a.scr" (n 5) passes, while ".scr" (n 4) fails the next test.
  if (n > 0 && moduleName[n - 1] == '"') --n;
  if (n <= 4) return false;
  const char* e = moduleName + n - 3;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(e[0]) == 's' && lower(e[1]) == 'c' && lower(e[2]) == 'r';
}

uint32_t PlayerParseSaverArgs(const char* tail) {
  const char* p = tail;
  while (*p && *p != '/' && *p != '-') ++p;
  if (!*p) return 1;
  char c = p[1];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (c == 'c') return 3;
  if (c == 's') return 2;
  if (c != 'p') return 1;
  const char* d = p;
  while (*d && !(*d >= '0' && *d <= '9')) ++d;
  uint32_t v = 0;
  while (*d >= '0' && *d <= '9') v = v * 10u + static_cast<uint32_t>(*d++ - '0');
  return v;
}
