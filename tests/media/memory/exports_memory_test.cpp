// Out of memory at every allocation of the exported calls that read, write
//: the allocation numbered 0, 1, 2, ... of each call sequence
// (operator new and the library's private heap alike) fails, one at a time,
// and every run must answer either with whole data or with the call's
// failure answer, close every descriptor it opened and leave no temporary
// behind. Records left unfreed are reported by the leak checker at exit.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "alloc/failing_new.h"
#include "gfile_test_support.h"
#include "media/sfile/sfile.h"
#include "qelutil.h"
#include "sound_files.h"
#include "temp_dir.h"

namespace {

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

int32_t VEXA_WINAPI Quiet(const char*, uint32_t) {
  return 0;
}

constexpr uint32_t kW = 16, kH = 16;

std::vector<uint8_t> Pixels(uint32_t frame) {
  std::vector<uint8_t> p(kW * kH * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + frame * 13);
  return p;
}

// The size of a file and its first four bytes, read without operator new (the
// scenarios' own steps must not take part in the failures).
uint64_t FileHead(const char* name, char (&head)[4]) {
  std::memset(head, 0, 4);
  struct stat st;
  if (stat(name, &st) != 0) return 0;
  if (FILE* f = std::fopen(name, "rb")) {
    if (std::fread(head, 1, 4, f) != 4) std::memset(head, 0, 4);
    std::fclose(f);
  }
  return static_cast<uint64_t>(st.st_size);
}

// A scenario: true when every call of it answered success (its data then
// checked whole inside it).
struct Row {
  const char* what;
  std::function<bool()> run;
  std::function<void()> cleanUp;  // between runs: the outputs a success made
};

class ExportsMemoryTest : public ::testing::Test {
 protected:
  void Check(const Row& row) {
    SCOPED_TRACE(row.what);
    const int descriptors = OpenDescriptors();
    const std::set<std::string> before = Names(dir_.path());
    uint64_t runs = vexatest::FailEachAllocation(row.run, [&](bool succeeded, bool failed) {
      if (!failed) {
        EXPECT_TRUE(succeeded) << "with all the memory it asks for";
      }
      EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor is left open";
      for (const std::string& n : Names(dir_.path()))
        EXPECT_FALSE(EndsWith(n, ".tmp")) << n << " is left behind";
      if (row.cleanUp) row.cleanUp();
      EXPECT_EQ(Names(dir_.path()), before);
    });
    EXPECT_GT(runs, 1u) << "the calls allocate";
  }
  vexatest::TempDir dir_;
};

TEST_F(ExportsMemoryTest, EveryFailedAllocationGivesAFailureOrWholeData) {
  const std::string bmp = dir_.File("in.bmp");
  ASSERT_TRUE(gfiletest::WriteBmp24(bmp, kW, kH, [](uint32_t x, uint32_t y) { return x * 9 + y; }));
  const std::string list = dir_.File("in.lst");
  const std::string lines = bmp + " /L3\n" + bmp + "\n";
  ASSERT_TRUE(vexatest::WriteFileBytes(list, lines.data(), lines.size()));
  const std::vector<uint8_t> pcm = soundtest::Samples16(soundtest::Signal(4410 * 2));
  const std::string wav = dir_.File("in.wav");
  ASSERT_TRUE(soundtest::WriteBytes(wav, soundtest::PcmWave(22050, 16, 1, pcm)));
  // Every frame of the input; an input opened as another kind (a sound-only
  // picture for a movie) is no success.
  const std::string raw = dir_.File("in.raw");
  {
    const std::vector<uint8_t> bytes = gfiletest::RawFile(2, kW, kH, 4000);
    ASSERT_TRUE(vexatest::WriteFileBytes(raw, bytes.data(), bytes.size()));
  }
  // An AVI with sound, by the writer (checked on its own row below).
  const std::string avi = dir_.File("in.avi");
  {
    OGFile* w =
        OGFileCreate(nullptr, avi.c_str(), 2, 15, 1, kW, kH, kW, Quiet, OGFileReplaceExisting, 32);
    ASSERT_NE(w, nullptr);
    const std::vector<uint8_t> frame = Pixels(0);
    uint32_t at = 0;
    for (int f = 0; f < 2; ++f) {
      uint32_t want = OGFilePutSoundAmount(w, 22050, 16, 1);
      if (want > pcm.size() - at) want = static_cast<uint32_t>(pcm.size() - at);
      at += OGFilePutSound(w, pcm.data() + at, want);
      OGFilePut(w, frame.data(), nullptr);
    }
    ASSERT_GT(OGFileClose(w), 0u);
  }
  auto readAll = [](const std::string& name, uint32_t kind) {
    return [name, kind] {
      GFile* g = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0,
                           nullptr, nullptr, Quiet);
      if (!g) return false;
      EXPECT_EQ(g->kind, kind) << "opened as another kind";
      bool all = true;
      for (uint32_t f = 0; f < g->outputFrames && all; ++f) {
        all = GFileGet(g, 0, 0, 0, 100, 1.0f, 0) == 1;
        if (all) {
          EXPECT_NE(g->outputBuffer, nullptr) << "a frame given without its buffer";
        }
      }
      GFileClose(g);
      return all;
    };
  };
  auto soundAll = [&](const std::string& name) {
    return [name] {
      SFile* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, Quiet);
      if (!s) return false;
      const uint64_t total = s->total;
      uint64_t got = 0;
      uint8_t buffer[4096];
      while (uint32_t n = SFileGet(s, buffer, sizeof buffer)) got += n;
      SFileClose(s);
      return total != 0 && got == total;
    };
  };
  // A writer run: frames in, the close's size against the file on the disk.
  static const std::vector<uint8_t> frames[2] = {Pixels(0), Pixels(1)};
  static uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i / 3);
  // A writer run: frames in, and for a single file the close's size against
  // the file on the disk. files: what a whole run makes.
  auto write = [&](const char* file, uint32_t depth, std::vector<std::string> files) {
    const std::string out = dir_.File(file);
    for (std::string& f : files) f = dir_.File(f);
    const bool avi = EndsWith(out, ".avi");
    return Row{file,
               [out, depth, avi, single = files.size() == 1] {
                 OGFile* w = OGFileCreate(nullptr, out.c_str(), 2, 15, 1, kW, kH, kW, Quiet,
                                          OGFileReplaceExisting, depth);
                 if (!w) return false;
                 for (const std::vector<uint8_t>& f : frames) OGFilePut(w, f.data(), palette);
                 const bool clean = w->writeError == 0;
                 const uint64_t size = OGFileClose(w);
                 if (size == 0 || !clean) return false;
                 char head[4];
                 if (single) {
                   EXPECT_EQ(FileHead(out.c_str(), head), size) << "the size answered";
                 }
                 if (avi) {
                   EXPECT_EQ(std::memcmp(head, "RIFF", 4), 0) << "an AVI without its header";
                 }
                 return true;
               },
               [files] {
                 for (const std::string& f : files) std::remove(f.c_str());
               }};
  };
  const std::string out = dir_.File("chunks.bin");
  const Row rows[] = {
      {"GFile: still image", readAll(bmp, kGFileBmp), nullptr},
      {"GFile: list with repeats", readAll(list, kGFileList), nullptr},
      {"GFile: sound only", readAll(wav, kGFileSoundOnly), nullptr},
      {"GFile: raw frames", readAll(raw, kGFileRaw), nullptr},
      {"GFile: AVI", readAll(avi, kGFileAvi), nullptr},
      {"SFile: AVI sound", soundAll(avi), nullptr},
      {"SFile: WAV", soundAll(wav), nullptr},
      write("out.avi", 32, {"out.avi"}),
      write("out.flc", 1, {"out.flc"}),
      write("out.bmp", 32, {"out0.bmp", "out1.bmp"}),
      {"overwrite: an existing file is never agreed to without asking",
       [&] { return overwrite(bmp.c_str(), 0) == 0; }, nullptr},
      {"CSFile: Kavrin chunks",
       [&] {
         CSFile* c = CSFileOpen(wav.c_str(), 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Quiet);
         if (!c) return false;
         QELFile* f = QELFileCreate(4096, out.c_str());
         bool ok = f != nullptr;
         if (f) {
           CSFileSetOutput(c, f);
           CSFilePut(c, 2000);
           ok = QELFileSize(f) > 0;
           QELFileClose(f);
         }
         CSFileClose(c);
         std::remove(out.c_str());
         return ok;
       },
       nullptr},
  };
  for (const Row& row : rows) Check(row);
}

}  // namespace
