#include <windows.h>

#include <cstring>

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
  if (!f) CloseHandle(h);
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
  return FALSE;  // the default handler ends the process
}

}  // namespace

void InstallInterruptHandlers() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace plat
