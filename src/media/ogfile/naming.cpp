/*
 * Picks the output kind from an upper-cased extension and builds the numbered names of still
 * output. BuildStillPattern puts a %0Ni field before the extension and records its place in a
 * StillPattern. NumberedName later writes the digits into that place itself instead of formatting
 * through the field, so it must be given the same pattern and StillPattern.
 */
#include "media/ogfile/naming.h"

#include <cstring>

#include "qelutil.h"

namespace vexa::ogfile {
namespace {

struct KindEntry {
  const char* extension;
  uint32_t kind;
};
// The comparisons are exact, so callers pass the extension upper-cased.
constexpr KindEntry kStills[] = {
    {".BMP", OGFileKindBmp}, {".JPG", OGFileKindJpg}, {".PNG", OGFileKindPng},
    {".TGA", OGFileKindTga}, {".TIF", OGFileKindTif}, {".PCX", OGFileKindPcx},
    {".GIF", OGFileKindGif},
};

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Upper(*a) != Upper(*b)) return false;
  // Equal only when both strings end together: ".BM" does not match ".BMP".
  return *a == *b;
}

}  // namespace

bool ChooseKind(const char* ext, uint32_t bits, KindChoice* choice) {
  // With 8-bit output an empty extension or .FLC picks Flic; with 24 bits an empty extension
  // matches nothing and fails.
  if (bits == 8 && (!*ext || std::strcmp(ext, ".FLC") == 0)) {
    *choice = {OGFileKindFlic, 8};
    return true;
  }
  if (std::strcmp(ext, ".AVI") == 0) {
    *choice = {OGFileKindAvi, bits};
    return true;
  }
  for (const KindEntry& e : kStills) {
    if (std::strcmp(ext, e.extension) != 0) continue;
    // PCX and GIF accept only 8-bit output; TGA output is set to 24 bits even for 8-bit input.
    if ((e.kind == OGFileKindPcx || e.kind == OGFileKindGif) && bits != 8) return false;
    *choice = {e.kind, e.kind == OGFileKindTga ? 24u : bits};
    return true;
  }
  return false;
}

uint32_t NumberWidth(uint32_t frames) {
  // The digit count for numbering: 250 frames gives 3, names 000 to 249; one frame or none gets no
  // number.
  if (frames >= 10000) return 5;
  if (frames >= 1000) return 4;
  if (frames >= 100) return 3;
  if (frames >= 10) return 2;
  if (frames >= 2) return 1;
  return 0;
}

bool BuildStillPattern(const char* path, const char* ext, uint32_t frames, char* pattern,
                       size_t patternBytes, StillPattern* where) {
  const size_t pathChars = std::strlen(path);
  const size_t extChars = std::strlen(ext);
  size_t cut = pathChars;
  // The extension is cut only when the path ends with it, case ignored: "clip.jpg" with ".JPG"
  // cuts at 4.
  if (extChars && extChars <= pathChars && SameNoCase(path + pathChars - extChars, ext))
    cut = pathChars - extChars;
  const uint32_t width = NumberWidth(frames);
  char field[8] = "";
  if (width) {
    field[0] = '%';
    field[1] = '0';
    field[2] = char('0' + width);
    field[3] = 'i';
    field[4] = 0;
  }
  const size_t fieldChars = std::strlen(field);
  // Room for the longest number a frame counter can reach (10 digits).
  const size_t longest = cut + (width ? 10 : 0) + (pathChars - cut);
  if (longest + 1 > patternBytes) return false;  // the field is shorter than 10
  std::memmove(pattern, path, cut);
  std::memcpy(pattern + cut, field, fieldChars);
  // The extension is copied together with its terminator.
  std::memcpy(pattern + cut + fieldChars, path + cut, pathChars - cut + 1);
  *where = {uint32_t(cut), uint32_t(fieldChars), width};
  return true;
}

bool NumberedName(const char* pattern, const StillPattern& where, uint32_t n, char* name,
                  size_t nameBytes) {
  char digits[16];
  size_t count = 0;
  if (where.numberWidth) {
    char reversed[16];
    size_t r = 0;
    do {
      // Digits are made least significant first and then reversed; the loop runs at least once, so
      // n = 7 with width 3 gives "007".
      reversed[r++] = char('0' + n % 10);
      n /= 10;
    } while (n);
    while (r < where.numberWidth) reversed[r++] = '0';
    while (r) digits[count++] = reversed[--r];
  }
  const char* rest = pattern + where.numberAt + where.fieldChars;
  const size_t restChars = std::strlen(rest);
  // Returns false without writing when the name would not fit its buffer.
  if (where.numberAt + count + restChars + 1 > nameBytes) return false;
  std::memmove(name, pattern, where.numberAt);
  std::memcpy(name + where.numberAt, digits, count);
  std::memcpy(name + where.numberAt + count, rest, restChars + 1);
  return true;
}

}  // namespace vexa::ogfile
