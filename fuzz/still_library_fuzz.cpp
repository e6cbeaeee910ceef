// Writes arbitrary bytes to a file and reads it as PNG, JPEG, GIF and TIFF:
// the information call, then a load into descriptors of the reported size;
// and walks its TIFF directory and its PNG, JPEG and GIF headers as the
// Windows build does before its codec.
// Pictures of up to 1 M pixels of 64 bits are loaded, so that no buffer a
// reader needs comes near the allocation limit the target runs under: a
// request past it is a reader trusting a size the file states.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "media/still/still_headers.h"
#include "media/still/tiff_blocks.h"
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

// libFuzzer reads its flags after this call: the limit goes first, so that
// one given on the command line still wins.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static char limit[] = "-malloc_limit_mb=256";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (args.empty() ? 0 : 1), limit);
  args.push_back(nullptr);
  *argc = int(args.size() - 1);
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = TempName();
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  // The directory walk that bounds TIFF blocks before the Windows codec
  // reads a file.
  vexa::still::TiffBlocks blocks;
  if (vexa::still::ReadTiffBlocks(name.c_str(), &blocks)) vexa::still::TiffBlockFits(blocks);
  // The header checks over the file, as the Windows build reads it before
  // its codec, give what they give over the bytes in memory.
  for (auto check : {vexa::still::CheckJpeg, vexa::still::CheckPng, vexa::still::CheckGif}) {
    vexa::still::StillBytes file(name.c_str()), memory(data, size);
    if (check(file) != check(memory)) __builtin_trap();
  }
  struct {
    int32_t(VEXA_WINAPI* info)(const char*, QELImageInfo*);
    int32_t(VEXA_WINAPI* load)(const char*, QELImage*);
  } formats[] = {{pnginfo, loadpng}, {jpeginfo, loadjpg}, {gifinfo, loadgif}, {tiffinfo, loadtif}};
  for (const auto& f : formats) {
    QELImageInfo info;
    if (f.info(name.c_str(), &info) != 0) continue;
    const uint64_t pixels = uint64_t(info.width) * info.height;
    if (pixels > (1u << 20) || pixels * info.depth > (uint64_t(64) << 20)) continue;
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
