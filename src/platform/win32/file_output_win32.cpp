#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/file_output.h"
#include "platform/interrupt_names.h"

namespace plat {

File* FileCreateNew(const char* name) {
  if (!name || !*name) return nullptr;
  // CREATE_NEW fails on any existing name, a link included; delete sharing
  // lets the interrupt handler remove the file while it is still open.
  const HANDLE h =
      CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  File* f = FileAdopt(reinterpret_cast<intptr_t>(h), true);
  if (!f) {
    // Made but not held: it goes again, and the caller learns memory is short.
    CloseHandle(h);
    DeleteFileA(name);
    throw std::bad_alloc();
  }
  return f;
}

bool FileTakeAccessOf(File*, const char*) {
  // A new file takes the security its folder gives, as a file the user makes
  // there would; the one attribute that forbids writing is refused before.
  return true;
}

bool FileMayWrite(const char* name) {
  if (!name) return false;
  const DWORD a = GetFileAttributesA(name);
  if (a == INVALID_FILE_ATTRIBUTES) return true;  // missing, or a device
  return !(a & FILE_ATTRIBUTE_READONLY);
}

namespace {

// The name the system resolves an open file to (\\?\ and all), or empty.
std::string FinalPath(const char* name) {
  const HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  char path[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(h, path, sizeof path, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), int(a.size()), b.data(),
                        int(b.size())) == CSTR_EQUAL;
}

}  // namespace

bool FileIsAt(File* f, const char* name) {
  if (!f || !name) return false;
  BY_HANDLE_FILE_INFORMATION open, named;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(FileNative(f)), &open)) return false;
  const HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(h, &named) != 0;
  CloseHandle(h);
  return got && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

bool FileIsLink(const char* name) try {
  if (!name) return false;
  const DWORD a = GetFileAttributesA(name);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  // Wine shows a POSIX link as the file it leads to: the name is a link when
  // it resolves elsewhere than its folder's resolved name and its own part.
  const std::string file = FinalPath(name);
  std::string folder(name);
  const size_t slash = folder.find_last_of("/\\");
  const std::string part = slash == std::string::npos ? folder : folder.substr(slash + 1);
  folder = slash == std::string::npos ? std::string(".")
           : slash == 0               ? folder.substr(0, 1)
                                      : folder.substr(0, slash);
  const std::string resolved = FinalPath(folder.c_str());
  if (file.empty() || resolved.empty()) return false;
  const char last = resolved.back();
  return !SameText(file, resolved + (last == '\\' ? "" : "\\") + part);
} catch (const std::bad_alloc&) {
  return true;  // not known to be a plain file: never deleted through
}

bool FileRemoveLeftover(const char* name) {
  if (!name) return false;
  if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES &&
      (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND))
    return true;
  // Deleting a link would delete what it leads to under wine: it stays.
  if (FileIsLink(name)) return false;
  return DeleteFileA(name) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Out of memory while the link is resolved is a replace that failed: the
// caller keeps or removes its temporary, never loses it to an exception.
bool FileReplace(const char* temporary, const char* output) try {
  if (!temporary || !output || !FileMayWrite(output)) return false;
  // A link named as the output is written through: its file is replaced.
  std::string target = output;
  if (FileIsLink(output)) {
    const std::string final = FinalPath(output);
    if (!final.empty()) target = final;
  }
  // Write-through covers the move, not the file's data: that is flushed
  // first, and a flush that fails is a replace that failed.
  const HANDLE h =
      CreateFileA(temporary, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(h) != 0;
  CloseHandle(h);
  if (!flushed) return false;
  return MoveFileExA(temporary, target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
} catch (const std::bad_alloc&) {
  return false;
}

std::string FileFinalName(const char* name) {
  if (!name) return {};
  if (!FileIsLink(name)) return name;
  std::string final = FinalPath(name);
  if (final.empty()) return name;
  // A drive path is given back in its plain form (C:\...), short enough for
  // every caller; other forms keep their prefix.
  if (final.size() > 6 && final.compare(0, 4, "\\\\?\\") == 0 && final[5] == ':') final.erase(0, 4);
  return final;
}

// A Windows device (NUL, CON and their kind) has no file type to tell it by:
// what its name opens says so. A name in the device namespace (\\.\pipe\...)
// is one without being opened.
bool FileIsDevice(const char* name) {
  if (!name) return false;
  const size_t n = std::strlen(name);
  auto slash = [&](size_t i) { return name[i] == '\\' || name[i] == '/'; };
  if (n >= 4 && slash(0) && slash(1) && name[2] == '.' && slash(3)) return true;
  const HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  return type != FILE_TYPE_DISK;
}

namespace {

BOOL WINAPI OnConsoleEvent(DWORD) {
  // An open temporary goes when its handle closes, as the process ends.
  RemoveInterruptNames([](const char* name) { DeleteFileA(name); });
  // Ended as the system ends an interrupted program, never with 0 (wine's
  // own handler ends it with 0).
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

void InstallInterruptHandlers() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace plat
