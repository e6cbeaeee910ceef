/*
 * Wraps a Win32 handle in a heap record. FileOpen creates the handle itself; FileAdopt wraps a
 * handle that already exists. FileClose closes the handle only when the record owns it, while
 * FileRelease frees the record and hands the handle back unclosed. The seek, read, write, size and
 * time calls take no null check, so they need a live record.
 */
#include <windows.h>

#include <new>

#include "platform/file.h"
#include "platform/heap.h"

namespace plat {

struct File {
  HANDLE h;
  // When false, FileClose frees only the record and leaves h open for whoever holds it.
  bool owns;
};

File* FileOpen(const char* name, unsigned access, FileShare share, FileMode mode, unsigned hints) {
  if (!name || !*name) return nullptr;
  DWORD acc = 0;
  if (access & kFileRead) acc |= GENERIC_READ;
  if (access & kFileWrite) acc |= GENERIC_WRITE;
  // kNone shares nothing and kRead shares reading; any other value shares both reading and
  // writing.
  DWORD sh = share == FileShare::kNone   ? 0
             : share == FileShare::kRead ? FILE_SHARE_READ
                                         : FILE_SHARE_READ | FILE_SHARE_WRITE;
  // Any mode not named here opens the file or creates it (OPEN_ALWAYS).
  DWORD disp = mode == FileMode::kOpenExisting   ? OPEN_EXISTING
               : mode == FileMode::kCreateAlways ? CREATE_ALWAYS
               : mode == FileMode::kCreateNew    ? CREATE_NEW
                                                 : OPEN_ALWAYS;
  // A file made new may be removed while open (by an interrupt's handler).
  if (mode == FileMode::kCreateNew) sh |= FILE_SHARE_DELETE;
  DWORD attr = FILE_ATTRIBUTE_NORMAL;
  if (hints & kFileSequential) attr |= FILE_FLAG_SEQUENTIAL_SCAN;
  // The record first: an open that creates or truncates never happens for a
  // file this call could not then hand back.
  File* f = new (std::nothrow) File{INVALID_HANDLE_VALUE, true};
  if (!f) {
    NoteOutOfMemory();
    return nullptr;
  }
  HANDLE h = CreateFileA(name, acc, sh, nullptr, disp, attr, nullptr);
  // A failed open frees the record, so nothing leaks and the caller gets null.
  if (h == INVALID_HANDLE_VALUE) {
    delete f;
    return nullptr;
  }
  f->h = h;
  return f;
}

File* FileAdopt(intptr_t native, bool owns) {
  HANDLE h = reinterpret_cast<HANDLE>(native);
  // Both null and INVALID_HANDLE_VALUE are refused, since system calls use either one for "no
  // handle".
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return nullptr;
  File* f = new (std::nothrow) File{h, owns};
  // On failure the handle is not closed here: it stays the caller's, as in FileCreateNew.
  if (!f) NoteOutOfMemory();
  return f;
}

intptr_t FileNative(const File* f) {
  return f ? reinterpret_cast<intptr_t>(f->h) : reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

// The handle is never closed here, whatever owns says; the caller takes it over.
intptr_t FileRelease(File* f) {
  if (!f) return reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
  const intptr_t h = reinterpret_cast<intptr_t>(f->h);
  delete f;
  return h;
}

bool FileSeek(File* f, int64_t position) {
  // A negative position is refused before the system sees it. A position past the end is accepted;
  // the file grows only when something is written there or FileTruncateHere sets its end.
  if (position < 0) return false;
  LARGE_INTEGER li;
  li.QuadPart = position;
  return SetFilePointerEx(f->h, li, nullptr, FILE_BEGIN) != 0;
}

int64_t FileTell(File* f) {
  // A move of zero from the current place returns the position without changing it.
  LARGE_INTEGER zero, pos;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(f->h, zero, &pos, FILE_CURRENT)) return -1;
  return pos.QuadPart;
}

int64_t FileSize(File* f) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(f->h, &size)) return -1;
  return size.QuadPart;
}

// A synchronous read at the end of the file succeeds with got set to 0.
bool FileRead(File* f, void* buffer, uint32_t len, uint32_t* got) {
  DWORD n = 0;
  BOOL ok = ReadFile(f->h, buffer, len, &n, nullptr);
  if (got) *got = n;
  return ok != 0;
}

bool FileWrite(File* f, const void* buffer, uint32_t len, uint32_t* written) {
  DWORD n = 0;
  BOOL ok = WriteFile(f->h, buffer, len, &n, nullptr);
  if (written) *written = n;
  // A short write is a failure even when WriteFile succeeds: len 100 with n 60 gives false, and
  // written still reports 60.
  return ok && n == len;
}

bool FileFlush(File* f) {
  return FlushFileBuffers(f->h) != 0;
}
// Sets the end at the current pointer, so it truncates or extends depending on where FileSeek left
// it.
bool FileTruncateHere(File* f) {
  return SetEndOfFile(f->h) != 0;
}

void FileClose(File* f) {
  if (!f) return;
  if (f->owns) CloseHandle(f->h);
  delete f;
}

bool FileModifiedTime(File* f, uint64_t* time) {
  FILETIME ft;
  if (!GetFileTime(f->h, nullptr, nullptr, &ft)) return false;
  *time = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return true;
}

bool FileDelete(const char* name) {
  return name && DeleteFileA(name) != 0;
}

// Without replace, an existing target makes the rename fail.
bool FileRename(const char* from, const char* to, bool replace) {
  if (!from || !to) return false;
  return MoveFileExA(from, to, replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
}

bool FileExists(const char* name) {
  if (!name) return false;
  DWORD a = GetFileAttributesA(name);
  // A folder of that name counts as no file.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileOpensForReading(const char* name) {
  if (!name || !*name) return false;
  // Only read sharing is offered, so a file that another holder has open for writing makes this
  // false.
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

}  // namespace plat
