// Fuzz target for the host's input readers: the first byte picks the kind
// (Y4M or raw BGRA picture file, a folder holding one BMP file, a WAV file),
// the rest is the file; a few pictures or some sound are read from it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host.h"

namespace {

std::string Scratch() {
  static const std::string dir = [] {
    auto p =
        std::filesystem::temp_directory_path() / ("vexa-fuzz-host-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p / "bmp");
    return p.string();
  }();
  return dir;
}

void Write(const std::string& name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t kind = data[0] % 4;
  std::string error;
  if (kind == 3) {
    const std::string name = Scratch() + "/in.wav";
    Write(name, data + 1, size - 1);
    vexahost::WavSound wav;
    if (vexahost::OpenWav(name, &wav, &error)) {
      std::vector<uint8_t> buffer(4096);
      for (int i = 0; i < 64 && wav.Read(buffer.data(), static_cast<uint32_t>(buffer.size())) > 0;
           ++i) {
      }
    }
    return 0;
  }
  std::string input = Scratch() + (kind == 2 ? "/bmp" : "/in.bin");
  Write(kind == 2 ? input + "/a.bmp" : input, data + 1, size - 1);
  // Raw pictures of 5 x 3 pixels when the file is no Y4M file.
  auto source = vexahost::OpenPictureSource(input, kind == 1 ? 5 : 0, kind == 1 ? 3 : 0, &error);
  if (!source) return 0;
  std::vector<uint8_t> picture;
  for (int i = 0; i < 4 && source->Next(picture); ++i) {
  }
  return 0;
}
