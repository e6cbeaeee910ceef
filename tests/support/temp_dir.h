// A private folder for one test's files, removed with everything in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vexatest {

class TempDir {
 public:
  TempDir();
  // A folder under base when base is a folder, else as above (for many small
  // files: a memory-backed base keeps them off the disk).
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Writes bytes to a file; returns false on failure.
bool WriteFileBytes(const std::string& name, const void* data, size_t size);
// The bytes of a file (empty when it cannot be read).
std::vector<uint8_t> ReadFileBytes(const std::string& name);

}  // namespace vexatest
