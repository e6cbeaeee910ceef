// The name of entry `number` of a numbered-sequence pattern: the digits fill
// the pattern's run of '?' (as the graphics input's lists do).
#pragma once
#include <cstddef>
#include <cstdint>

namespace vexa::sfile {
void SequenceName(char* out, size_t size, const char* pattern, uint32_t number);
}  // namespace vexa::sfile
