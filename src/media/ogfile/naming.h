// Choosing the output kind from the name, and the numbered names of stills.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vexa::ogfile {

struct KindChoice {
  uint32_t kind;        // OGFileKind...
  uint32_t outputBits;  // 8 or 24
};
// Chooses by the upper-cased extension (with its dot, or empty) and the
// output bits the depth asked for; false when the pair is unsupported.
bool ChooseKind(const char* upperExtension, uint32_t outputBits, KindChoice* choice);

// Digits of the number field for a frame count: 5 from 10000, 4, 3, 2, 1 from
// 2, none for 0 or 1.
uint32_t NumberWidth(uint32_t frames);

// The still name pattern: the path with its extension cut (only where the
// rest equals the extension, without case), the number field as text
// ("%03i"), then the extension as the path spells it. numberAt and
// fieldChars tell where the field lies. False when it does not fit.
struct StillPattern {
  uint32_t numberAt;
  uint32_t fieldChars;
  uint32_t numberWidth;
};
bool BuildStillPattern(const char* path, const char* extension, uint32_t frames, char* pattern,
                       size_t patternBytes, StillPattern* where);

// The name of still number n: the pattern with the number put in place of its
// field, at least numberWidth digits. The pattern's text is never used as a
// format. False when the name does not fit.
bool NumberedName(const char* pattern, const StillPattern& where, uint32_t n, char* name,
                  size_t nameBytes);

}  // namespace vexa::ogfile
