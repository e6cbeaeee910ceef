// The movie the encoder library writes for encode and mix: OUTPUT.tmp made by
// the library and put in OUTPUT's place at its close. The host checks the
// output before, removes the temporary when the process is interrupted, and
// says in its own line what became of the output when the library failed.
#include <filesystem>

#include "host.h"
#include "platform/file_output.h"

namespace vexahost {

int CheckLibraryOutput(const std::string& output) {
  if (!plat::FileMayWrite(output.c_str())) {
    std::fprintf(stderr, "vexahost: cannot write %s\n", output.c_str());
    return 1;
  }
#ifdef _WIN32
  // The library removes what an earlier run left as OUTPUT.tmp; a link there
  // cannot be removed on this system without the file it leads to.
  const std::string temporary = output + ".tmp";
  if (plat::FileIsLink(temporary.c_str())) {
    std::fprintf(stderr,
                 "vexahost: cannot write %s: %s is a link, and removing it would remove the file "
                 "it leads to; remove it or name another output\n",
                 output.c_str(), temporary.c_str());
    return 1;
  }
#endif
  return 0;
}

LibraryTemporary::LibraryTemporary(const std::string& output) : name_(output + ".tmp") {}

LibraryTemporary::~LibraryTemporary() {
  if (held_) plat::KeepOnInterrupt(name_.c_str());
}

void LibraryTemporary::Made() {
  if (!held_) held_ = plat::RemoveOnInterrupt(name_.c_str());
}

void SayNotWritten(const std::string& output, bool made) {
  const std::string temporary = output + ".tmp";
  std::error_code ec;
  if (made && std::filesystem::exists(temporary, ec)) {
    std::fprintf(stderr, "vexahost: %s was not replaced; the new movie is %s\n", output.c_str(),
                 temporary.c_str());
    return;
  }
  const std::string parent = std::filesystem::path(output).parent_path().string();
  const std::string where = parent.empty() ? std::string(".") : parent;
  const std::filesystem::space_info space = std::filesystem::space(where, ec);
  const std::string free =
      ec ? "" : " (" + std::to_string(space.available / 1024) + " KB free on its disk)";
  const bool kept = std::filesystem::exists(output, ec);
  std::fprintf(stderr, "vexahost: %s was not written: %s could not be %s%s; %s\n", output.c_str(),
               temporary.c_str(), made ? "written" : "made", free.c_str(),
               kept ? (output + " keeps what it held").c_str() : "nothing was left");
}

}  // namespace vexahost
