// The movie the encoder library writes for encode and mix: OUTPUT.tmp made by
// the library and put in OUTPUT's place at its close. The host checks the
// output before, removes the temporary when the process is interrupted, and
// says in its own line what became of the output when the library failed.
#include <cstring>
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

namespace {

// The library's own name for its temporary when OUTPUT.tmp was taken.
std::string g_movedTemporary;
constexpr char kWritten[] = ": the new movie is written ";
constexpr const char* kWrittenAs[] = {"as ", "beside the file it leads to, as "};

std::string TemporaryOf(const std::string& output) {
  return g_movedTemporary.empty() ? output + ".tmp" : g_movedTemporary;
}

}  // namespace

bool NoteLibraryText(const char* text) {
  const char* written = text ? std::strstr(text, kWritten) : nullptr;
  if (!written) return false;
  written += sizeof kWritten - 1;
  for (const char* as : kWrittenAs) {
    if (std::strncmp(written, as, std::strlen(as)) != 0) continue;
    g_movedTemporary = written + std::strlen(as);
    std::fprintf(stderr, "vexahost: %s\n", text);
    return true;
  }
  return false;
}

LibraryTemporary::LibraryTemporary(const std::string& output) : output_(output) {
  g_movedTemporary.clear();
}

LibraryTemporary::~LibraryTemporary() {
  if (held_) plat::KeepOnInterrupt(name_.c_str());
}

void LibraryTemporary::Made() {
  // A device or pipe is written into: there is no temporary to remove.
  if (held_ || plat::FileIsDevice(output_.c_str())) return;
  name_ = TemporaryOf(output_);
  held_ = plat::RemoveOnInterrupt(name_.c_str());
}

void SayNotWritten(const std::string& output, bool made) {
  const std::string temporary = TemporaryOf(output);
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
