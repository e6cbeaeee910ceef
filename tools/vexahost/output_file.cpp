// The host's output files on the system's disk, through stdio.
#include <cstdint>
#include <cstdio>

#include "host.h"

namespace vexahost {

namespace {

class StdioFile final : public OutputFile {
 public:
  explicit StdioFile(std::FILE* f) : file_(f) {}
  ~StdioFile() override {
    if (file_) std::fclose(file_);
  }
  size_t Append(const void* data, size_t bytes) override {
    return std::fwrite(data, 1, bytes, file_);
  }
  bool WriteAt(uint64_t offset, const void* data, size_t bytes) override {
    // The 64-bit seek: a long is 32 bits on Windows.
#ifdef _WIN32
    const bool placed = _fseeki64(file_, static_cast<int64_t>(offset), SEEK_SET) == 0;
#else
    const bool placed = fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
    return placed && std::fwrite(data, 1, bytes, file_) == bytes;
  }
  bool Close() override {
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return nullptr;
  return std::make_unique<StdioFile>(f);
}

}  // namespace vexahost
