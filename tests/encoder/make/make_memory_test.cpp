// Out of memory at every allocation of the compressor's and the re-muxer's
// exports (operator new and the private heap, one allocation at a time):
// each run ends with a whole file and its size, or with a reported failure,
// no file, no temporary and no descriptor left open.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "alloc/failing_new.h"
#include "alloc/process_state.h"
#include "temp_dir.h"
#include "vexamake.h"

namespace {

using vexatest::Names;
using vexatest::OpenDescriptors;

int g_errors = 0;  // kind 2 reports since the run began

int32_t VEXA_WINAPI Quiet(int32_t kind, void*, const char*) {
  g_errors += kind == 2;
  return 0;
}

constexpr uint32_t kW = 16, kH = 16;
std::vector<uint8_t> g_tone;

int32_t VEXA_WINAPI Tone(void*, void* user, void* buffer, uint32_t bytes) {
  auto* at = static_cast<size_t*>(user);
  for (uint32_t n = 0; n < bytes; ++n) static_cast<uint8_t*>(buffer)[n] = g_tone[(*at)++ % 4096];
  return static_cast<int32_t>(bytes);
}

std::vector<uint8_t> Pixels(uint32_t frame) {
  std::vector<uint8_t> p(kW * kH * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + frame * 13);
  return p;
}

std::vector<uint8_t> g_frames[2];

// Makes a two-frame movie with one track; its size, or 0.
uint64_t Make(const std::string& name) {
  size_t at = 0;
  VexaTrackDescriptor track{1, 22050, 16, 1, 4, &at, Tone};
  VexaCompressor* c = VexaMake(name.c_str(), kW * 4, kW, kH, 2, 0, 0, 15, 1, 1, &track, 2, Quiet);
  if (!c) return 0;
  for (const std::vector<uint8_t>& f : g_frames) VexaMakePutVideo(c, 400, 2000, 0, f.data());
  return VexaMakeClose(c, 0);
}

// Walks every allocation of the rows with the given worker count. With one
// worker every allocation is on the calling thread, numbered the same in each
// run; with more, a failure lands on whichever thread asks next, inside the
// passes' items too. A run that succeeds must write exactly the bytes the
// run with all its memory wrote with one worker.
void WalkWithWorkers(uint32_t count) {
  SCOPED_TRACE(testing::Message() << count << " workers");
  const uint32_t workers = VexaMakeSetMaxCPUs(count);
  g_tone.resize(4096);
  for (uint32_t f = 0; f < 2; ++f) g_frames[f] = Pixels(f);
  for (size_t i = 0; i < g_tone.size(); ++i) g_tone[i] = static_cast<uint8_t>(i * 31);
  vexatest::TempDir dir;
  const std::string input = dir.File("in.vxa"), output = dir.File("out.vxa");
  ASSERT_GT(Make(input), 0u);
  const std::set<std::string> before = Names(dir.path());
  const int descriptors = OpenDescriptors();
  struct Row {
    const char* what;
    uint64_t (*run)(const std::string& in, const std::string& out);
  } rows[] = {
      {"VexaMake, two frames and a track",
       [](const std::string&, const std::string& out) { return Make(out); }},
      {"VexaMix, a track added",
       [](const std::string& in, const std::string& out) -> uint64_t {
         size_t at = 0;
         VexaTrackDescriptor track{7, 22050, 16, 1, 4, &at, Tone};
         return VexaMix(in.c_str(), out.c_str(), 0, 0, 0, 0, 1, &track, Quiet);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The bytes of the run with all its memory, on one worker.
    VexaMakeSetMaxCPUs(1);
    ASSERT_GT(row.run(input, output), 0u);
    const std::vector<uint8_t> whole = vexatest::ReadFileBytes(output);
    std::remove(output.c_str());
    VexaMakeSetMaxCPUs(count);
    uint64_t at = 0;
    const uint64_t runs = vexatest::FailEachAllocation(
        [&] {
          g_errors = 0;
          return row.run(input, output);
        },
        [&](uint64_t size, bool failed) {
          if (!failed) {
            EXPECT_GT(size, 0u);
            EXPECT_EQ(g_errors, 0);
          }
          EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor is left open";
          std::set<std::string> names = Names(dir.path());
          // A close that failed says so and may still answer the size the
          // discarded file had; one that says nothing made the file.
          if (size && g_errors == 0) {
            const std::vector<uint8_t> made = vexatest::ReadFileBytes(output);
            EXPECT_EQ(made.size(), size);
            EXPECT_TRUE(made == whole)
                << "allocation " << at << " failing: other bytes than with all memory";
            names.erase("out.vxa");
            std::remove(output.c_str());
          }
          EXPECT_EQ(names, before) << "a failed run leaves a file";
          ++at;
        });
    EXPECT_GT(runs, 1u);
  }
  VexaMakeSetMaxCPUs(workers);
}

TEST(MakeMemory, EveryFailedAllocationEndsWithAWholeFileOrNone) {
  WalkWithWorkers(1);
}

TEST(MakeMemory, WorkerThreadsOutOfMemoryEndWithTheSameFileOrNone) {
  for (uint32_t workers : {2u, 4u, 8u}) WalkWithWorkers(workers);
}

}  // namespace
