// Measures, under wine, what repeated open/read/close cycles of the paths
// through the DirectShow probe add to the process (its private commit), run
// by hand: probe_cycles TIFF-FILE [CYCLES]. It prints each path's growth per
// cycle after a warm-up; run once as is and once with wine's DirectShow
// library disabled (WINEDLLOVERRIDES=quartz=d) to tell wine's growth from
// ours. Not a test: it measures, and decides nothing.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfile_test_support.h"
#include "input_kinds.h"
#include "media/sfile/sfile.h"
#include "sound_files.h"
#include "temp_dir.h"

namespace {

uint64_t Commit() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c) ? c.PagefileUsage : 0;
}

void PictureCycle(const std::string& name) {
  if (GFile* g = gfiletest::Open(name)) {
    GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
    GFileClose(g);
  }
}

void SoundCycle(const std::string& name) {
  if (SFile* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, gfiletest::Record)) {
    uint8_t buffer[4096];
    SFileGet(s, buffer, sizeof buffer);
    SFileClose(s);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: probe_cycles TIFF-FILE [CYCLES]\n");
    return 2;
  }
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 500;
  const int warmUp = 50;
  vexatest::TempDir dir;
  const std::string avi = dir.File("clip.avi"), raw = dir.File("frames.frm");
  if (!soundtest::WriteBytes(avi, inputtest::kKinds[inputtest::kAvi].make()) ||
      !soundtest::WriteBytes(raw, inputtest::kKinds[inputtest::kRaw].make()))
    return 1;
  struct Path {
    const char* what;
    std::string name;
    void (*cycle)(const std::string&);
  } paths[] = {{"GFile of TIFF", argv[1], PictureCycle},
               {"GFile of raw frames", raw, PictureCycle},
               {"GFile of AVI", avi, PictureCycle},
               {"SFile of AVI", avi, SoundCycle}};
  for (const Path& p : paths) {
    for (int i = 0; i < warmUp; ++i) p.cycle(p.name);
    const uint64_t before = Commit();
    for (int i = 0; i < cycles; ++i) p.cycle(p.name);
    const uint64_t after = Commit();
    std::printf("%-20s %6d cycles: %+8.1f KiB in all, %+7.3f KiB a cycle\n", p.what, cycles,
                (static_cast<double>(after) - static_cast<double>(before)) / 1024,
                (static_cast<double>(after) - static_cast<double>(before)) / 1024 / cycles);
  }
  return 0;
}
