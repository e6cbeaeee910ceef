// Opens arbitrary bytes as a Vexa movie, from memory and from a file, reads
// every frame and walks its sound packets and planes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "decoder/container/vexa_file_format.h"
#include "decoder/movie/movie.h"
#include "movie_fuzz_limits.h"
#include "platform/file.h"

namespace {

// /dev/shm is used when it exists, otherwise the system temp folder.
std::string TempName() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::exists("/dev/shm", ec)
                                  ? std::filesystem::path("/dev/shm")
                                  : std::filesystem::temp_directory_path(ec);
  // The suffix is the low 16 bits of a stack address, and the name is made once per process and
  // then reused.
  return (dir /
          ("vexa_fuzz_movie_" + std::to_string(reinterpret_cast<uintptr_t>(&ec) & 0xFFFF) + ".vxa"))
      .string();
}

// Only even-numbered tracks are chosen.
bool Selected(void*, uint32_t track) {
  return (track & 1) == 0;
}
void Sink(void* context, const VexaAudioPacket& p) {
  auto* sum = static_cast<uint32_t*>(context);
  // Summing every 64th byte of each delivered packet touches its data, so a packet whose size runs
  // past the frame shows up.
  for (uint32_t i = 0; i < p.dataBytes; i += 64) *sum += p.data[i];
}

void ReadEveryFrame(VexaMovie* m) {
  if (!m) return;
  uint32_t sum = 0;
  // Frames are numbered 1 to frameCount inclusive.
  for (uint32_t n = 1; n <= m->frameCount; ++n) {
    VexaMovieReadFrame(m, n);
    const uint32_t planes = VexaWalkAudioPackets(m->frameData, m->currentFrameSize, m->trackCount,
                                                 Selected, Sink, &sum);
    VexaPlaneFraming f;
    VexaLocatePlanes(m->frameData, m->currentFrameSize, planes, m->flags, m->headerFlags, &f);
    // Reading the last byte of each located plane catches a plane whose stated bounds end past the
    // frame.
    if (f.yPresent && f.yBytes) sum += m->frameData[f.yOffset + f.yBytes - 1];
    if (f.alphaPresent && f.alphaBytes) sum += m->frameData[f.alphaOffset + f.alphaBytes - 1];
  }
  // Jump back to frame 1 as a looping player does.
  VexaMovieReadFrame(m, 1);
  // This gives the sum a use, so the reads above are kept.
  if (sum == 0x12345678) std::puts("");
  VexaMovieClose(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t flags = 0;
  // Inputs that break the picture or frame-rate limits are skipped, and the header's alpha and
  // gray flags go to both opens.
  if (!MovieWithinFuzzLimits(data, size, &flags)) return 0;
  ReadEveryFrame(VexaMovieOpenImage(data, size, flags));

  static const std::string name = TempName();
  plat::File* f = plat::FileOpen(name.c_str(), plat::kFileWrite, plat::FileShare::kRead,
                                 plat::FileMode::kCreateAlways);
  if (!f) return 0;
  uint32_t written = 0;
  // A failed write skips the file open, but the file is still deleted.
  const bool ok = plat::FileWrite(f, data, static_cast<uint32_t>(size), &written);
  plat::FileClose(f);
  if (ok) ReadEveryFrame(VexaMovieOpen(name.c_str(), flags | kVexaOpenNoReadThread));
  plat::FileDelete(name.c_str());
  return 0;
}
