/*
 * Gives each test a uniquely named folder, removed with its contents on destruction, plus
 * whole-file write and read helpers.
 */
#include "temp_dir.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>

namespace vexatest {

TempDir::TempDir() : TempDir(std::string()) {}

TempDir::TempDir(const std::string& where) {
  // A counter shared by every TempDir in the process keeps names apart even if random_device
  // repeats.
  static std::atomic<unsigned> serial{0};
  std::random_device rd;
  std::error_code folder;
  // An empty or non-folder base falls back to the system temp folder; the error_code form does not
  // throw.
  auto base = !where.empty() && std::filesystem::is_directory(where, folder)
                  ? std::filesystem::path(where)
                  : std::filesystem::temp_directory_path();
  for (;;) {
    auto p = base / ("vexa-test-" + std::to_string(rd()) + "-" + std::to_string(serial++));
    std::error_code ec;
    // create_directory returns false when the name exists, so the loop tries new names.
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p.string();
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
  return (std::filesystem::path(path_) / name).string();
}

bool WriteFileBytes(const std::string& name, const void* data, size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose can fail while flushing buffered bytes, so its result counts too.
  return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadFileBytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return bytes;
  uint8_t chunk[65536];
  size_t got;
  // Reads in 64 KB pieces until fread returns 0.
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(f);
  return bytes;
}

}  // namespace vexatest
