// Opens arbitrary bytes as an AVI file with our own RIFF reader: the routing
// decision of the Windows builds, the video stream's information, format,
// sample sizes and frames, and the sound stream's format and samples in
// pieces.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "media/avi/avi.h"
#include "media/avi/riff.h"

using namespace vexa::avi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = [] {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::exists("/dev/shm", ec)
                                    ? std::filesystem::path("/dev/shm")
                                    : std::filesystem::temp_directory_path(ec);
    return (dir / ("vexa_fuzz_avi_" + std::to_string(std::random_device()()) + ".avi")).string();
  }();
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  AviSelectBackend(AviRiffBackend());
  // The routing the Windows builds make before the platform's readers: what
  // the platform's AVI reader may take, its media graphs may take too.
  if (riff::PlatformMayRead(name.c_str()) && !riff::PlatformMayRender(name.c_str()))
    __builtin_trap();
  if (AviFile* file = AviFileOpen(name.c_str(), kAviOpenRead)) {
    AviFileInfo info;
    AviFileInfoGet(file, &info);
    AviFileRelease(file);
  }
  if (AviStream* v = AviStreamOpenFromFile(name.c_str(), kStreamTypeVideo, 0)) {
    const int32_t start = AviStreamStart(v), length = AviStreamLength(v);
    int32_t formatSize = 0;
    if (AviStreamReadFormat(v, start, nullptr, &formatSize) && formatSize > 0) {
      std::vector<uint8_t> format(formatSize);
      AviStreamReadFormat(v, start + length - 1, format.data(), &formatSize);
    }
    AviGetFrame* g = AviStreamGetFrameOpen(v);
    for (int32_t i = 0; i < length && i < 16; ++i) {
      int32_t bytes = 0;
      AviStreamRead(v, start + i, 1, nullptr, 0, &bytes, nullptr);
      std::vector<uint8_t> sample(bytes > 0 && bytes < (1 << 20) ? bytes : 1);
      AviStreamRead(v, start + i, 1, sample.data(), static_cast<int32_t>(sample.size()), nullptr,
                    nullptr);
      if (const auto* dib = static_cast<const uint8_t*>(AviStreamGetFrame(g, start + i))) {
        AviBitmapHeader h;
        __builtin_memcpy(&h, dib, sizeof h);
        if (h.size != 40) __builtin_trap();
      }
    }
    // A stream that breaks reads no frame from the break on.
    AviStreamBreak at{};
    if (AviStreamBroken(v, &at)) {
      if (static_cast<int64_t>(at.wholeSamples) >= length) __builtin_trap();
      if (AviStreamGetFrame(g, start + static_cast<int32_t>(at.wholeSamples))) __builtin_trap();
    }
    AviStreamGetFrameClose(g);
    AviStreamRelease(v);
  }
  if (AviStream* a = AviStreamOpenFromFile(name.c_str(), kStreamTypeAudio, 0)) {
    std::vector<uint8_t> buffer(4096);
    int32_t at = AviStreamStart(a), got = 1;
    for (int reads = 0; got > 0 && reads < 64; ++reads, at += got)
      if (!AviStreamRead(a, at, 997, buffer.data(), 4096, nullptr, &got)) break;
    AviStreamRelease(a);
  }
  AviSelectBackend(nullptr);
  return 0;
}
