// The user's profile (win.ini) and the debugger's output window.
#pragma once
#include <cstdint>

namespace plat {

// An integer of the user's profile (win.ini; on Linux an ini file in the
// user's config folder, or the file QEL_PROFILE names); def when not set.
int32_t ProfileGetInt(const char* section, const char* key, int32_t def);
// Hands a text to an attached debugger (standard error without one).
void DebugOutput(const char* text);

}  // namespace plat
