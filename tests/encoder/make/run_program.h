// Runs a program with arguments and waits for it: its exit code, or -1 when
// it could not be started. With output, what it printed (standard output and
// standard error together) is kept there.
#pragma once
#include <string>
#include <vector>

namespace maketest {

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* output = nullptr);

}  // namespace maketest
