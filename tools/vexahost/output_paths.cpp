// Checks on the files a command will write, made before anything is written:
// each one's folder exists, none is a folder, none is one of the command's
// inputs (by identity, whatever the spelling) and no two are the same file.
#include <filesystem>

#include "host.h"

namespace vexahost {

namespace {

namespace fs = std::filesystem;

// The path as the system will resolve it, for comparing names of files that
// do not exist yet.
std::string Resolved(const std::string& name) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(name, ec), ec);
  std::string s = p.lexically_normal().string();
#ifdef _WIN32
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // names ignore case
#endif
  return s;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec) && !ec;
  return Resolved(a) == Resolved(b);
}

std::string TemporaryLabel(const std::string& output) {
  return "the temporary " + output + ".tmp that " + output + " is written as";
}

std::string CheckOutputs(const std::vector<std::string>& outputs,
                         const std::vector<std::string>& inputs,
                         const std::vector<std::string>& labels) {
  std::error_code ec;
  auto label = [&](size_t i) { return i < labels.size() ? labels[i] : outputs[i]; };
  for (size_t i = 0; i < outputs.size(); ++i) {
    const std::string& out = outputs[i];
    if (out.empty()) return "an output file needs a name";
    fs::path folder = fs::path(out).parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec))
      return "the folder " + folder.string() + " (of " + out + ") does not exist";
    if (fs::is_directory(out, ec)) return out + " is a folder, not a file to write";
    for (const std::string& in : inputs)
      if (SameFile(out, in))
        return label(i) + " is an input of this command; it would be written over";
    for (size_t j = 0; j < i; ++j)
      if (SameFile(out, outputs[j])) return label(j) + " and " + label(i) + " are the same file";
  }
  return {};
}

}  // namespace vexahost
