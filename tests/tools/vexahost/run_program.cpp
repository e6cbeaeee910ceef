/*
 * Runs a program as a child process, waits for it and returns its exit code, optionally gathering
 * everything it writes to stdout and stderr into one string. Windows uses CreateProcessA with an
 * inheritable pipe, and other systems use posix_spawn with dup2 file actions. A start that fails
 * yields kNotStarted from RunOnce, and RunProgram then logs it, waits a second and tries once
 * more. HostPath gives the host's path in the form the platform's process calls take.
 */
#include "run_program.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;
#endif

namespace maketest {

// A path from the VEXAHOST_PATH macro that starts with '/' gets a Z: drive and backslashes on
// Windows, so "/opt/x/vexahost" becomes "Z:\opt\x\vexahost".
std::string HostPath() {
  std::string p = VEXAHOST_PATH;
#ifdef _WIN32
  if (!p.empty() && p[0] == '/') p = "Z:" + p;  // the Unix root as wine's drive Z:
  for (char& c : p)
    if (c == '/') c = '\\';
#endif
  return p;
}

namespace {

#ifdef _WIN32
// The system's text for an error number, on one line.
std::string ErrorText(DWORD error) {
  char text[256] = {};
  // FormatMessageA returns the characters written without the terminator, or 0 on failure, which
  // leaves an empty string. Trailing CR, LF and spaces are trimmed.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
  return std::string(text, n);
}

// One run. On a failed start, *step names the call that failed and *error
// holds GetLastError; the answer is then kNotStarted.
int RunOnce(const std::string& program, const std::vector<std::string>& args, std::string* output,
            const char** step, DWORD* error) {
  // The program is quoted as the first word of the command line, and each argument is quoted after
  // it.
  std::string line = "\"" + program + "\"";
  for (const std::string& a : args) line += " \"" + a + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (output) {
    output->clear();
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
      *step = "CreatePipe";
      *error = GetLastError();
      return kNotStarted;
    }
    // Only the write end may pass to the child. The parent keeps the read end to itself.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = si.hStdError = writeEnd;
  }
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr,
                                      output ? TRUE : FALSE, 0, nullptr, nullptr, &si, &pi);
  // Taken at once, before CloseHandle can overwrite the last error.
  const DWORD startError = GetLastError();
  // The parent's copy of the write end must go, or ReadFile would never see the pipe end once the
  // child exits.
  if (writeEnd) CloseHandle(writeEnd);
  if (!started) {
    if (readEnd) CloseHandle(readEnd);
    *step = "CreateProcessA";
    *error = startError;
    return kNotStarted;
  }
  if (output) {
    char buffer[4096];
    DWORD got = 0;
    // Stops when ReadFile fails, as on a broken pipe after the child closes its end, or when it
    // returns zero bytes.
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got)
      output->append(buffer, got);
    CloseHandle(readEnd);
  }
  // The pipe is drained before the wait, so a child that fills the pipe cannot block both sides.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &code)) {
    std::fprintf(stderr,
                 "RunProgram: no exit code for %s: GetExitCodeProcess failed, error %lu (%s)\n",
                 program.c_str(), GetLastError(), ErrorText(GetLastError()).c_str());
    // An unknown code becomes 0xFFFFFFFF. Cast to int this is -1, which RunProgram treats as a
    // silent failure.
    code = 0xFFFFFFFFu;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Codes above 255 are logged in hex and as a signed number, since Windows status codes read
  // better that way.
  if (code > 255)
    std::fprintf(stderr, "RunProgram: %s exited with the code 0x%08lX (%ld)%s\n", program.c_str(),
                 static_cast<unsigned long>(code), static_cast<long>(static_cast<int>(code)),
                 output && output->empty() ? " and printed nothing" : "");
  return static_cast<int>(code);
}
#endif

}  // namespace

#ifdef _WIN32
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* output) {
  // There are at most two attempts, because only attempt 1 may continue.
  for (int attempt = 1;; ++attempt) {
    const char* step = "";
    DWORD error = 0;
    const int code = RunOnce(program, args, output, &step, &error);
    const bool notStarted = code == kNotStarted;
    if (notStarted)
      std::fprintf(stderr, "RunProgram: could not start %s: %s failed, error %lu (%s)\n",
                   program.c_str(), step, static_cast<unsigned long>(error),
                   ErrorText(error).c_str());
    // A start that failed, or a child that wine could not bring up (it ends
    // with 0xFFFFFFFF and prints nothing), is a fault of the moment: once
    // more, said in the log.
    const bool silentMinusOne = code == -1 && (!output || output->empty());
    if (attempt == 1 && (notStarted || silentMinusOne)) {
      std::fprintf(stderr, "RunProgram: starting %s once more\n", program.c_str());
      std::fflush(stderr);
      Sleep(1000);
      continue;
    }
    std::fflush(stderr);
    return code;
  }
}
#else
namespace {

// The argv entries point into program and args, which outlive the spawn.
int RunOnce(const std::string& program, const std::vector<std::string>& args, std::string* output) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  if (output) {
    output->clear();
    if (pipe(fds) != 0) {
      std::fprintf(stderr, "RunProgram: could not start %s: pipe failed, %s\n", program.c_str(),
                   strerror(errno));
      return kNotStarted;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    // In the child, the read end is closed and the write end becomes fds 1 and 2. The original
    // descriptor is then closed.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    // The parent closes its write end so read returns 0 when the child exits. Reading happens only
    // after a successful spawn, and it is retried on EINTR.
    close(fds[1]);
    char buffer[4096];
    for (ssize_t got; spawned == 0 && ((got = read(fds[0], buffer, sizeof buffer)) > 0 ||
                                       (got < 0 && errno == EINTR));)
      if (got > 0) output->append(buffer, static_cast<size_t>(got));
    close(fds[0]);
  }
  // Both pipe ends are already closed on this path.
  if (spawned != 0) {
    std::fprintf(stderr, "RunProgram: could not start %s: posix_spawn failed, %s\n",
                 program.c_str(), strerror(spawned));
    return kNotStarted;
  }
  int status = 0;
  pid_t waited;
  // Retried while a signal interrupts the wait.
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != pid) {
    std::fprintf(stderr, "RunProgram: waiting for %s failed, %s\n", program.c_str(),
                 strerror(errno));
    return -1;
  }
  // A normal exit yields 0 to 255. A death by signal is logged and returns -1.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "RunProgram: %s ended on the signal %d (%s)\n", program.c_str(),
               WTERMSIG(status), strsignal(WTERMSIG(status)));
  return -1;
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* output) {
  // Here only a failed start is retried, not an exit code of -1.
  int code = RunOnce(program, args, output);
  if (code == kNotStarted) {
    // A failed start (a busy machine's EAGAIN or ENOMEM) is tried once more,
    // said in the log.
    std::fprintf(stderr, "RunProgram: starting %s once more\n", program.c_str());
    const timespec second{1, 0};
    nanosleep(&second, nullptr);
    code = RunOnce(program, args, output);
  }
  std::fflush(stderr);
  return code;
}
#endif

}  // namespace maketest
