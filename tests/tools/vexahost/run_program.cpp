#include "run_program.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace maketest {

std::string HostPath() {
  std::string p = VEXAHOST_PATH;
#ifdef _WIN32
  if (!p.empty() && p[0] == '/') p = "Z:" + p;  // the Unix root as wine's drive Z:
  for (char& c : p)
    if (c == '/') c = '\\';
#endif
  return p;
}

#ifdef _WIN32
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* output) {
  std::string line = "\"" + program + "\"";
  for (const std::string& a : args) line += " \"" + a + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (output) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = si.hStdError = writeEnd;
  }
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr,
                                      output ? TRUE : FALSE, 0, nullptr, nullptr, &si, &pi);
  if (writeEnd) CloseHandle(writeEnd);
  if (!started) {
    if (readEnd) CloseHandle(readEnd);
    return -1;
  }
  if (output) {
    output->clear();
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got)
      output->append(buffer, got);
    CloseHandle(readEnd);
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}
#else
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* output) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(fds[1]);
    output->clear();
    char buffer[4096];
    for (ssize_t got; spawned == 0 && ((got = read(fds[0], buffer, sizeof buffer)) > 0 ||
                                       (got < 0 && errno == EINTR));)
      if (got > 0) output->append(buffer, static_cast<size_t>(got));
    close(fds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace maketest
