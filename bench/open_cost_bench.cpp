// The cost of opening an input: seconds and peak memory of GFileOpen and
// SFileOpen on AVIs of growing size and frame count. A plain program over
// the library's exported calls alone (no benchmark library), so that the
// same source builds natively, for Windows (run under wine) and against an
// earlier tree. One open a process, so the peak is that open's:
//   bench_open_cost make FOLDER       writes the AVIs (about 1.8 GB)
//   bench_open_cost open FILE [N]     GFileOpen + GFileClose, median of N
//   bench_open_cost sound FILE [N]    SFileOpen + SFileClose, median of N
//   bench_open_cost read FILE [N]     GFileOpen, GFileGet of 25 frames
//   bench_open_cost soundread FILE [N]  SFileOpen, SFileGet of all sound
// (the last two for instruction counts of the common read paths, run under
// callgrind beside the same program built on the earlier tree).
// The AVIs: 640x480 24-bit frames with 16-bit stereo sound (22,050 Hz) at
// 25 frames a second, from 22 frames (20 MB) to 1,335 (1.23 GB), with idx1;
// and 100,000 frames of 8x4 pixels, each with a sound chunk of 25 samples
// (625 Hz: 200,000 index entries, 24.5 MB). Anchor: the time and peak of a process that
// opens nothing (printed by "open" with N = 0).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qelutil.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

double PeakMegabytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return static_cast<double>(std::max(c.PeakWorkingSetSize, c.PeakPagefileUsage)) / 1048576.0;
#else
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
#endif
}

void Put32(FILE* f, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void Put16(FILE* f, uint32_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}
void PutId(FILE* f, const char* id) {
  std::fwrite(id, 1, 4, f);
}

// A plain AVI 1.0 file (one RIFF, idx1 after movi), written as it goes.
bool WriteAvi(const std::string& name, uint32_t w, uint32_t h, uint32_t frames, uint32_t rate) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  const uint32_t row = (w * 3 + 3) & ~3u, image = row * h;
  const uint32_t fps = 25, perFrame = rate / fps, sound = perFrame * 4;
  const uint32_t hdrlSize = 4 + (8 + 56) + (12 + (8 + 56) + (8 + 40)) + (12 + (8 + 56) + (8 + 16));
  const uint64_t chunkBytes = uint64_t{frames} * (8 + image + 8 + sound);
  const uint64_t moviSize = 4 + chunkBytes, indexSize = uint64_t{frames} * 2 * 16;
  const uint64_t riffSize = 4 + 8 + hdrlSize + 8 + moviSize + 8 + indexSize;
  if (riffSize > 0xFFFFFFF0ull) {
    std::fclose(f);
    return false;
  }
  PutId(f, "RIFF");
  Put32(f, uint32_t(riffSize));
  PutId(f, "AVI ");
  PutId(f, "LIST");
  Put32(f, hdrlSize);
  PutId(f, "hdrl");
  PutId(f, "avih");
  Put32(f, 56);
  Put32(f, 1000000 / fps);
  Put32(f, (image + sound) * fps);
  Put32(f, 0);
  Put32(f, 0x110);  // has an index, interleaved
  Put32(f, frames);
  Put32(f, 0);
  Put32(f, 2);
  Put32(f, image + sound);
  Put32(f, w);
  Put32(f, h);
  for (int i = 0; i < 4; ++i) Put32(f, 0);
  PutId(f, "LIST");
  Put32(f, 4 + (8 + 56) + (8 + 40));
  PutId(f, "strl");
  PutId(f, "strh");
  Put32(f, 56);
  PutId(f, "vids");
  PutId(f, "DIB ");
  for (int i = 0; i < 3; ++i) Put32(f, 0);
  Put32(f, 1);
  Put32(f, fps);
  Put32(f, 0);
  Put32(f, frames);
  Put32(f, image);
  Put32(f, 0xFFFFFFFF);
  Put32(f, image);
  Put16(f, 0);
  Put16(f, 0);
  Put16(f, w);
  Put16(f, h);
  PutId(f, "strf");
  Put32(f, 40);
  Put32(f, 40);
  Put32(f, w);
  Put32(f, h);
  Put16(f, 1);
  Put16(f, 24);
  Put32(f, 0);
  Put32(f, image);
  for (int i = 0; i < 4; ++i) Put32(f, 0);
  PutId(f, "LIST");
  Put32(f, 4 + (8 + 56) + (8 + 16));
  PutId(f, "strl");
  PutId(f, "strh");
  Put32(f, 56);
  PutId(f, "auds");
  Put32(f, 0);
  for (int i = 0; i < 3; ++i) Put32(f, 0);
  Put32(f, 4);
  Put32(f, rate * 4);
  Put32(f, 0);
  Put32(f, perFrame * frames);
  Put32(f, sound);
  Put32(f, 0xFFFFFFFF);
  Put32(f, 4);
  for (int i = 0; i < 4; ++i) Put16(f, 0);
  PutId(f, "strf");
  Put32(f, 16);
  Put16(f, 1);
  Put16(f, 2);
  Put32(f, rate);
  Put32(f, rate * 4);
  Put16(f, 4);
  Put16(f, 16);
  PutId(f, "LIST");
  Put32(f, uint32_t(moviSize));
  PutId(f, "movi");
  std::vector<uint8_t> px(image), snd(sound);
  for (uint32_t n = 0; n < frames; ++n) {
    for (size_t k = 0; k < px.size(); ++k) px[k] = uint8_t(k * 5 + n * 29);
    for (size_t k = 0; k < snd.size(); ++k) snd[k] = uint8_t(k * 7 + n);
    PutId(f, "01wb");
    Put32(f, sound);
    std::fwrite(snd.data(), 1, snd.size(), f);
    PutId(f, "00db");
    Put32(f, image);
    std::fwrite(px.data(), 1, px.size(), f);
  }
  PutId(f, "idx1");
  Put32(f, uint32_t(indexSize));
  uint64_t at = 4;
  for (uint32_t n = 0; n < frames; ++n) {
    PutId(f, "01wb");
    Put32(f, 0);
    Put32(f, uint32_t(at));
    Put32(f, sound);
    at += 8 + sound;
    PutId(f, "00db");
    Put32(f, 0x10);
    Put32(f, uint32_t(at));
    Put32(f, image);
    at += 8 + image;
  }
  const bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

// Errors and warnings are printed; progress is not.
int32_t VEXA_WINAPI Quiet(const char* text, uint32_t kind) {
  if (kind == 2 || kind == 4) std::fprintf(stderr, "%s\n", text);
  return 0;
}

double Seconds(const char* mode, const char* name, int runs, bool* opened) {
  std::vector<double> t;
  *opened = true;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    if (std::strncmp(mode, "sound", 5) == 0) {
      SFile* s = SFileOpen(name, 0, 0, 0, 0, 0, 0, 0, 0, 0, Quiet);
      *opened = *opened && s;
      static uint8_t buffer[65536];
      if (s && std::strcmp(mode, "soundread") == 0)
        while (SFileGet(s, buffer, sizeof buffer) > 0) {
        }
      SFileClose(s);
    } else {
      GFile* g = GFileOpen(name, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2, nullptr,
                           nullptr, Quiet);
      *opened = *opened && g;
      if (g && std::strcmp(mode, "read") == 0)
        for (int n = 0; n < 25 && GFileGet(g, 0, 0, 0, 100, 1.0f, 0) == 1; ++n) {
        }
      GFileClose(g);
    }
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (t.empty()) return 0;
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
    const std::string dir = argv[2];
    struct Made {
      const char* name;
      uint32_t w, h, frames, rate;
    };
    const Made made[] = {{"avi_20mb.avi", 640, 480, 22, 22050},
                         {"avi_123mb.avi", 640, 480, 133, 22050},
                         {"avi_369mb.avi", 640, 480, 400, 22050},
                         {"avi_1230mb.avi", 640, 480, 1335, 22050},
                         {"avi_200k_entries.avi", 8, 4, 100000, 625}};
    for (const Made& m : made) {
      const std::string name = dir + "/" + m.name;
      if (!WriteAvi(name, m.w, m.h, m.frames, m.rate)) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        return 1;
      }
      std::printf("%s\n", name.c_str());
    }
    return 0;
  }
  if (argc >= 3 && (std::strcmp(argv[1], "open") == 0 || std::strcmp(argv[1], "sound") == 0 ||
                    std::strcmp(argv[1], "read") == 0 || std::strcmp(argv[1], "soundread") == 0)) {
    const int runs = argc >= 4 ? std::atoi(argv[3]) : 1;
    bool opened = false;
    const double s = Seconds(argv[1], argv[2], runs, &opened);
    std::printf("%s %s: %.4f s, peak %.1f MB%s\n", argv[1], argv[2], s, PeakMegabytes(),
                opened || runs == 0 ? "" : " (not opened)");
    return 0;
  }
  std::fprintf(stderr, "bench_open_cost make FOLDER | open FILE [N] | sound FILE [N]\n");
  return 2;
}
