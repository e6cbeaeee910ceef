// Temporaries made beside an output: a random name of their own, made only
// where nothing has it, carrying the output's mode.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <utility>

#include "platform/file_output.h"

namespace plat {

namespace {

// The most bytes one part of a path may have, on every system we run on.
constexpr size_t kNameMax = 255;
constexpr size_t kAdded = 13;  // ".<8 hex digits>.tmp"
// The longest full name the file layer takes (QELFile's, Windows' MAX_PATH).
constexpr size_t kPathMax = 259;

// 8 hexadecimal digits.
std::string RandomPart() {
  static std::mutex lock;
  static std::mt19937 random = [] {
    std::random_device seed;
    std::seed_seq seq{seed(), seed(), seed()};
    return std::mt19937(seq);
  }();
  std::lock_guard<std::mutex> hold(lock);
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
  return text;
}

// output with its last part cut so that a temporary's name fits, at a
// character's first byte (UTF-8 on POSIX): its part within the system's
// limit, and the whole name within the file layer's 259 characters when
// output's is.
std::string Stem(const std::string& output) {
  const size_t slash = output.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t end = output.size();
  if (end - start + kAdded > kNameMax) end = start + (kNameMax - kAdded);
  if (output.size() <= kPathMax && end + kAdded > kPathMax)
    end = kPathMax - kAdded > start ? kPathMax - kAdded : start + 1;
  if (end >= output.size()) return output;
  while (end > start + 1 && (static_cast<unsigned char>(output[end]) & 0xC0) == 0x80) --end;
  return output.substr(0, end);
}

}  // namespace

File* FileCreateBeside(const char* output, std::string* temporary) {
  if (!output || !*output || !temporary) return nullptr;
  // Beside the file a link leads to, on its disk and in its folder, so that
  // the replace is a rename there.
  const std::string stem = Stem(FileFinalName(output));
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name = stem + "." + RandomPart() + ".tmp";
    File* made = FileCreateNew(name.c_str());
    if (!made) {
      std::error_code ec;
      if (std::filesystem::symlink_status(name, ec).type() == std::filesystem::file_type::not_found)
        return nullptr;  // not a name taken: the folder refuses new files
      continue;
    }
    if (!FileTakeAccessOf(made, output)) {
      FileClose(made);
      FileDelete(name.c_str());
      return nullptr;
    }
    *temporary = std::move(name);  // no allocation: the file is never left unnamed
    return made;
  }
  return nullptr;
}

}  // namespace plat
