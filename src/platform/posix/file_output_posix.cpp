#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  if (!f) ::close(fd);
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
  if (::access(name, W_OK) == 0) return true;
  struct stat st;
  return ::lstat(name, &st) != 0 && errno == ENOENT;
}

bool FileIsDevice(const char* name) {
  struct stat st;
  if (!name || ::stat(name, &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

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
