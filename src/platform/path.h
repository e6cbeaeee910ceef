// Paths and the process's current directory: full-path conversion, the
// current directory (per drive on Windows), and the WoW64 test.
#pragma once
#include <cstdint>

namespace plat {

// The full path of name, relative to the current drive and directory, the way
// the system converts it (no file need exist). False when it fails or does not
// fit in cap bytes (terminator included).
bool PathFull(const char* name, char* out, uint32_t cap);

// The current directory (with its drive on Windows).
bool PathCurrent(char* out, uint32_t cap);
// Makes dir the current directory; on Windows a drive's own current directory
// is remembered as the system's command processor does.
bool PathSetCurrent(const char* dir);
// Windows: the current directory of drive 'A'..'Z'. Elsewhere: the current directory.
bool PathDriveCurrent(char drive, char* out, uint32_t cap);
// Windows: makes drive 'A'..'Z' current (at its own current directory). Elsewhere: true.
bool PathSetDrive(char drive);

// True when a 32-bit process runs on a 64-bit Windows.
bool ProcessIsWow64();

}  // namespace plat
