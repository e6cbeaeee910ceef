/*
 * Deletes and renames files so that a caller can tell a missing file from any other failure, and
 * stamps an open file's times. LastFailure reads the thread's last error, so it has to run
 * straight after the call that failed.
 */
#include <windows.h>

#include "platform/file_status.h"

namespace plat {

static FileStatus LastFailure() {
  return GetLastError() == ERROR_FILE_NOT_FOUND ? kFileNotFound : kFileOtherError;
}

FileStatus FileDeleteStatus(const char* name) {
  if (!name || !*name) return kFileOtherError;
  return DeleteFileA(name) ? kFileOk : LastFailure();
}

FileStatus FileRenameStatus(const char* existing, const char* newName) {
  if (!existing || !newName || !*existing || !*newName) return kFileOtherError;
  return MoveFileA(existing, newName) ? kFileOk : LastFailure();
}

// The one 64-bit value becomes the creation, access and write time alike, split into FILETIME's
// low and high halves; FileModifiedTime packs a time back the same way.
bool FileSetTimes(File* f, uint64_t time) {
  if (!f) return false;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(time);
  ft.dwHighDateTime = static_cast<DWORD>(time >> 32);
  return SetFileTime(reinterpret_cast<HANDLE>(FileNative(f)), &ft, &ft, &ft) != 0;
}

}  // namespace plat
