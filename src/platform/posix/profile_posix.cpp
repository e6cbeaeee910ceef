// The user's profile on Linux: an ini file in the user's config folder, read
// like win.ini ([section] lines, key=value lines, names in any letter case,
// ';' comments). QEL_PROFILE names another file; otherwise
// $XDG_CONFIG_HOME/qel/win.ini or ~/.config/qel/win.ini.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/profile.h"

namespace plat {
namespace {

std::string ProfilePath() {
  if (const char* p = std::getenv("QEL_PROFILE"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::string(x) + "/qel/win.ini";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/qel/win.ini";
  return {};
}

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The value of key in section, read anew each time (the file may change
// between calls, as win.ini may); false when the file, section or key is
// missing.
bool ProfileValue(const char* section, const char* key, std::string* value) {
  const std::string path = ProfilePath();
  if (path.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  bool inSection = false, found = false;
  char line[1024];
  while (!found && std::fgets(line, sizeof line, f)) {
    const std::string t = Trimmed(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      const size_t close = t.find(']');
      inSection = close != std::string::npos &&
                  strcasecmp(Trimmed(t.substr(1, close - 1)).c_str(), section) == 0;
      continue;
    }
    const size_t eq = t.find('=');
    if (!inSection || eq == std::string::npos) continue;
    if (strcasecmp(Trimmed(t.substr(0, eq)).c_str(), key) == 0) {
      *value = Trimmed(t.substr(eq + 1));
      found = true;
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

int32_t ProfileGetInt(const char* section, const char* key, int32_t def) {
  std::string value;
  if (!ProfileValue(section, key, &value)) return def;
  return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
}

void DebugOutput(const char* text) {
  if (text) std::fputs(text, stderr);
}

}  // namespace plat
