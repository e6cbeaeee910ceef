// Fuzz target for VexaMix: arbitrary bytes as the input movie, written to a
// scratch file and mixed into a scratch output with its first track replaced,
// its second removed and a new track added; the last byte picks the delay and
// whether the rate is replaced.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "decoder/container/vexa_file_format.h"
#include "encoder/make/file_writer.h"
#include "encoder/mix/mix.h"

namespace {

// A folder of this process's own, removed at exit.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::exists("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path(ec);
    path = (base / ("vexa-fuzz-mix-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(path, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::string& Scratch() {
  static const ScratchFolder folder;
  return folder.path;
}

// A short tone, then nothing: the writer fills the rest with silence.
struct Tone {
  uint32_t left;
  uint32_t phase;
};
int32_t VEXA_WINAPI ReadTone(void*, void* userData, void* buffer, uint32_t bytes) {
  auto* t = static_cast<Tone*>(userData);
  const uint32_t n = (bytes < t->left ? bytes : t->left) / 2;
  auto* out = static_cast<int16_t*>(buffer);
  for (uint32_t i = 0; i < n; ++i)
    out[i] = static_cast<int16_t>(((t->phase++ * 37) & 0x3FF) * 16 - 8192);
  t->left -= 2 * n;
  return static_cast<int32_t>(2 * n);
}

int32_t VEXA_WINAPI Quiet(int32_t, void*, const char*) {
  return 0;
}

uint32_t Word(const uint8_t* data, size_t size, size_t at) {
  return at + 4 <= size ? VexaReadWord(data + at) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  // New sound is coded to the movie's whole length: low rates and a small
  // size limit keep each input fast whatever rate and frame count the header
  // claims (the sound encoder has tests and fuzzing of its own).
  static const VexaMakeFileLayer small = [] {
    VexaMakeFileLayer l = VexaMakeFiles();
    l.sizeLimit = 64u << 10;
    return l;
  }();
  VexaMakeSetFileLayer(&small);

  const std::string in = Scratch() + "/in.vxa", out = Scratch() + "/out.vxa";
  std::FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written) return 0;

  const uint32_t tracks = Word(data, size, 40);
  const uint32_t ids = 44 + 8 * (tracks < 256 ? tracks : 0);
  Tone first{3000, 0}, added{5000, 0};
  VexaTrackDescriptor d[3] = {};
  d[0] = {Word(data, size, ids), 4000, 16, 1, 3, &first, ReadTone};
  d[1] = {Word(data, size, ids + 4), 1, 16, 1, 0, nullptr, nullptr};  // removed
  d[2] = {0xC0FFEEu, 6000, 8, 2, 105, &added, ReadTone};
  const uint8_t pick = data[size - 1];
  const int32_t delay = pick % 4 == 0 ? 0 : pick % 4 == 1 ? 3 : pick % 4 == 2 ? -250 : 1;
  const uint32_t num = pick & 0x10 ? 12 : 0, den = pick & 0x10 ? 1 : 0;
  VexaMix(in.c_str(), out.c_str(), 0, num, den, delay, 3, d, Quiet);
  std::remove(out.c_str());
  std::remove((out + ".tmp").c_str());
  return 0;
}
