// QELFile names, text lines, file times, erase and rename.
#include <cstring>

#include "platform/file_status.h"
#include "utility/qel_file/qel_file.h"

// Returns null for a missing or closed file. When a buffer is given, the whole name is copied with
// its terminator, so the buffer must hold strlen(name) + 1 bytes; the file's own name is returned
// either way.
VEXA_EXTERN_C const char* VEXA_WINAPI QELFileGetName(QELFile* f, char* buffer) {
  if (!f || !f->handle) return nullptr;
  if (buffer) std::memcpy(buffer, f->name, std::strlen(f->name) + 1);
  return f->name;
}

// Reads one byte at a time until size - 1 bytes, a newline or a failed read, then strips trailing
// '\n' and '\r', so "ab\r\n" with size 10 gives "ab". A longer line is split across calls, and
// size 1 or a closed file gives "".
VEXA_EXTERN_C char* VEXA_WINAPI QELFileGetLine(QELFile* f, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return buffer;
  uint32_t n = 0;
  if (size >= 2 && f && f->handle) {
    while (n < size - 1) {
      uint8_t b;
      if (QELFileGet(f, &b, 1) != 1) break;
      buffer[n++] = static_cast<char>(b);
      if (b == '\n') break;
    }
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) --n;
  }
  buffer[n] = 0;
  return buffer;
}

// Gives only the high 32 bits of the 64-bit modified time, or 0 when the file is closed or the
// time can't be read.
VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileGetTime(QELFile* f) {
  uint64_t t = 0;
  if (!f || !f->handle || !plat::FileModifiedTime(f->handle, &t)) return 0;
  return static_cast<uint32_t>(t >> 32);
}

VEXA_EXTERN_C void VEXA_WINAPI QELFileSetTime(QELFile* f, uint32_t high) {
  if (!f || !f->handle) return;
  // Buffered writes are flushed first, since writing them afterwards could move the time again;
  // the low 32 bits of the new time are zero.
  QELFileFlush(f, 0);
  plat::FileSetTimes(f->handle, static_cast<uint64_t>(high) << 32);
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileErase(const char* name) {
  return static_cast<uint32_t>(plat::FileDeleteStatus(name));
}

VEXA_EXTERN_C uint32_t VEXA_WINAPI QELFileRename(const char* newName, const char* existingName) {
  // The public order is new name first; the platform call takes the existing name first.
  return static_cast<uint32_t>(plat::FileRenameStatus(existingName, newName));
}
