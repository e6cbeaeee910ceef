// Arbitrary bytes as a file of any input kind through the exported calls of
// the graphics input (GFileOpen, then GFileGet to the input's end) or, with
// SFILE_INPUT, of the sound input (SFileOpen, then SFileGet to its end). The
// first byte picks the kind (and so the file's extension); the rest is the
// file. Pictures that a valid file of their shape may ask buffers for beyond
// the fuzz limits are left out, as the movie targets do.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfile_formats_fuzz_common.h"
#include "media/gfile/gfile.h"
#include "media/sfile/sfile.h"
#include "movie_fuzz_limits.h"

namespace {

const char* const kExtensions[] = {".vxa", ".exe", ".kvn", ".flc", ".avi", ".wav",
                                   ".frm", ".rla", ".bmp", ".pcx", ".tga", ".gif",
                                   ".tif", ".jpg", ".png", ".lst", ".raw"};
constexpr size_t kKinds = sizeof kExtensions / sizeof kExtensions[0];

uint32_t Le16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}
uint32_t Le32(const uint8_t* p) {
  return Le16(p) | Le16(p + 2) << 16;
}
uint32_t Be16(const uint8_t* p) {
  return p[0] << 8 | p[1];
}
uint32_t Be32(const uint8_t* p) {
  return Be16(p) << 16 | Be16(p + 2);
}

bool Within(uint64_t width, uint64_t height) {
  return PictureWithinFuzzLimits(width, height);
}

// Every movie header found anywhere in the bytes (a movie may follow a
// program; the readers try the kinds in turn), and the picture size of the
// chosen still kind where the file starts.
bool WithinLimits(const char* extension, const uint8_t* d, size_t n) {
  for (size_t i = 0; i + 48 <= n; ++i) {
    if (d[i] == 'V' && d[i + 1] == 'X' && d[i + 2] == 'A') {
      uint32_t flags = 0;
      if (!MovieWithinFuzzLimits(d + i, n - i, &flags)) return false;
    }
    if (d[i] == 'K' && d[i + 1] == 'V' && d[i + 2] == 'N' &&
        !Within(Le32(d + i + 4), 2ull * Le32(d + i + 8)))
      return false;
    if (std::memcmp(d + i, "avih", 4) == 0 && !Within(Le32(d + i + 40), Le32(d + i + 44)))
      return false;
    if (std::memcmp(d + i, "strf", 4) == 0) {
      const int32_t h = static_cast<int32_t>(Le32(d + i + 16));
      if (!Within(Le32(d + i + 12), h < 0 ? 0u - static_cast<uint32_t>(h) : h)) return false;
    }
    if (std::memcmp(d + i, "IHDR", 4) == 0 && !Within(Be32(d + i + 4), Be32(d + i + 8)))
      return false;
    // JPEG frame headers: SOF0 to SOF15 but DHT, JPG and DAC.
    if (d[i] == 0xFF && d[i + 1] >= 0xC0 && d[i + 1] <= 0xCF && d[i + 1] != 0xC4 &&
        d[i + 1] != 0xC8 && d[i + 1] != 0xCC && !Within(Be16(d + i + 7), Be16(d + i + 5)))
      return false;
  }
  if (n < 32) return true;
  const std::string e = extension;
  if (e == ".flc" && !Within(Le16(d + 8), Le16(d + 10))) return false;
  if (e == ".frm" && !Within(Le32(d + 8), Le32(d + 12))) return false;
  const int32_t bmpHeight = static_cast<int32_t>(Le32(d + 22));
  if (e == ".bmp" &&
      !Within(Le32(d + 18), bmpHeight < 0 ? 0u - static_cast<uint32_t>(bmpHeight) : bmpHeight))
    return false;
  if (e == ".pcx" && !Within(Le16(d + 8) - Le16(d + 4) + 1ull, Le16(d + 10) - Le16(d + 6) + 1ull))
    return false;
  if (e == ".tga" && !Within(Le16(d + 12), Le16(d + 14))) return false;
  if (e == ".gif" && !Within(Le16(d + 6), Le16(d + 8))) return false;
  const bool le = d[0] == 'I' && d[1] == 'I', be = d[0] == 'M' && d[1] == 'M';
  if (e == ".tif" && (le || be)) {
    auto u16 = [&](size_t at) { return le ? Le16(d + at) : Be16(d + at); };
    auto u32 = [&](size_t at) { return le ? Le32(d + at) : Be32(d + at); };
    const uint64_t ifd = u32(4);
    uint64_t width = 0, height = 0;
    if (ifd + 2 <= n) {
      const uint32_t count = u16(ifd);
      for (uint64_t k = 0; k < count && ifd + 2 + 12 * (k + 1) <= n; ++k) {
        const size_t at = static_cast<size_t>(ifd + 2 + 12 * k);
        const uint32_t tag = u16(at), type = u16(at + 2);
        const uint32_t value = type == 3 ? u16(at + 8) : u32(at + 8);
        if (tag == 256) width = value;
        if (tag == 257) height = value;
      }
    }
    if (!Within(width, height)) return false;
  }
  return true;
}

int32_t VEXA_WINAPI Quiet(const char*, uint32_t) {
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t kind = data[0] % kKinds;
  if (!WithinLimits(kExtensions[kind], data + 1, size - 1)) return 0;
  static const std::string stem = fuzzfile::TempName("input");
  const std::string name = stem + kExtensions[kind];
  if (!fuzzfile::Write(name, data + 1, size - 1)) return 0;
#ifdef SFILE_INPUT
  // Raw sound: 22050 Hz 16-bit stereo; a track argument from the selector.
  const uint32_t raw = std::strcmp(kExtensions[kind], ".raw") == 0 ? (22050u << 3) | 3 : 0;
  const int32_t track = static_cast<int32_t>(data[0] / kKinds % 4);
  if (SFile* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, track, raw, 0, 0, Quiet)) {
    std::vector<uint8_t> buffer(1 << 14);
    uint64_t total = 0;
    for (uint32_t got = 1; got && total < (16u << 20);)
      total += got = SFileGet(s, buffer.data(), 1 << 14);
    SFileReset(s);
    SFileGet(s, buffer.data(), 1 << 14);
    SFileClose(s);
  }
#else
  if (GFile* g = GFileOpen(name.c_str(), data[0] / kKinds % 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 256, 0, 2, 2, nullptr, nullptr, Quiet)) {
    for (uint32_t n = 0; n < 64 && GFileGet(g, 0, 0, 0, 100, 1.0f, 0) == 1 && !g->inputEnded; ++n) {
    }
    GFileReset(g);
    GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
    GFileClose(g);
  }
#endif
  std::remove(name.c_str());
  return 0;
}
