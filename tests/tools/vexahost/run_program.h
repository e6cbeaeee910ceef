// Runs a program with arguments and waits for it: its exit code (under
// Windows the raw 32-bit code, so a crash's 0xC0000005 reads as that number),
// or kNotStarted when it could not be started. With output, what it printed
// (standard output and standard error together) is kept there.
//
// What went wrong is said on standard error, into the test's log: why a start
// failed (the system's error number and text), and an exit code no program of
// ours gives (outside 0-255, or a signal). A start that fails, or a child that
// ends with 0xFFFFFFFF before printing anything (how wine reports a process it
// could not bring up), is tried once more after a second, and the retry is
// said there too.
#pragma once
#include <climits>
#include <string>
#include <vector>

namespace maketest {

constexpr int kNotStarted = INT_MIN;

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* output = nullptr);

// The vexahost program of this build (VEXAHOST_PATH), named as the test's
// own system names it.
std::string HostPath();

}  // namespace maketest
