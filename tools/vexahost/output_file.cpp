// The host's output files on the system's disk, through stdio: a plain output
// is written as a temporary of its own beside it, made exclusively, and
// renamed over it at the end; a device or a link is written under its own
// name.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>

#include "host.h"
#include "platform/file_output.h"
#include "platform/written_stream.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace vexahost {

namespace {

class StdioFile final : public OutputFile {
 public:
  // With commit, Close also has the system write its buffers to the disk (the
  // file is to be renamed over an output: it must be whole first).
  StdioFile(std::FILE* f, bool commit) : file_(f), commit_(commit) {}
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
    // A temporary is written out by the system before it is renamed.
    const bool committed = !commit_ || (std::fflush(file_) == 0 && Commit());
    const bool ok = plat::CloseWrittenStream(file_) && committed;
    file_ = nullptr;
    return ok;
  }

 private:
  bool Commit() {
#ifdef _WIN32
    const intptr_t native = _get_osfhandle(_fileno(file_));
#else
    const intptr_t native = fileno(file_);
#endif
    plat::File* f = plat::FileAdopt(native, false);
    const bool ok = f && plat::FileFlush(f);
    plat::FileClose(f);
    return ok;
  }
  std::FILE* file_;
  bool commit_;
};

// A stream over the descriptor of a file made by the platform layer; null
// (the file closed) when it cannot be made.
std::FILE* StreamOf(plat::File* f) {
  const intptr_t native = plat::FileRelease(f);
#ifdef _WIN32
  const int fd = _open_osfhandle(native, _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    plat::FileClose(plat::FileAdopt(native, true));
    return nullptr;
  }
  std::FILE* s = _fdopen(fd, "wb");
  if (!s) _close(fd);
#else
  const int fd = static_cast<int>(native);
  std::FILE* s = fdopen(fd, "wb");
  if (!s) close(fd);
#endif
  return s;
}

}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return nullptr;
  return std::make_unique<StdioFile>(f, false);
}

std::unique_ptr<OutputFile> CreateTemporaryBeside(const std::string& output,
                                                  std::string* temporary) {
  std::string name;
  plat::File* made = nullptr;
  try {
    made = plat::FileCreateBeside(output.c_str(), &name);
  } catch (const std::bad_alloc&) {
  }
  if (!made) return nullptr;
  std::FILE* s = StreamOf(made);
  if (!s) {
    plat::FileDelete(name.c_str());
    return nullptr;
  }
  *temporary = name;
  return std::make_unique<StdioFile>(s, true);
}

bool WrittenInPlace(const std::string& output) {
  if (plat::FileIsDevice(output.c_str())) return true;
  std::error_code ec;
  const std::filesystem::file_type type = std::filesystem::symlink_status(output, ec).type();
  return type != std::filesystem::file_type::not_found &&
         type != std::filesystem::file_type::regular;
}

std::unique_ptr<OutputFile> MakeOutputFile(const std::string& output, std::string* written) {
  if (output == "-") {
    // The standard output, in binary, written in place.
    std::fflush(stdout);
#ifdef _WIN32
    if (_setmode(_fileno(stdout), _O_BINARY) == -1) return nullptr;
#endif
    *written = output;
    return std::make_unique<StdioFile>(stdout, false);
  }
  if (!plat::FileMayWrite(output.c_str())) return nullptr;
  if (!WrittenInPlace(output)) return CreateTemporaryBeside(output, written);
  *written = output;
  return CreateOutputFile(output);
}

}  // namespace vexahost
