/*
 * File records over POSIX descriptors: each File holds a descriptor and whether closing it is the
 * record's job. FileOpen and FileAdopt make records, FileRelease hands the descriptor back and
 * frees only the record, and FileClose also closes an owned descriptor. Reads and writes loop over
 * short transfers and EINTR, and times are given in 100 ns units from 1601.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/file.h"
#include "platform/heap.h"

namespace plat {

struct File {
  int fd;
  bool owns;
};

// The share argument and the last argument play no part here; only access and mode choose the
// flags, and any other mode opens an existing file only.
File* FileOpen(const char* name, unsigned access, FileShare, FileMode mode, unsigned) {
  if (!name || !*name) return nullptr;
  int flags = 0;
  if ((access & kFileRead) && (access & kFileWrite))
    flags = O_RDWR;
  else if (access & kFileWrite)
    flags = O_WRONLY;
  else
    flags = O_RDONLY;
  if (mode == FileMode::kCreateAlways) flags |= O_CREAT | O_TRUNC;
  if (mode == FileMode::kOpenAlways) flags |= O_CREAT;
  if (mode == FileMode::kCreateNew) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  // The record first: an open that creates or truncates never happens for a
  // file this call could not then hand back.
  File* f = new (std::nothrow) File{-1, true};
  if (!f) {
    NoteOutOfMemory();
    return nullptr;
  }
  int fd;
  do {
    // A file made new starts private; its maker gives it the mode it keeps.
    fd = ::open(name, flags | O_CLOEXEC, mode == FileMode::kCreateNew ? 0600 : 0644);
  } while (fd < 0 && errno == EINTR);
  // A directory can be opened read-only, so it is closed and refused here, as is a descriptor that
  // fstat cannot read.
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  // A failed open frees the record without noting out of memory; only the failed allocation above
  // notes that.
  if (fd < 0) {
    delete f;
    return nullptr;
  }
  f->fd = fd;
  return f;
}

File* FileAdopt(intptr_t native, bool owns) {
  if (native < 0) return nullptr;
  File* f = new (std::nothrow) File{static_cast<int>(native), owns};
  if (!f) NoteOutOfMemory();
  return f;
}

intptr_t FileNative(const File* f) {
  return f ? f->fd : -1;
}

intptr_t FileRelease(File* f) {
  if (!f) return -1;
  const intptr_t fd = f->fd;
  delete f;
  return fd;
}

bool FileSeek(File* f, int64_t position) {
  if (position < 0) return false;
  // True only when the descriptor lands exactly at position; a negative position is refused before
  // lseek.
  return lseek(f->fd, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

int64_t FileTell(File* f) {
  return lseek(f->fd, 0, SEEK_CUR);
}

int64_t FileSize(File* f) {
  struct stat st;
  if (fstat(f->fd, &st) != 0) return -1;
  return st.st_size;
}

// Loops until len bytes or end of file; got is set even when a read fails, and true with a short
// count means end of file.
bool FileRead(File* f, void* buffer, uint32_t len, uint32_t* got) {
  uint32_t total = 0;
  auto* p = static_cast<char*>(buffer);
  while (total < len) {
    ssize_t n = ::read(f->fd, p + total, len - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (got) *got = total;
      return false;
    }
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  if (got) *got = total;
  return true;
}

bool FileWrite(File* f, const void* buffer, uint32_t len, uint32_t* written) {
  uint32_t total = 0;
  auto* p = static_cast<const char*>(buffer);
  while (total < len) {
    ssize_t n = ::write(f->fd, p + total, len - total);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write or any failure other than EINTR ends the loop, and the short count makes
    // the call fail.
    if (n <= 0) break;
    total += static_cast<uint32_t>(n);
  }
  if (written) *written = total;
  return total == len;
}

bool FileFlush(File* f) {
  // EINVAL means the descriptor cannot be synced, and that counts as flushed.
  return fsync(f->fd) == 0 || errno == EINVAL;
}

bool FileTruncateHere(File* f) {
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  return pos >= 0 && ftruncate(f->fd, pos) == 0;
}

// With owns false the descriptor stays open for whoever adopted it; only the record is freed.
void FileClose(File* f) {
  if (!f) return;
  if (f->owns) ::close(f->fd);
  delete f;
}

// Example: a modification time 1 s past 1970 gives 116444736000000000 + 10000000 =
// 116444736010000000.
bool FileModifiedTime(File* f, uint64_t* time) {
  struct stat st;
  if (fstat(f->fd, &st) != 0) return false;
  // Seconds from 1601 to 1970, in 100 ns units.
  constexpr uint64_t kEpochDelta = 116444736000000000ull;
  *time = kEpochDelta + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
          static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
  return true;
}

bool FileDelete(const char* name) {
  return name && ::unlink(name) == 0;
}

bool FileRename(const char* from, const char* to, bool replace) {
  if (!from || !to) return false;
  // Without replace, an existing target fails the call, since rename would overwrite it.
  if (!replace && access(to, F_OK) == 0) return false;
  return ::rename(from, to) == 0;
}

bool FileExists(const char* name) {
  struct stat st;
  return name && stat(name, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileOpensForReading(const char* name) {
  if (!name || !*name) return false;
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  const bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return file;
}

}  // namespace plat
