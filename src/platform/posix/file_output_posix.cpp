#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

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
// when it is no link); a link's text is taken from its own folder.
std::string FinalName(const char* name) {
  std::string at = name;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size()) return at;
    text.resize(static_cast<size_t>(n));
    const size_t slash = at.find_last_of('/');
    at = text[0] == '/' || slash == std::string::npos ? text : at.substr(0, slash + 1) + text;
  }
  return at;
}

// Has the folder of name write its entries to the disk.
bool SyncFolderOf(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : name.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // a folder some systems cannot sync
  ::close(fd);
  return ok;
}

}  // namespace

bool FileReplace(const char* temporary, const char* output) {
  if (!temporary || !output || !FileMayWrite(output)) return false;
  const std::string target = FinalName(output);
  if (::rename(temporary, target.c_str()) != 0) return false;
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

void OnInterrupt(int sig) {
  const int saved = errno;
  RemoveInterruptNames([](const char* name) { ::unlink(name); });
  errno = saved;
  // End as the signal would: its default action, raised again.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallInterruptHandlers() {
  for (int sig : kSignals) {
    struct sigaction was;
    // A signal the process was started to ignore stays ignored.
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnInterrupt;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace plat
