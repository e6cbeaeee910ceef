// Arbitrary bytes as a raw frame file: the header, then every frame's records
// until the file ends (at most the header's frame count plus one).
#include <vector>

#include "gfile_formats_fuzz_common.h"
#include "media/gfile/raw_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = fuzzfile::TempName("raw") + ".raw";
  if (!fuzzfile::Write(name, data, size)) return 0;
  QELFile* f = QELFileOpen(4096, name.c_str(), QELFileModeRead);
  vexa::media::RawFrameHeader h;
  if (f && vexa::media::RawFrameReadHeader(f, &h) && uint64_t{h.width} * h.height <= (1u << 22)) {
    uint32_t pitch = (h.width + 3) & ~3u;
    std::vector<uint8_t> pixels(size_t{pitch} * h.height), palette(768);
    bool paletteRead = false;
    for (uint32_t i = 0; i <= h.frames && i < 4096; ++i)
      if (vexa::media::RawFrameReadNext(f, h, pixels.data(), pitch, palette.data(), &paletteRead) ==
          vexa::media::RawFrameResult::kEnded)
        break;
  }
  QELFileClose(f);
  std::remove(name.c_str());
  return 0;
}
