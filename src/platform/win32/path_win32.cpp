/*
 * Full-path, current-directory and per-drive-directory queries and changes, plus a WOW64 test.
 * Each query writes into a caller buffer of cap bytes and fails, rather than cutting the text,
 * when the result would not fit.
 */
#include <windows.h>
#include <direct.h>

#include <cstring>

#include "platform/path.h"

namespace plat {

bool PathFull(const char* name, char* out, uint32_t cap) {
  if (!name || !out || cap == 0) return false;
  DWORD n = GetFullPathNameA(name, cap, out, nullptr);
  // When the buffer is too small, the returned size counts the terminator: cap 10 for a
  // 12-character path returns 13, and 13 is not below 10, so the call fails.
  return n != 0 && n < cap;
}

bool PathCurrent(char* out, uint32_t cap) {
  if (!out || cap == 0) return false;
  DWORD n = GetCurrentDirectoryA(cap, out);
  return n != 0 && n < cap;
}

// The C runtime's _chdir also records the drive's own current directory.
bool PathSetCurrent(const char* dir) {
  return dir && *dir && _chdir(dir) == 0;
}

bool PathDriveCurrent(char drive, char* out, uint32_t cap) {
  if (!out || cap == 0) return false;
  // Subtracting 32 makes a lower-case letter upper case ('c' becomes 'C'); any character that is
  // not a letter falls back to the process's current directory.
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 32);
  if (drive < 'A' || drive > 'Z') return PathCurrent(out, cap);
  // Drive numbers start at 1 for A, so 'C' gives 3.
  return _getdcwd(drive - 'A' + 1, out, static_cast<int>(cap)) != nullptr;
}

bool PathSetDrive(char drive) {
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 32);
  if (drive < 'A' || drive > 'Z') return false;
  return _chdrive(drive - 'A' + 1) == 0;
}

bool ProcessIsWow64() {
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // IsWow64Process is looked up at run time; when it is absent the process counts as not WOW64.
  HMODULE kernel = GetModuleHandleA("kernel32");
  if (!kernel) return false;
  auto fn = reinterpret_cast<IsWow64Fn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  BOOL wow = FALSE;
  return fn && fn(GetCurrentProcess(), &wow) && wow;
}

}  // namespace plat
