// A temporary file per fuzz process for the readers that take a file name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzzfile {

inline std::string TempName(const char* tag) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::exists("/dev/shm", ec)
                                        ? std::filesystem::path("/dev/shm")
                                        : std::filesystem::temp_directory_path(ec);
  return (dir / (std::string("vexa_fuzz_") + tag + "_" +
                 std::to_string(reinterpret_cast<uintptr_t>(&ec) & 0xFFFF)))
      .string();
}

inline bool Write(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}

}  // namespace fuzzfile
