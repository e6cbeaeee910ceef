// The decoder's debugger log: on for the process when the integer "Debug" of
// the profile section "Kavrin" has a low byte of 1 (read once, at the first open).
#pragma once
#include <cstdint>

namespace vexa::kavrin {

void LogReadSetting();
// One line: text, then the value (a name or a decimal number), then CR LF.
void LogLine(const char* text, const char* value = nullptr);
void LogNumber(const char* text, uint64_t value);

}  // namespace vexa::kavrin
