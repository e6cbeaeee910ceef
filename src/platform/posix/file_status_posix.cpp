/*
 * Delete and rename that report a status, plus setting a file's times, for POSIX; each failure is
 * sorted into not-found or other, and rename never replaces an existing name.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_status.h"

namespace plat {

FileStatus FileDeleteStatus(const char* name) {
  if (!name || !*name) return kFileOtherError;
  if (::unlink(name) == 0) return kFileOk;
  return errno == ENOENT ? kFileNotFound : kFileOtherError;
}

FileStatus FileRenameStatus(const char* existing, const char* newName) {
  if (!existing || !newName || !*existing || !*newName) return kFileOtherError;
#ifdef RENAME_NOREPLACE
  // RENAME_NOREPLACE makes the no-replace check part of the rename; EINVAL or ENOSYS falls through
  // to the stat-then-rename path below.
  if (::renameat2(AT_FDCWD, existing, AT_FDCWD, newName, RENAME_NOREPLACE) == 0) return kFileOk;
  if (errno != EINVAL && errno != ENOSYS) return errno == ENOENT ? kFileNotFound : kFileOtherError;
#endif
  struct stat st;
  if (::stat(existing, &st) != 0) return errno == ENOENT ? kFileNotFound : kFileOtherError;
  if (::lstat(newName, &st) == 0) return kFileOtherError;  // never replace
  if (::rename(existing, newName) == 0) return kFileOk;
  return errno == ENOENT ? kFileNotFound : kFileOtherError;
}

bool FileSetTimes(File* f, uint64_t time) {
  if (!f) return false;
  constexpr uint64_t kEpochDelta = 116444736000000000ull;  // 1601 to 1970 in 100 ns
  struct timespec ts[2];
  // Times before 1970 become the Unix epoch; access and modification times get the same value.
  if (time >= kEpochDelta) {
    uint64_t t = time - kEpochDelta;
    ts[0].tv_sec = static_cast<time_t>(t / 10000000ull);
    ts[0].tv_nsec = static_cast<long>((t % 10000000ull) * 100);
  } else {
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = 0;
  }
  ts[1] = ts[0];
  return ::futimens(static_cast<int>(FileNative(f)), ts) == 0;
}

}  // namespace plat
