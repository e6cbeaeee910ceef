// Word functions: popping the first word of a line, quotes, the trailing
// path separator, byte search and case-folded comparison.
#include <cstring>

#include "utility/switches/switch_line.h"
#include "utility/switches/text_chars.h"

using namespace vexa::text;

namespace {

// Moves the part of the line at rest to its start and drops leading blanks.
void KeepRest(char* line, const char* rest) {
  // rest points into line itself, so the move has to allow overlap, which memmove does.
  std::memmove(line, rest, std::strlen(rest) + 1);
  TrimL(line);
}

}  // namespace

VEXA_EXTERN_C char* VEXA_WINAPI GetAndRemoveFirst(char* word, char* line) {
  if (!word) return word;
  if (!line) {
    *word = 0;
    return word;
  }
  TrimL(line);
  const char* p = line;
  while (*p && !IsBlank(*p)) ++p;
  while (IsBlank(*p)) ++p;
  // A comma after the blanks that follow the word is taken with the word: "abc , def" gives the
  // word "abc ," and leaves "def".
  if (*p == ',') ++p;
  size_t n = static_cast<size_t>(p - line);
  std::memmove(word, line, n);
  word[n] = 0;
  Trim(word);
  KeepRest(line, p);
  return word;
}

VEXA_EXTERN_C char* VEXA_WINAPI GetAndRemoveFirstQuoted(char* word, char* line) {
  if (!word) return word;
  if (!line) {
    *word = 0;
    return word;
  }
  TrimL(line);
  // An unquoted line goes through GetAndRemoveFirst, so the comma rule applies only in that case.
  if (line[0] != '"') return GetAndRemoveFirst(word, line);
  const char* close = std::strchr(line + 1, '"');
  if (!close) {  // no closing quote: the whole line, opening quote and all
    std::memmove(word, line, std::strlen(line) + 1);
    *line = 0;
  } else {
    size_t n = static_cast<size_t>(close - (line + 1));
    std::memmove(word, line + 1, n);
    word[n] = 0;
    // The text after the closing quote moves to the front, and the Trim calls below strip blanks
    // at both ends of word and line.
    std::memmove(line, close + 1, std::strlen(close + 1) + 1);
  }
  Trim(word);
  Trim(line);
  return word;
}

VEXA_EXTERN_C char* VEXA_WINAPI RemoveQuotes(char* text) {
  if (!text) return text;
  Trim(text);
  size_t n = std::strlen(text);
  // Quotes are removed only as a matching pair at both ends after trimming; a lone '"' (n of 1) is
  // kept.
  if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
    std::memmove(text, text + 1, n - 2);
    text[n - 2] = 0;
  }
  return text;
}

VEXA_EXTERN_C char* VEXA_WINAPI AddBackslash(char* path) {
  if (!path) return path;
  Trim(path);
  size_t n = std::strlen(path);
  // An empty path stays empty, and one that already ends a path piece is left alone. Otherwise one
  // byte is written past the old terminator, so the buffer needs room for it.
  if (n > 0 && !EndsPathPiece(path[n - 1])) {
    path[n] = kPathSeparator;
    path[n + 1] = 0;
  }
  return path;
}

VEXA_EXTERN_C char* VEXA_WINAPI findchar(const char* text, uint32_t byte) {
  if (!text) return nullptr;
  char c = static_cast<char>(byte & 0xFF);
  for (const char* p = text; *p; ++p)
    if (*p == c) return const_cast<char*>(p);
  return nullptr;
}

VEXA_EXTERN_C int32_t VEXA_WINAPI CompareTextNoCase(const char* a, const char* b) {
  // A null text sorts before any text, and two nulls compare equal.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    int ca = UpperAscii(static_cast<unsigned char>(*a));
    int cb = UpperAscii(static_cast<unsigned char>(*b));
    // Folded bytes are compared as unsigned, so bytes 0x80 and above sort after ASCII. A shorter
    // text sorts first because its terminator is the smaller byte.
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}
