// Runs a program with arguments and waits for it: its exit code, or -1 when
// it could not be started. With output, what it printed (standard output and
// standard error together) is kept there.
#pragma once
#include <string>
#include <vector>

namespace maketest {

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* output = nullptr);

// The vexahost program of this build (VEXAHOST_PATH), named as the test's
// own system names it.
std::string HostPath();

}  // namespace maketest
