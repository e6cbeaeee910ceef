// Hostile files of every input kind through the exported calls: a small valid
// file of each kind (made by our own writers) with one size field set to a
// hostile value, opened and read to its end through the graphics input
// (GFileOpen, GFileGet) and the sound input (SFileOpen, SFileGet). Each call
// fails or ends cleanly: no write past a buffer (ASan), no buffer larger than
// the bound the test runs under (ASan's largest allocation natively, the
// process's peak commit under wine) and no endless read.
//
// A row is a kind, a field (absolute, or at an offset from a tag the file
// holds), its width and the values beyond the common hostile ones. New kinds
// add a maker to kKinds and their rows to kRows. Files that no single field
// makes are rows of kFiles, each beside the valid file it must not cost.
//
// Each call runs under a watchdog: one that does not return within a limit
// far above any call's time on a busy machine names its row and ends the
// program, so that a hang fails the suite instead of stopping it.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "container_builder.h"
#include "decoder/container/vexa_file_format.h"
#include "gfile_test_support.h"
#include "input_kinds.h"
#include "media/avi/avi.h"
#include "media/sfile/sfile.h"
#include "sound_files.h"
#include "temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

using inputtest::kAvi;
using inputtest::kFlic;
using inputtest::KindId;
using inputtest::kKavrin;
using inputtest::kRaw;
using inputtest::kVexa;
using inputtest::kVexaHeader;
using inputtest::kVexaProgram;
using inputtest::kWave;

namespace {

using inputtest::kKinds;
using Kind = inputtest::Kind;

// The most memory a row may add to the process (under wine: peak commit).
constexpr uint64_t kMemoryBound = 256ull << 20;
// Reads per input before it must have ended.
constexpr uint32_t kMostFrames = 64;
constexpr uint64_t kMostSoundBytes = 64ull << 20;

// The call being made, as the line that names it should it never return
// (or, on Windows, crash): written before each call, read by the watchdog
// and the crash filter, which write it out with no lock and no allocation (a
// stuck call may hold the heap's).
char g_line[600];
size_t g_lineBytes = 0;

[[noreturn]] void FailNow(const char* before, const char* after) {
#ifdef _WIN32
  DWORD put = 0;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  WriteFile(err, before, static_cast<DWORD>(std::strlen(before)), &put, nullptr);
  WriteFile(err, g_line, static_cast<DWORD>(g_lineBytes), &put, nullptr);
  WriteFile(err, after, static_cast<DWORD>(std::strlen(after)), &put, nullptr);
  TerminateProcess(GetCurrentProcess(), 3);
#else
  (void)!::write(2, before, std::strlen(before));
  (void)!::write(2, g_line, g_lineBytes);
  (void)!::write(2, after, std::strlen(after));
#endif
  std::_Exit(3);
}

#ifdef _WIN32
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  FailNow("CRASH: ", " ended in a fault\n");
}
#endif

// The watchdog of the calls: armed with a row's name before a call, disarmed
// after it; a call still running past the limit is reported and ends the run.
class Watchdog {
 public:
  static constexpr std::chrono::seconds kLimit{60};  // as the line says
  Watchdog() : thread_([this] { Watch(); }) {
#ifdef _WIN32
    SetUnhandledExceptionFilter(OnCrash);
#endif
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> l(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Arm(const std::string& what) {
    std::lock_guard<std::mutex> l(mutex_);
    g_lineBytes = static_cast<size_t>(std::snprintf(g_line, sizeof g_line, "%.500s", what.c_str()));
    if (g_lineBytes >= sizeof g_line) g_lineBytes = sizeof g_line - 1;
    since_ = std::chrono::steady_clock::now();
    armed_ = true;
  }
  void Disarm() {
    std::lock_guard<std::mutex> l(mutex_);
    armed_ = false;
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> l(mutex_);
    while (!stop_) {
      wake_.wait_for(l, std::chrono::seconds(1));
      if (armed_ && std::chrono::steady_clock::now() - since_ > kLimit)
        FailNow("HANG: ", " did not return in 60 s\n");
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::chrono::steady_clock::time_point since_;
  bool armed_ = false, stop_ = false;
  std::thread thread_;
};

Watchdog& TheWatchdog() {
  static Watchdog dog;
  return dog;
}

// Arms the watchdog over a scope.
struct Watched {
  explicit Watched(const std::string& what) { TheWatchdog().Arm(what); }
  ~Watched() { TheWatchdog().Disarm(); }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;
};

uint64_t PeakCommit() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) return c.PeakPagefileUsage;
#endif
  return 0;  // natively ASan bounds every allocation instead
}

struct Row {
  KindId kind;
  const char* field;
  // Null: the offset is from the kind's start; else from the tag's first
  // byte ("strf#2": its second occurrence).
  const char* tag;
  uint32_t offset;
  uint32_t width;  // 2 or 4 bytes, little-endian
  std::vector<uint32_t> extra = {};
};

// The values every field gets, cut to its width. Under wine each file that
// fails to open passes every system reader's probe (a third of a second):
// the Windows builds take the three that find the most.
#ifdef _WIN32
const uint32_t kCommonValues[] = {0, 0x80000000u, 0xFFFFFFFFu};
#else
const uint32_t kCommonValues[] = {0, 1, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
#endif

const Row kRows[] = {
    // Vexa: the header, the track descriptors of track 0 and the index.
    {kVexa, "size", nullptr, 4, 4, {100}},
    {kVexa, "frame count", nullptr, 8, 4, {13, 1000000}},
    {kVexa, "largest frame", nullptr, 12, 4, {4, 8, 0x7FFFFFF0}},
    {kVexa, "index length", nullptr, 16, 4, {11, 1000000}},
    {kVexa, "width", nullptr, 20, 4, {32768, 33, 32767}},
    {kVexa, "height", nullptr, 24, 4, {32768, 17, 32767}},
    {kVexa, "rate numerator", nullptr, 28, 4, {500000000, 0xFFFFFFF0}},
    {kVexa, "rate denominator", nullptr, 32, 4, {0xFFFFFFF0}},
    {kVexa, "header flags", nullptr, 36, 4, {0x30000000, 2, 4}},
    {kVexa, "track count", nullptr, 40, 4, {2, 256, 257}},
    {kVexa,
     "largest decoded",
     nullptr,
     44,
     4,
     {0xFFFFFFF8u, 0xFFFFFFFCu, 0x20000000, 0x7FFFFFF0, 1, 2000}},
    {kVexa,
     "track flags",
     nullptr,
     48,
     4,
     {0x1000FFFF, 0x9000FFFF, 0xF0000001, 0x70005622, 0x80005622}},
    {kVexa, "frame 0 offset", nullptr, 56, 4, {60}},
    {kVexa, "frame 1 offset", nullptr, 60, 4, {64, 0x100000}},
    {kVexa, "frame 12 offset", nullptr, 104, 4, {0x100000}},
    {kVexaHeader, "width", nullptr, 20, 4, {32767, 11584}},
    {kVexaHeader, "height", nullptr, 24, 4, {32767}},
    {kVexaHeader, "header flags", nullptr, 36, 4, {0x20000000, 0x40000000}},
    {kVexaHeader, "rate numerator", nullptr, 28, 4, {50000000}},
    {kVexaHeader, "largest frame", nullptr, 12, 4, {0x7FFFFFF0}},
    {kVexaProgram, "largest decoded", nullptr, 44, 4, {0xFFFFFFF8u, 0x20000000}},
    {kVexaProgram, "largest frame", nullptr, 12, 4},
    {kVexaProgram, "frame 0 offset", nullptr, 56, 4},
    // Kavrin: the header, the first frame-size entries.
    {kKavrin, "width", nullptr, 4, 4, {16384, 8}},
    {kKavrin, "height", nullptr, 8, 4, {16384, 8}},
    {kKavrin, "frame count", nullptr, 12, 4, {9}},
    {kKavrin, "period", nullptr, 16, 4, {0x80000001u}},
    {kKavrin, "flags", nullptr, 20, 4, {2, 4, 6}},
    {kKavrin, "track 0 value", nullptr, 24, 4},
    {kKavrin, "tree data size", nullptr, 52, 4, {0xFFFFFFF0u}},
    {kKavrin, "tree size 0", nullptr, 56, 4},
    {kKavrin, "tree size 2", nullptr, 64, 4},
    {kKavrin, "track 0 word", nullptr, 72, 4, {0xC000FFFF, 0x4C005622, 0xE0005622, 0x40FFFFFF}},
    {kKavrin, "frame 0 size", nullptr, 104, 4, {4, 0x10000}},
    // A frame past the file's end that would take 1.2 GiB.
    {kKavrin, "frame 1 size", nullptr, 108, 4, {4, 0x48F4C638}},
    // Flic: the file header, the first frame and its first chunk.
    {kFlic, "file size", nullptr, 0, 4},
    {kFlic, "frames", nullptr, 6, 2},
    {kFlic, "width", nullptr, 8, 2, {16384}},
    {kFlic, "height", nullptr, 10, 2, {16384}},
    {kFlic, "depth", nullptr, 12, 2, {24}},
    {kFlic, "speed", nullptr, 16, 4},
    {kFlic, "frame 1 offset", nullptr, 80, 4},
    {kFlic, "frame 2 offset", nullptr, 84, 4},
    {kFlic, "frame 1 size", nullptr, 128, 4, {16, 17}},
    {kFlic, "frame 1 chunks", nullptr, 134, 2},
    {kFlic, "chunk 1 size", nullptr, 144, 4, {6, 7}},
    {kFlic, "chunk 1 type", nullptr, 148, 2, {4, 7, 11, 12, 13, 15, 16}},
    // AVI: the main header, the streams' headers and formats, the chunks and
    // the index.
    {kAvi, "RIFF size", "RIFF", 4, 4},
    {kAvi, "header list size", "hdrl", -4u, 4},
    {kAvi, "main header size", "avih", 4, 4},
    {kAvi, "frame period", "avih", 8, 4},
    {kAvi, "total frames", "avih", 24, 4},
    {kAvi, "streams", "avih", 32, 4, {2, 3}},
    {kAvi, "suggested buffer", "avih", 36, 4},
    {kAvi, "width", "avih", 40, 4, {16384}},
    {kAvi, "height", "avih", 44, 4, {16384}},
    {kAvi, "stream header size", "strh", 4, 4},
    {kAvi, "stream scale", "strh", 28, 4},
    {kAvi, "stream rate", "strh", 32, 4},
    {kAvi, "stream length", "strh", 40, 4},
    {kAvi, "stream buffer", "strh", 44, 4},
    {kAvi, "stream sample size", "strh", 52, 4},
    {kAvi, "format size", "strf", 4, 4},
    {kAvi, "bitmap header size", "strf", 8, 4},
    {kAvi, "bitmap width", "strf", 12, 4, {16384}},
    {kAvi, "bitmap height", "strf", 16, 4, {16384, 0xFFFFC000u}},
    {kAvi, "bitmap bits", "strf", 22, 2, {4, 16, 24, 32}},
    {kAvi, "bitmap colours used", "strf", 40, 4, {256, 257}},
    {kAvi, "sound stream rate", "auds", 24, 4},
    {kAvi, "sound format size", "strf#2", 4, 4, {14, 18}},
    {kAvi, "sound format", "strf#2", 8, 2, {2}},
    {kAvi, "sound channels", "strf#2", 10, 2, {2, 3}},
    {kAvi, "sound rate", "strf#2", 12, 4},
    {kAvi, "sound block", "strf#2", 20, 2, {3}},
    {kAvi, "sound bits", "strf#2", 22, 2, {8, 12}},
    {kAvi, "frames list size", "movi", -4u, 4},
    {kAvi, "picture chunk size", "00db", 4, 4},
    {kAvi, "palette chunk size", "00pc", 4, 4},
    {kAvi, "sound chunk size", "01wb", 4, 4},
    {kAvi, "index size", "idx1", 4, 4, {16}},
    {kAvi, "index offset", "idx1", 16, 4},
    {kAvi, "index length", "idx1", 20, 4},
    // WAV.
    {kWave, "RIFF size", "RIFF", 4, 4},
    {kWave, "format size", "fmt ", 4, 4, {14, 18}},
    {kWave, "format", "fmt ", 8, 2, {3}},
    {kWave, "channels", "fmt ", 10, 2, {2, 3}},
    {kWave, "rate", "fmt ", 12, 4},
    {kWave, "byte rate", "fmt ", 16, 4},
    {kWave, "block align", "fmt ", 20, 2, {3}},
    {kWave, "bits", "fmt ", 22, 2, {8, 12, 24}},
    {kWave, "data size", "data", 4, 4, {3}},
    // Raw frames.
    {kRaw, "frames", nullptr, 4, 4},
    {kRaw, "width", nullptr, 8, 4, {8192}},
    {kRaw, "height", nullptr, 12, 4, {8192}},
    {kRaw, "period", nullptr, 16, 4},
    {kRaw, "first tag", nullptr, 20, 4, {2}},
    {kRaw, "frame 1 tag", nullptr, 792, 4, {0}},
};

// Where a row's field lies in the file; false when the tag is not in it.
bool FieldAt(const std::vector<uint8_t>& file, const Kind& k, const Row& r, size_t* at) {
  size_t base = k.base;
  if (r.tag) {
    const char* mark = std::strchr(r.tag, '#');
    const size_t n = mark ? static_cast<size_t>(mark - r.tag) : std::strlen(r.tag);
    int occurrence = mark ? mark[1] - '0' : 1;
    size_t i = k.base;
    for (; i + n <= file.size(); ++i)
      if (std::memcmp(file.data() + i, r.tag, n) == 0 && --occurrence == 0) break;
    if (i + n > file.size()) return false;
    base = i;
  }
  *at = base + static_cast<int32_t>(r.offset);
  return *at + r.width <= file.size();
}

void Patch(std::vector<uint8_t>& file, size_t at, uint32_t width, uint32_t value) {
  for (uint32_t i = 0; i < width; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// What an input gave: whether it opened, its frames or sound bytes, and
// whether it ended cleanly (failed to open, ended, or still has frames of the
// many it claims, as a long sound-only input has).
struct Outcome {
  bool opened = false;
  uint64_t got = 0;
  bool ended = true;
};

Outcome ReadPictures(const std::string& name, const std::string& row = "") {
  Watched watched("GFile over " + (row.empty() ? name : row));
  Outcome o;
  GFile* g = gfiletest::Open(name);
  if (!g) return o;
  o.opened = true;
  bool ended = false;
  for (uint32_t n = 0; n < kMostFrames && !ended; ++n) {
    ended = GFileGet(g, 0, 0, 0, 100, 1.0f, 0) != 1;
    if (!ended) ++o.got;
    ended = ended || g->inputEnded;
  }
  o.ended = ended || g->frames > kMostFrames;
  GFileClose(g);
  return o;
}

Outcome ReadSound(const std::string& name, int32_t track, const std::string& row = "",
                  std::vector<uint8_t>* bytes = nullptr) {
  Watched watched("SFile over " + (row.empty() ? name : row));
  Outcome o;
  SFile* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, track, 0, 0, 0, gfiletest::Record);
  if (!s) return o;
  o.opened = true;
  std::vector<uint8_t> buffer(1 << 16);
  uint32_t got = 0;
  do {
    got = SFileGet(s, buffer.data(), static_cast<uint32_t>(buffer.size()));
    o.got += got;
    if (bytes) bytes->insert(bytes->end(), buffer.begin(), buffer.begin() + got);
  } while (got && o.got < kMostSoundBytes);
  SFileClose(s);
  o.ended = got == 0;
  return o;
}

// One kind per test, so that each kind's time and failures stand apart (and
// ctest runs groups of kinds side by side).
class HostileInputs : public ::testing::TestWithParam<KindId> {};

TEST_P(HostileInputs, EverySizeFieldFailsOrEndsCleanly) {
  const Kind& k = kKinds[GetParam()];
  vexatest::TempDir dir;
  const uint64_t start = PeakCommit();
  const std::vector<uint8_t> base = k.make();
  ASSERT_FALSE(base.empty());
  // The kind as made opens and reads through both inputs.
  const std::string whole = dir.File(std::string("whole") + k.extension);
  ASSERT_TRUE(soundtest::WriteBytes(whole, base));
  const Outcome pictures = ReadPictures(whole), sound = ReadSound(whole, k.track);
  if (GetParam() != kVexaHeader) {
    EXPECT_GT(pictures.got, 0u);
  } else {
    EXPECT_FALSE(pictures.opened);
  }
  if (k.hasSound) {
    EXPECT_GT(sound.got, 0u);
  }
  uint32_t files = 0;
  for (const Row& r : kRows) {
    if (r.kind != GetParam()) continue;
    size_t at = 0;
    ASSERT_TRUE(FieldAt(base, k, r, &at)) << r.field;
    std::vector<uint32_t> values(std::begin(kCommonValues), std::end(kCommonValues));
    values.insert(values.end(), r.extra.begin(), r.extra.end());
    for (uint32_t v : values) {
      if (r.width == 2 && v > 0xFFFF) continue;
      SCOPED_TRACE(std::string(r.field) + " = " + std::to_string(v));
      std::vector<uint8_t> file = base;
      Patch(file, at, r.width, v);
      // A name of its own: a reader that keeps a file open (wine64's system
      // readers keep some hostile WAV files open) does not stop the next row.
      const std::string name = dir.File("hostile" + std::to_string(files) + k.extension);
      ASSERT_TRUE(soundtest::WriteBytes(name, file));
      gfiletest::ClearReports();
      const std::string row = std::string(k.name) + " with " + r.field + " = " + std::to_string(v);
      EXPECT_TRUE(ReadPictures(name, row).ended);
      EXPECT_TRUE(ReadSound(name, k.track, row).ended);
      ASSERT_LT(PeakCommit() - start, kMemoryBound);
      ++files;
    }
  }
  EXPECT_GT(files, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HostileInputs,
                         ::testing::Values(kVexa, kVexaHeader, kVexaProgram, kKavrin, kFlic, kAvi,
                                           kWave, kRaw),
                         [](const ::testing::TestParamInfo<KindId>& info) {
                           std::string name;
                           for (const char* c = kKinds[info.param].name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// Whole hostile files, each beside the valid file its fix must keep reading.

std::vector<uint8_t> Rle8AviWhole() {
  return inputtest::Rle8Avi(false);
}
std::vector<uint8_t> Rle8AviCutMove() {
  return inputtest::Rle8Avi(true);
}
std::vector<uint8_t> WaveListOfFour() {
  return inputtest::WaveWithChunk("LIST", 4);
}
std::vector<uint8_t> WaveListPastTheEnd() {
  return inputtest::WaveWithChunk("LIST", 0xFFFFFFFFu);
}
std::vector<uint8_t> WaveJunkPastTheEnd() {
  return inputtest::WaveWithChunk("JUNK", 0xFFFFFFF8u);
}
std::vector<uint8_t> Vexa32767() {
  return inputtest::VexaSized(32767, 0);
}
std::vector<uint8_t> Vexa16384Alpha() {
  return inputtest::VexaSized(16384, kVexaHeaderAlpha);
}
std::vector<uint8_t> VexaEmptyFrames() {
  return inputtest::VexaEmptyFrames(32767);
}
constexpr uint32_t kRleWidth = inputtest::kRleWidth, kRleHeight = inputtest::kRleHeight;

struct FileRow {
  const char* name;  // also the test's name
  const char* extension;
  std::vector<uint8_t> (*make)();
  // The kind whose reading the file must match (the sound bytes, and frame
  // for frame the pictures where kinds are given).
  enum Expect { kEnds, kSoundAsWave, kSoundAsVexa, kPicturesAsRle } expect;
};

const FileRow kFiles[] = {
    {"Rle8AviWhole", ".avi", Rle8AviWhole, FileRow::kPicturesAsRle},
    {"Rle8AviCutMove", ".avi", Rle8AviCutMove, FileRow::kEnds},
    {"WaveListOfFour", ".wav", WaveListOfFour, FileRow::kSoundAsWave},
    {"WaveListPastTheEnd", ".wav", WaveListPastTheEnd, FileRow::kEnds},
    {"WaveJunkPastTheEnd", ".wav", WaveJunkPastTheEnd, FileRow::kEnds},
    {"Vexa32767", ".vxa", Vexa32767, FileRow::kSoundAsVexa},
    // The alpha flag changes the frames' framing: the frames are damaged.
    {"Vexa16384Alpha", ".vxa", Vexa16384Alpha, FileRow::kEnds},
    {"VexaEmptyFrames32767", ".vxa", VexaEmptyFrames, FileRow::kEnds},
};

class HostileFiles : public ::testing::TestWithParam<size_t> {};

// The top-down output pixels of every frame GFile gives.
std::vector<std::vector<uint32_t>> Pictures(const std::string& name, uint32_t width,
                                            uint32_t height) {
  Watched watched("GFile over " + name);
  std::vector<std::vector<uint32_t>> frames;
  GFile* g = gfiletest::Open(name);
  if (!g) return frames;
  while (frames.size() < kMostFrames && GFileGet(g, 0, 0, 0, 100, 1.0f, 0) == 1) {
    std::vector<uint32_t> f;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) f.push_back(gfiletest::Out32(g, x, y));
    frames.push_back(f);
    if (g->inputEnded) break;
  }
  GFileClose(g);
  return frames;
}

TEST_P(HostileFiles, FailsOrEndsCleanlyAndTheValidFileReadsWhole) {
  const FileRow& row = kFiles[GetParam()];
  vexatest::TempDir dir;
  const uint64_t start = PeakCommit();
  const std::vector<uint8_t> file = row.make();
  ASSERT_FALSE(file.empty());
  const std::string name = dir.File(std::string("file") + row.extension);
  ASSERT_TRUE(soundtest::WriteBytes(name, file));
  gfiletest::ClearReports();
  // The platform's readers are given a run-length coded AVI only whole.
  if (std::string(row.extension) == ".avi") {
    EXPECT_EQ(vexa::avi::AviPlatformMayRender(name.c_str()), row.expect == FileRow::kPicturesAsRle);
  }
  EXPECT_TRUE(ReadPictures(name, row.name).ended);
  std::vector<uint8_t> sound;
  EXPECT_TRUE(ReadSound(name, row.expect == FileRow::kSoundAsVexa ? 3 : 0, row.name, &sound).ended);
  ASSERT_LT(PeakCommit() - start, kMemoryBound);
  if (row.expect == FileRow::kSoundAsWave || row.expect == FileRow::kSoundAsVexa) {
    // The same sound as the kind it was made from, byte for byte.
    const Kind& k = kKinds[row.expect == FileRow::kSoundAsWave ? kWave : kVexa];
    const std::string base = dir.File(std::string("base") + k.extension);
    ASSERT_TRUE(soundtest::WriteBytes(base, k.make()));
    std::vector<uint8_t> expected;
    ReadSound(base, k.track, base, &expected);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(sound, expected);
  }
  if (row.expect == FileRow::kPicturesAsRle) {
    const std::vector<std::vector<uint32_t>> frames = Pictures(name, kRleWidth, kRleHeight);
#ifdef _WIN32
    // The platform decodes run-length frames: both frames, the second
    // changing only the 4 pixels of row 4 it paints (top-down row 3).
    ASSERT_EQ(frames.size(), 2u);
    for (uint32_t y = 0; y < kRleHeight; ++y)
      for (uint32_t x = 0; x < kRleWidth; ++x) {
        SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
        const uint32_t a = frames[0][y * kRleWidth + x], b = frames[1][y * kRleWidth + x];
        if (x > 0) {
          EXPECT_EQ(a, frames[0][y * kRleWidth]);
        }
        if (y > 0 && x == 0) {
          EXPECT_NE(a, frames[0][(y - 1) * kRleWidth]);
        }
        EXPECT_EQ(a != b, y == 3 && x >= 4 && x < 8);
      }
#else
    // Our own reader decodes no run-length frames: the file is refused.
    EXPECT_TRUE(frames.empty());
#endif
  }
}

INSTANTIATE_TEST_SUITE_P(Every, HostileFiles, ::testing::Range<size_t>(0, std::size(kFiles)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string("Files") + kFiles[info.param].name;
                         });

}  // namespace
