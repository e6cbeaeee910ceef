// Writes arbitrary bytes to a file and reads it as PNG, JPEG, GIF and TIFF:
// the information call, then a load into descriptors of the reported size.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "qelutil.h"

namespace {

std::string TempName() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::exists("/dev/shm", ec)
                                        ? std::filesystem::path("/dev/shm")
                                        : std::filesystem::temp_directory_path(ec);
  return (dir / ("vexa_fuzz_still_" + std::to_string(reinterpret_cast<uintptr_t>(&ec) & 0xFFFF)))
      .string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = TempName();
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  struct {
    int32_t(VEXA_WINAPI* info)(const char*, QELImageInfo*);
    int32_t(VEXA_WINAPI* load)(const char*, QELImage*);
  } formats[] = {{pnginfo, loadpng}, {jpeginfo, loadjpg}, {gifinfo, loadgif}, {tiffinfo, loadtif}};
  for (const auto& f : formats) {
    QELImageInfo info;
    if (f.info(name.c_str(), &info) != 0) continue;
    if (uint64_t(info.width) * info.height > (1u << 20)) continue;  // keep runs fast
    QELImage image;
    if (allocimage(&image, info.width + 1, info.height, info.bits) == 0) {
      f.load(name.c_str(), &image);
      freeimage(&image);
    }
    if (allocimage(&image, info.width, info.height, 32) == 0) {
      f.load(name.c_str(), &image);
      freeimage(&image);
    }
  }
  std::remove(name.c_str());
  return 0;
}
