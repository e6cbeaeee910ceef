// Fakes beneath the output writer: an AVI layer and a Flic writer that record
// what they are given and fail or crash where a test asks, the media
// callback's reports, and test frames.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/ogfile/backends.h"
#include "media/ogfile/ogfile.h"
#include "qelutil.h"

namespace ogtest {

// One media-callback report; operator== lets tests compare whole report lists with EXPECT_EQ.
struct Reported {
  std::string text;  // "(null)" for a null text
  uint32_t kind;
  bool operator==(const Reported& o) const { return text == o.text && kind == o.kind; }
};

// A function-local static shared by every test in the process; the fixture clears it in SetUp.
inline std::vector<Reported>& Reports() {
  static std::vector<Reported> reports;
  return reports;
}
// Always answers 0 after recording; a null text is stored as (null), so it can still be compared.
inline int32_t VEXA_WINAPI Callback(const char* text, uint32_t kind) {
  Reports().push_back({text ? text : "(null)", kind});
  return 0;
}

// Where a fake AVI call fails (returns failure) or crashes (throws).
enum class Step { kNone, kCreateFile, kCreateStream, kChoose, kSetFormat, kWrite, kRelease };

// Serves for both format and write calls; format records leave samples at 0 and keyFrame false.
struct AviCall {
  int stream;  // 1 video, 2 compressed video, 3 sound
  int32_t position;
  int32_t samples;
  std::vector<uint8_t> bytes;
  bool keyFrame;
};

// State of one fake AVI layer. Tests reset it by assigning a fresh FakeAvi, which keeps ActiveAvi
// pointing at the same object.
struct FakeAvi {
  Step failAt = Step::kNone;
  Step crashAt = Step::kNone;
  int failOnCall = -1;  // only the n-th call of the failing step (counting from 0); -1 all
  int crashOnCall = -1;
  bool cancel = false;
  bool compress = false;
  // Calls of each step so far, indexed by the Step value; eight slots cover the seven steps.
  int calls[8] = {};
  std::vector<vexa::ogfile::AviStreamSpec> specs;
  std::vector<AviCall> formats, writes;
  std::vector<int> released;
  bool fileReleased = false;
  std::string path;
  // Stream handles are addresses into streams, so Id reads back 1, 2 or 3; the address of
  // fileToken serves as the file handle.
  int fileToken = 0, streams[4] = {0, 1, 2, 3};

  // The call is counted before the checks, so n is the zero-based index of this call of the step.
  // A crash is checked first and throws: crashAt kRelease with crashOnCall 1 lets the first
  // release through and throws on the second.
  bool Fails(Step s) {
    const int n = calls[int(s)]++;
    if (crashAt == s && (crashOnCall < 0 || crashOnCall == n)) throw std::runtime_error("crash");
    return failAt == s && (failOnCall < 0 || failOnCall == n);
  }
  static int Id(void* stream) { return *static_cast<int*>(stream); }
};

// The ops below are captureless lambdas, so they reach the fake through this pointer, which must
// be set before any op runs.
inline FakeAvi*& ActiveAvi() {
  static FakeAvi* fake = nullptr;
  return fake;
}

// The entries follow the order of Step: a no-op, file create, stream create, compression choice,
// set format, write, stream release and file release.
inline const vexa::ogfile::AviOps& FakeAviOps() {
  using vexa::ogfile::AviStreamSpec;
  static const vexa::ogfile::AviOps ops = {
      [] {},
      [](const char* path) -> void* {
        FakeAvi& a = *ActiveAvi();
        if (a.Fails(Step::kCreateFile)) return nullptr;
        a.path = path;
        return &a.fileToken;
      },
      [](void*, const AviStreamSpec& spec) -> void* {
        FakeAvi& a = *ActiveAvi();
        if (a.Fails(Step::kCreateStream)) return nullptr;
        a.specs.push_back(spec);
        // A sound stream gets handle 3 and any other stream gets 1.
        return spec.type == vexa::ogfile::FourCC('a', 'u', 'd', 's') ? &a.streams[3]
                                                                     : &a.streams[1];
      },
      [](void*, void*, void** compressed) -> bool {
        FakeAvi& a = *ActiveAvi();
        *compressed = nullptr;
        // A cancel answers false just as a failure does; with compress set, the compressed handle
        // 2 is handed back.
        if (a.Fails(Step::kChoose) || a.cancel) return false;
        if (a.compress) *compressed = &a.streams[2];
        return true;
      },
      [](void* stream, int32_t position, const void* format, uint32_t bytes) -> bool {
        FakeAvi& a = *ActiveAvi();
        if (a.Fails(Step::kSetFormat)) return false;
        const auto* p = static_cast<const uint8_t*>(format);
        // The format bytes are copied, so the caller's buffer may change afterwards without
        // touching the record.
        a.formats.push_back({FakeAvi::Id(stream), position, 0, {p, p + bytes}, false});
        return true;
      },
      [](void* stream, int32_t position, int32_t samples, const void* data, uint32_t bytes,
         bool key, uint32_t* written) -> bool {
        FakeAvi& a = *ActiveAvi();
        *written = 0;
        // written was zeroed first, so a failed write reports no bytes.
        if (a.Fails(Step::kWrite)) return false;
        const auto* p = static_cast<const uint8_t*>(data);
        a.writes.push_back({FakeAvi::Id(stream), position, samples, {p, p + bytes}, key});
        *written = bytes;
        return true;
      },
      [](void* stream) -> bool {
        FakeAvi& a = *ActiveAvi();
        // A failed release still answers true, but the stream is left out of released.
        if (a.Fails(Step::kRelease)) return true;
        a.released.push_back(FakeAvi::Id(stream));
        return true;
      },
      [](void*) -> bool {
        // File release never fails or crashes and is not counted in calls.
        ActiveAvi()->fileReleased = true;
        return true;
      },
  };
  return ops;
}

struct FakeFlic {
  std::string name;
  uint32_t width = 0, height = 0;
  int32_t period = 0;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<uint8_t>> palettes;  // empty: none given
  bool failFromFrame = false;
  // Puts succeed until more than failAt frames have been given; from then on failFromFrame stays
  // set.
  size_t failAt = SIZE_MAX;
  bool closed = false;
  int token = 0;
};

inline FakeFlic*& ActiveFlic() {
  static FakeFlic* fake = nullptr;
  return fake;
}

inline const vexa::ogfile::FlicOps& FakeFlicOps() {
  // The entries are open, put, error query, size in bytes (128 plus 100 a frame, so 428 after
  // three frames) and close.
  static const vexa::ogfile::FlicOps ops = {
      [](const char* name, uint32_t w, uint32_t h, int32_t period) -> void* {
        FakeFlic& f = *ActiveFlic();
        f.name = name;
        f.width = w;
        f.height = h;
        f.period = period;
        return &f.token;
      },
      [](void*, const uint8_t* pixels, const uint8_t* palette) -> uint32_t {
        FakeFlic& f = *ActiveFlic();
        // width and height are the ones given at open, so the copy uses the writer's rounded
        // width, not the caller's width.
        f.frames.emplace_back(pixels, pixels + size_t(f.width) * f.height);
        f.palettes.push_back(palette ? std::vector<uint8_t>(palette, palette + 768)
                                     : std::vector<uint8_t>());
        // With failAt 1 the first put returns 1 and the second and every later one return 0, yet
        // every frame is kept.
        if (f.frames.size() > f.failAt) f.failFromFrame = true;
        return f.failFromFrame ? 0 : 1;
      },
      [](void*) { return ActiveFlic()->failFromFrame; },
      [](void*) { return uint64_t(128 + 100 * ActiveFlic()->frames.size()); },
      [](void*) -> uint32_t {
        ActiveFlic()->closed = true;
        return 4242;
      },
  };
  return ops;
}

// A frame of indices (8-bit) or B, G, R, x pixels (32-bit), pitch pixels a
// row, with values from the position and the frame number.
inline std::vector<uint8_t> MakeFrame(uint32_t w, uint32_t h, uint32_t pitch, bool rgb32,
                                      uint32_t n) {
  // Bytes past w in each row stay 0xEE, so a test can tell that padding was not copied. At x 1, y
  // 2, channel 0, frame 3 the value is 7 + 26 + 0 + 9 = 42.
  const uint32_t bpp = rgb32 ? 4 : 1;
  std::vector<uint8_t> f(size_t(pitch) * h * bpp, 0xEE);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < bpp; ++c)
        f[(size_t(y) * pitch + x) * bpp + c] = uint8_t(x * 7 + y * 13 + c * 50 + n * 3);
  return f;
}

// 256 entries of R, G, B.
inline std::vector<uint8_t> MakePalette(uint32_t n) {
  // n shifts red by n and blue by 5n while green is the same for every n, so palettes of different
  // frames differ; for n 9, entry 0 is 9, 255, 45.
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t(i + n);
    p[3 * i + 1] = uint8_t(255 - i);
    p[3 * i + 2] = uint8_t(i * 3 + n * 5);
  }
  return p;
}

}  // namespace ogtest
