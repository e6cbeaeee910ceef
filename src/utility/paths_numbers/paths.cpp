// Path functions: full paths, directory tests, drive letters, path pieces and
// temporary names. Windows rules on Windows (drive letters, '\'); on the native
// build the same functions work with '/' paths and no drives.
#include <cstring>

#include "common/api.h"
#include "platform/path.h"
#include "qelutil.h"
#include "utility/switches/text_chars.h"

using namespace vexa::text;

namespace {

constexpr uint32_t kFullPathChars = 764;
// A path text longer than this cannot be a full path: functions that append
// to the path refuse it rather than write past a buffer sized for one.
constexpr size_t kMaxPathText = kFullPathChars - 1;

#ifdef _WIN32
constexpr size_t kRootWithStar = 4;  // "C:\*"
inline bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}
#else
constexpr size_t kRootWithStar = 2;  // "/*"
inline bool IsSeparator(char c) {
  return c == '/';
}
#endif

bool HasDriveLetter(const char* p) {
#ifdef _WIN32
  unsigned char c = UpperAscii(static_cast<unsigned char>(p[0]));
  return c >= 'A' && c <= 'Z' && p[1] == ':';
#else
  (void)p;
  return false;
#endif
}

}  // namespace

VEXA_EXTERN_C char* VEXA_WINAPI ExpandFileName(char* path) {
  if (!path) return path;
  char full[kFullPathChars];
  if (plat::PathFull(path, full, sizeof full)) std::memcpy(path, full, std::strlen(full) + 1);
  return path;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI IsDirectory(char* path, uint32_t stay) {
  if (!path) return 0;
  char saved[kFullPathChars];
  bool haveSaved = plat::PathCurrent(saved, sizeof saved);

  Trim(path);
  if (std::strlen(path) > kMaxPathText) return 0;  // refused, left as it is
  // Normalise: trailing separator and '*' so the conversion keeps a root's
  // separator, then both taken off again (only the '*' for a root).
  AddBackslash(path);
  std::strcat(path, "*");
  ExpandFileName(path);
  size_t n = std::strlen(path);
  path[n > kRootWithStar ? n - 2 : n - 1] = 0;

  uint32_t result = 0;
  char driveDir[kFullPathChars];
  bool haveDriveDir = false;
  if (HasDriveLetter(path) && plat::PathSetDrive(path[0]))
    haveDriveDir = plat::PathDriveCurrent(path[0], driveDir, sizeof driveDir);
  else
    haveDriveDir = plat::PathCurrent(driveDir, sizeof driveDir);
  if (*path && plat::PathSetCurrent(path)) {
    if (stay) return 1;
    if (haveDriveDir) plat::PathSetCurrent(driveDir);
    result = 1;
  }
  if (haveSaved) plat::PathSetCurrent(saved);
  return result;
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI GetDrive(char* path) {
  if (!path) return 0;
  ExpandFileName(path);
  return UpperAscii(static_cast<unsigned char>(path[0]));
}

VEXA_EXTERN_C char* VEXA_WINAPI GetFilePieces(char* path, uint32_t wantDrive,
                                              uint32_t wantDirectory, uint32_t wantName,
                                              uint32_t wantExtension) {
  if (!path) return path;
  Trim(path);
  if (!*path || std::strlen(path) > kMaxPathText) return path;  // empty, or refused as it is
  ExpandFileName(path);
  // The split works on a copy: a directory gets its separator and "*.*" there,
  // never in the caller's buffer (a full path of 763 characters plus four would
  // not fit it).
  bool directory = IsDirectory(path, 0) != 0;
  char whole[kFullPathChars + 8];
  std::memcpy(whole, path, std::strlen(path) + 1);  // at most 766 with its end
  if (directory) {
    AddBackslash(whole);
    std::strcat(whole, "*.*");
  }
  // Split into drive, directory, name and extension.
  const char* p = whole;
  const char* driveEnd = HasDriveLetter(p) ? p + 2 : p;
  const char* dirEnd = driveEnd;
  for (const char* q = driveEnd; *q; ++q)
    if (IsSeparator(*q)) dirEnd = q + 1;
  const char* end = dirEnd + std::strlen(dirEnd);
  const char* nameEnd = end;
  for (const char* q = end; q != dirEnd;)
    if (*--q == '.') {
      nameEnd = q;
      break;
    }
  // The pieces wanted, in order, into a second copy (no allocation).
  char out[sizeof whole];
  size_t n = 0;
  auto append = [&](const char* from, const char* to) {
    std::memcpy(out + n, from, size_t(to - from));
    n += size_t(to - from);
  };
  if (wantDrive) append(p, driveEnd);
  if (wantDirectory) append(driveEnd, dirEnd);
  if (!directory && wantName) append(dirEnd, nameEnd);
  if (!directory && wantExtension) append(nameEnd, end);
  out[n] = 0;
  std::memcpy(path, out, n + 1);  // at most the path and a separator
  return path;
}

VEXA_EXTERN_C char* VEXA_WINAPI GetTempName(char* out, const char* directory, const char* prefix,
                                            uint32_t number) {
  if (!out) return out;
  char letters[12];
  for (int i = 0; i < 12; ++i)
    letters[i] = static_cast<char>('A' + (i < 8 ? (number >> (4 * i)) & 15u : 0u));
  // The prefix covers the first letters; beyond 8 characters it is cut, so
  // the name always keeps its 8.3 form.
  for (int i = 0; prefix && i < 8 && prefix[i]; ++i) letters[i] = prefix[i];
  letters[8] = '.';
  const char* dir = directory ? directory : "";
  size_t n = std::strlen(dir);
  std::memmove(out, dir, n);
  std::memcpy(out + n, letters, 12);
  out[n + 12] = 0;
  return out;
}
