#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/profile.h"

namespace plat {

int32_t ProfileGetInt(const char* section, const char* key, int32_t def) {
  const std::string name = std::string("QEL_PROFILE_") + section + "_" + key;
  const char* value = std::getenv(name.c_str());
  if (!value || !*value) return def;
  return static_cast<int32_t>(std::strtol(value, nullptr, 10));
}

void DebugOutput(const char* text) {
  if (text) std::fputs(text, stderr);
}

}  // namespace plat
