// Runs a program with arguments and waits for it: its exit code, or -1 when
// it could not be started.
#pragma once
#include <string>
#include <vector>

namespace maketest {

int RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace maketest
