// Files through the operating system: open by name with share modes, adopt a
// native handle, 64-bit positions, reads and writes that report short counts.
#pragma once
#include <cstdint>

namespace plat {

struct File;  // opaque; one per open file

enum FileAccess : unsigned { kFileRead = 1, kFileWrite = 2 };
enum class FileShare { kNone, kRead, kReadWrite };
// kCreateNew creates a file only where nothing has the name: an existing file
// or link is never opened or followed. The file starts private to its user.
enum class FileMode { kOpenExisting, kCreateAlways, kOpenAlways, kCreateNew };
enum FileHint : unsigned { kFileSequential = 1 };

// Opens a file by name; null when it cannot be opened.
File* FileOpen(const char* name, unsigned access, FileShare share, FileMode mode,
               unsigned hints = 0);
// Wraps a native handle (a HANDLE on Windows, a descriptor elsewhere). The
// position is left where it is. With owns false, FileClose leaves the handle open.
File* FileAdopt(intptr_t native, bool owns);
intptr_t FileNative(const File* f);
// Frees the record and hands its native handle to the caller, who closes it.
intptr_t FileRelease(File* f);

bool FileSeek(File* f, int64_t position);  // absolute
int64_t FileTell(File* f);                 // -1 on failure
int64_t FileSize(File* f);                 // -1 on failure
// Reads up to len bytes; *got receives the count (0 at the end of the file).
bool FileRead(File* f, void* buffer, uint32_t len, uint32_t* got);
// Writes len bytes; false when fewer were written (*written tells how many).
bool FileWrite(File* f, const void* buffer, uint32_t len, uint32_t* written);
bool FileFlush(File* f);
bool FileTruncateHere(File* f);  // sets the end of the file at the position
void FileClose(File* f);

// Modification time in 100 ns units since 1601 (the Windows file time).
bool FileModifiedTime(File* f, uint64_t* time);

bool FileDelete(const char* name);
bool FileRename(const char* from, const char* to, bool replace);
bool FileExists(const char* name);
// True when the name opens for reading as FileOpen opens it (a directory does
// not); takes no memory, so its answer never depends on the heap.
bool FileOpensForReading(const char* name);

}  // namespace plat
