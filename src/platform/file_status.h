// File operations that tell a missing file from other failures, and file times.
#pragma once
#include <cstdint>

#include "platform/file.h"

namespace plat {

enum FileStatus : int { kFileOk = 0, kFileNotFound = 1, kFileOtherError = 2 };

// Deletes a file.
FileStatus FileDeleteStatus(const char* name);
// Renames existing to newName; an existing newName is never replaced.
FileStatus FileRenameStatus(const char* existing, const char* newName);
// Sets creation (where the system keeps it), access and write times, in 100 ns
// units since 1601 (the Windows file time).
bool FileSetTimes(File* f, uint64_t time);

}  // namespace plat
