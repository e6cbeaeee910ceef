/*
 * Path and current-directory calls for POSIX, where there are no drives: the drive calls use the
 * one current directory, and the WoW64 test is always false.
 */
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/path.h"

namespace plat {

// Lexical normalisation like the system's full-path conversion on Windows:
// relative to the current directory, "." and ".." folded, no link resolved.
static bool PathFullUnguarded(const char* name, char* out, uint32_t cap) {
  std::string full;
  if (name[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    full = cwd;
    full += '/';
  }
  full += name;
  // Example: cwd /home/a and name ../b/./c/ give parts home, b, c, and with the trailing slash
  // kept, /home/b/c/.
  bool trailing = !full.empty() && full.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      // A .. above the root is dropped, so /.. becomes /.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string result;
  for (const auto& p : parts) result += "/" + p;
  if (result.empty() || (trailing && !parts.empty())) result += '/';
  // The terminator counts against cap; a result that does not fit writes nothing to out.
  if (result.size() + 1 > cap) return false;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

bool PathFull(const char* name, char* out, uint32_t cap) {
  if (!name || !out || cap == 0) return false;
  // The strings and vector allocate; running out of memory gives false rather than an exception.
  try {
    return PathFullUnguarded(name, out, cap);
  } catch (const std::bad_alloc&) {
    return false;  // no memory for the pieces: no full path
  }
}

bool PathCurrent(char* out, uint32_t cap) {
  return out && cap && getcwd(out, cap) != nullptr;
}

bool PathSetCurrent(const char* dir) {
  return dir && *dir && chdir(dir) == 0;
}

bool PathDriveCurrent(char, char* out, uint32_t cap) {
  return PathCurrent(out, cap);
}

bool PathSetDrive(char) {
  return true;
}

bool ProcessIsWow64() {
  return false;
}

}  // namespace plat
