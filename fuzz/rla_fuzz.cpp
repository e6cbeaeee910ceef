// Opens arbitrary bytes as an RLA file and decodes the image into an exactly
// sized buffer (rows of row width pixels).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "media/rla/rla.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = [] {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::exists("/dev/shm", ec)
                                    ? std::filesystem::path("/dev/shm")
                                    : std::filesystem::temp_directory_path(ec);
    return (dir / ("vexa_fuzz_rla_" + std::to_string(std::random_device()()) + ".rla")).string();
  }();
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  RlaReader* r = RlaOpen(name.c_str());
  if (!r) return 0;
  const uint64_t pixels = static_cast<uint64_t>(r->rowWidth) * r->height;
  if (pixels <= (1u << 18)) {
    std::vector<uint32_t> image(pixels ? pixels : 1);
    RlaReadImage(r, image.data(), static_cast<int32_t>(r->rowWidth * 4));
  }
  RlaClose(r);
  return 0;
}
