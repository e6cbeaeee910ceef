#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "platform/file_output.h"
#include "platform/interrupt_names.h"

namespace plat {

File* FileCreateNew(const char* name) {
  if (!name || !*name) return nullptr;
  int fd;
  do {
    fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  File* f = FileAdopt(fd, true);
  if (!f) {
    // Made but not held: it goes again, and the caller learns memory is short.
    ::close(fd);
    ::unlink(name);
    throw std::bad_alloc();
  }
  return f;
}

bool FileTakeAccessOf(File* f, const char* existing) {
  const int fd = static_cast<int>(FileNative(f));
  struct stat st;
  if (existing && ::stat(existing, &st) == 0) {
    // The owner first: a change of owner may clear the set-id bits.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not allowed: the user's own ownership stays.
    }
    return fchmod(fd, st.st_mode & 07777) == 0;
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return fchmod(fd, 0666 & ~mask) == 0;
}

bool FileMayWrite(const char* name) {
  if (!name) return false;
  // The effective user's right, as an open would see it.
  if (::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0) return true;
  struct stat st;
  if (::lstat(name, &st) != 0) return errno == ENOENT;
  // A link to a file not yet made: writing it makes the file.
  return S_ISLNK(st.st_mode) && ::stat(name, &st) != 0 && errno == ENOENT;
}

bool FileIsAt(File* f, const char* name) {
  struct stat open, named;
  return f && name && ::fstat(static_cast<int>(FileNative(f)), &open) == 0 &&
         ::lstat(name, &named) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool FileIsLink(const char* name) {
  struct stat st;
  return name && ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
}

bool FileRemoveLeftover(const char* name) {
  if (!name) return false;
  // unlink never follows a link: the link itself goes.
  struct stat st;
  return ::unlink(name) == 0 || errno == ENOENT || (::lstat(name, &st) != 0 && errno == ENOENT);
}

namespace {

// The file a name leads to after every link is followed (the name itself
// when it is no link), into at (size bytes); a link's text is taken from its
// own folder. Fixed buffers: replacing an output asks for no memory, so an
// output that is whole is never lost to an allocation that fails.
bool FinalName(const char* name, char* at, size_t size) {
  const size_t n = std::strlen(name);
  if (n >= size) return false;
  std::memcpy(at, name, n + 1);
  char text[PATH_MAX];
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(at, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    const ssize_t got = ::readlink(at, text, sizeof text - 1);
    if (got <= 0) return true;
    const size_t length = static_cast<size_t>(got);
    text[length] = '\0';
    const char* slash = std::strrchr(at, '/');
    if (text[0] == '/' || !slash) {
      if (length >= size) return false;
      std::memcpy(at, text, length + 1);
    } else {
      const size_t keep = static_cast<size_t>(slash - at) + 1;
      if (keep + length >= size) return false;
      std::memcpy(at + keep, text, length + 1);
    }
  }
  return true;
}

// Has the folder of name write its entries to the disk.
bool SyncFolderOf(const char* name) {
  char folder[PATH_MAX];
  const char* slash = std::strrchr(name, '/');
  if (!slash) {
    std::strcpy(folder, ".");
  } else if (slash == name) {
    std::strcpy(folder, "/");
  } else {
    const size_t keep = static_cast<size_t>(slash - name);
    if (keep >= sizeof folder) return false;
    std::memcpy(folder, name, keep);
    folder[keep] = '\0';
  }
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // a folder some systems cannot sync
  ::close(fd);
  return ok;
}

// Has the file's data written to the disk; false when the system cannot.
bool SyncData(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  ::close(fd);
  return r == 0;
}

}  // namespace

std::string FileFinalName(const char* name) {
  char target[PATH_MAX];
  if (!name || !FinalName(name, target, sizeof target)) return name ? name : "";
  return target;
}

bool FileReplace(const char* temporary, const char* output) {
  if (!temporary || !output || !FileMayWrite(output)) return false;
  char target[PATH_MAX];
  if (!FinalName(output, target, sizeof target)) return false;
  // The data first, then the name: a crash after the rename never leaves
  // the output's name on a file whose blocks never reached the disk.
  if (!SyncData(temporary)) return false;
  if (::rename(temporary, target) != 0) return false;
  SyncFolderOf(target);
  return true;
}

bool FileIsDevice(const char* name) {
  struct stat st;
  if (!name || ::stat(name, &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// The handler each signal had before ours: another module of the process
// (a host and the library it loaded each keep a table) removes its own
// names there.
struct sigaction g_before[sizeof kSignals / sizeof kSignals[0]];

void OnInterrupt(int sig) {
  const int saved = errno;
  RemoveInterruptNames([](const char* name) { ::unlink(name); });
  errno = saved;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] != sig) continue;
    // A plain handler (ours in another module) runs; one that wants the
    // signal's details is not called without them.
    const struct sigaction& before = g_before[i];
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL &&
        before.sa_handler != SIG_IGN && before.sa_handler != nullptr)
      before.sa_handler(sig);
  }
  // End as the signal would: its default action, raised again.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallInterruptHandlers() {
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    const int sig = kSignals[i];
    struct sigaction was;
    // A signal the process was started to ignore stays ignored.
    if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    g_before[i] = was;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnInterrupt;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace plat
