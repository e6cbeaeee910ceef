/*
 * Reads an integer from a win.ini section and key, with def when it is absent, and passes text to
 * an attached debugger.
 */
#include <windows.h>

#include "platform/profile.h"

namespace plat {

int32_t ProfileGetInt(const char* section, const char* key, int32_t def) {
  return static_cast<int32_t>(GetProfileIntA(section, key, def));
}

void DebugOutput(const char* text) {
  if (text) OutputDebugStringA(text);
}

}  // namespace plat
