// Every file writer of the utility library through its exports, on the real
// back-ends (the AVI layer, the Flic writer, each still kind's saver, the
// compressed-sound writer) against what can go wrong with an output: a disk
// that fills before the first byte, part-way and at the last flush (in the
// folder VEXA_FULL_DISK names, on a small disk of its own), an output that is
// a link, a private output, one its user may not write. A failure is always
// reported; an earlier file keeps its bytes; no temporary stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "media/csfile/csfile.h"
#include "ogfile_fakes.h"
#include "sound_files.h"
#include "temp_dir.h"
#include "utility/qel_file/qel_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace ogtest;

constexpr uint32_t k8bit = 1;
constexpr uint32_t kW = 64, kH = 48;

struct Writer {
  const char* name;  // the output's file name
  uint32_t depth;    // OGFileCreate's depth: k8bit or 0 (32-bit input)
  uint32_t frames;
};
const Writer kWriters[] = {
    {"out.avi", 0, 8}, {"out8.avi", k8bit, 8}, {"out.flc", k8bit, 12}, {"out.bmp", 0, 1},
    {"out.tga", 0, 1}, {"out.pcx", k8bit, 1},  {"out.png", 0, 1},      {"out.jpg", 0, 1},
    {"out.tif", 0, 1}, {"out8.bmp", k8bit, 1}, {"out.gif", k8bit, 1},
};

// What a writer said: its close's answer, its error mark and its reports.
struct Outcome {
  bool created = false;
  uint64_t closed = 0;
  uint32_t writeError = 0;
  bool reported = false;  // an error report (kind 2)
  bool Failed() const { return !created || writeError != 0 || closed == 0; }
};

// The system's AVI layer with the compression dialog answered
// "uncompressed", or cancelled (no dialog waits for a user).
bool g_cancelDialog = false;
struct WithoutDialog {
  vexa::ogfile::AviOps ops = vexa::ogfile::PlatformAviOps();
  WithoutDialog() {
    ops.chooseCompression = [](void*, void*, void** compressed) {
      *compressed = nullptr;
      return !g_cancelDialog;
    };
    vexa::ogfile::SetAviOps(&ops);
  }
  ~WithoutDialog() { vexa::ogfile::SetAviOps(nullptr); }
};

Outcome Write(const Writer& w, const std::string& path) {
  WithoutDialog layer;
  Reports().clear();
  Outcome o;
  OGFile* f = OGFileCreate(nullptr, path.c_str(), w.frames, 25, 1, kW, kH, kW, Callback,
                           OGFileReplaceExisting, w.depth);
  o.created = f != nullptr;
  if (f) {
    // One palette, given with the first frame (palette changes are the
    // layers' own tests).
    const std::vector<uint8_t> palette = MakePalette(3);
    for (uint32_t n = 0; n < w.frames; ++n)
      OGFilePut(f, MakeFrame(kW, kH, kW, w.depth == 0, n * 17).data(),
                w.depth && n == 0 ? palette.data() : nullptr);
    o.writeError = f->writeError;
    o.closed = OGFileClose(f);
    // The close's own failures are marked in the record before it is freed:
    // the reports say them.
  }
  for (const Reported& r : Reports()) o.reported = o.reported || r.kind == 2;
  if (o.reported) o.writeError = 1;
  return o;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<uint8_t> kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

void Clear(const std::string& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    std::error_code ec;
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(e.path(), ec);
  }
}

// Leaves about `free` bytes free on the disk of folder, with a file of its own.
void FillTo(const std::string& folder, uint64_t free) {
  const uint64_t available = fs::space(folder).available;
  std::FILE* f = std::fopen((folder + "/filler").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> zeros(65536);
  for (uint64_t left = available > free ? available - free : 0; left > 0;) {
    const size_t n = left < zeros.size() ? size_t(left) : zeros.size();
    if (std::fwrite(zeros.data(), 1, n, f) != n) break;
    left -= n;
  }
  std::fclose(f);
}

// Each writer's whole file.
std::vector<uint8_t> WholeFile(const Writer& w) {
  vexatest::TempDir dir;
  const Outcome o = Write(w, dir.File(w.name));
  EXPECT_FALSE(o.Failed()) << w.name;
  return vexatest::ReadFileBytes(dir.File(w.name));
}
uint64_t WholeSize(const Writer& w) {
  return WholeFile(w).size();
}

TEST(WritersTable, AFullDiskIsReportedAndKeepsTheEarlierFile) {
  const char* disk = std::getenv("VEXA_FULL_DISK");
  if (!disk || !*disk) GTEST_SKIP() << "VEXA_FULL_DISK names no folder on a small disk";
  for (const Writer& w : kWriters) {
    const std::vector<uint8_t> reference = WholeFile(w);
    const uint64_t whole = reference.size();
    // Before the first byte, after the first page, half-way, at the last
    // buffer (the last flush). A failure is reported; a success is a whole
    // file.
    std::vector<uint64_t> points = {0, 4096, whole / 2 / 4096 * 4096, (whole - 1) / 4096 * 4096};
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    for (const uint64_t free : points) {
      if (free >= whole) continue;
      SCOPED_TRACE(std::string(w.name) + " with " + std::to_string(free) + " bytes free");
      Clear(disk);
      const std::string out = std::string(disk) + "/" + w.name;
      ASSERT_TRUE(vexatest::WriteFileBytes(out, kEarlier.data(), kEarlier.size()));
      FillTo(disk, free);
      const Outcome o = Write(w, out);
      // A writer that leaves blocks unwritten (zeros) may fill the disk only
      // with blocks it never needed: it is right to say all went well when
      // the file is whole.
      if (!o.Failed()) {
        EXPECT_EQ(vexatest::ReadFileBytes(out), reference) << "said to be written";
        continue;
      }
      EXPECT_TRUE(o.reported || !o.created);
      EXPECT_EQ(vexatest::ReadFileBytes(out), kEarlier);
      EXPECT_EQ(Names(disk), (std::vector<std::string>{"filler", w.name}));
    }
  }
  Clear(disk);
}

// The compressed-sound writer writes into its caller's file: each failed
// write of its chunks, the last buffer's included, is marked there.
TEST(WritersTable, TheSoundChunksOfAFullDiskAreMarkedInTheCallersFile) {
  const char* disk = std::getenv("VEXA_FULL_DISK");
  if (!disk || !*disk) GTEST_SKIP() << "VEXA_FULL_DISK names no folder on a small disk";
  vexatest::TempDir dir;
  std::vector<uint8_t> pcm(22050 * 4);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(128 + 100 * ((i / 40) % 2));
  const std::string wave = dir.File("tone.wav");
  ASSERT_TRUE(soundtest::WriteBytes(wave, soundtest::PcmWave(22050, 8, 1, pcm)));
  auto write = [&](const std::string& out) {
    CSFile* c = CSFileOpen(wave.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    EXPECT_NE(c, nullptr);
    QELFile* f = QELFileCreate(0, out.c_str());
    EXPECT_NE(f, nullptr);
    if (!c || !f) return 2u;
    CSFileSetOutput(c, f);
    for (int i = 0; i < 200 && (CSFilePut(c, 4096), c->chunkBytes != 0);) ++i;
    QELFileFlush(f, 1);
    const uint32_t failed = f->writeError;
    QELFileClose(f);
    CSFileClose(c);
    return failed;
  };
  ASSERT_EQ(write(dir.File("whole.bin")), 0u);
  const uint64_t whole = fs::file_size(dir.File("whole.bin"));
  for (const uint64_t free : {uint64_t(0), whole / 2 / 4096 * 4096, (whole - 1) / 4096 * 4096}) {
    SCOPED_TRACE(std::to_string(free) + " bytes free");
    Clear(disk);
    FillTo(disk, free);
    EXPECT_EQ(write(std::string(disk) + "/out.bin"), 1u);
  }
  Clear(disk);
}

// An output that is a link is written through: the file it leads to is
// replaced and the link stays.
TEST(WritersTable, ALinkNamedAsTheOutputIsWrittenThrough) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    vexatest::TempDir dir;
    const uint64_t whole = WholeSize(w);
    fs::create_directory(dir.File("archive"));
    const std::string target = dir.File("archive/" + std::string(w.name)), link = dir.File(w.name);
    ASSERT_TRUE(vexatest::WriteFileBytes(target, kEarlier.data(), kEarlier.size()));
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    if (ec) GTEST_SKIP() << "no links here: " << ec.message();
    const Outcome o = Write(w, link);
    EXPECT_FALSE(o.Failed());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::file_size(target), whole);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"archive", w.name}));
    EXPECT_EQ(Names(dir.File("archive")), (std::vector<std::string>{w.name}));
  }
}

// A cancelled compression dialog leaves the earlier file as it was, also
// through a link named as the output and at another hard link of the file;
// a finished write gives the output a file of its own and leaves the other
// hard link its bytes.
TEST(WritersTable, ACancelledAviKeepsTheEarlierFileAndItsLinks) {
  for (const Writer& w : kWriters) {
    if (!fs::path(w.name).extension().string().starts_with(".avi")) continue;
    SCOPED_TRACE(w.name);
    vexatest::TempDir dir;
    fs::create_directory(dir.File("archive"));
    const std::string out = dir.File(w.name), target = dir.File("archive/" + std::string(w.name));
    ASSERT_TRUE(vexatest::WriteFileBytes(out, kEarlier.data(), kEarlier.size()));
    ASSERT_TRUE(vexatest::WriteFileBytes(target, kEarlier.data(), kEarlier.size()));
    std::error_code ec;
    fs::create_hard_link(out, dir.File("other"), ec);
    const bool hardLink = !ec;
    fs::create_symlink(target, dir.File("link.avi"), ec);
    const bool link = !ec;
    g_cancelDialog = true;
    const Outcome cancelled = Write(w, out), throughLink = Write(w, dir.File("link.avi"));
    g_cancelDialog = false;
    EXPECT_FALSE(cancelled.created);
    EXPECT_TRUE(cancelled.reported);
    EXPECT_EQ(vexatest::ReadFileBytes(out), kEarlier);
    EXPECT_EQ(vexatest::ReadFileBytes(target), kEarlier);
    if (hardLink) {
      EXPECT_EQ(vexatest::ReadFileBytes(dir.File("other")), kEarlier);
    }
    if (link) {
      EXPECT_FALSE(throughLink.created);
      EXPECT_TRUE(fs::is_symlink(dir.File("link.avi")));
    }
    std::vector<std::string> names = {"archive", w.name};
    if (hardLink) names.push_back("other");
    if (link) names.push_back("link.avi");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(dir.path()), names);
    EXPECT_EQ(Names(dir.File("archive")), (std::vector<std::string>{w.name}));
    EXPECT_FALSE(Write(w, out).Failed());
    EXPECT_EQ(vexatest::ReadFileBytes(out), WholeFile(w));
    if (hardLink) {
      EXPECT_EQ(vexatest::ReadFileBytes(dir.File("other")), kEarlier);
    }
    EXPECT_EQ(Names(dir.path()), names);
  }
}

// An output whose full name is just under the file layer's 259 characters is
// written: the temporary's name is kept within the limit too.
TEST(WritersTable, ALongNameIsWritten) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    vexatest::TempDir dir;
    const std::string ext = fs::path(w.name).extension().string();
    const std::string base = dir.File("");
    for (const size_t length : {size_t(240), size_t(250), size_t(255)}) {
      if (base.size() + ext.size() + 8 > length) continue;
      const std::string out = base + std::string(length - base.size() - ext.size(), 'n') + ext;
      ASSERT_EQ(out.size(), length);
      ASSERT_TRUE(vexatest::WriteFileBytes(out, kEarlier.data(), kEarlier.size()));
      EXPECT_FALSE(Write(w, out).Failed()) << length;
      EXPECT_EQ(vexatest::ReadFileBytes(out), WholeFile(w)) << length;
      EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{fs::path(out).filename().string()}));
      Clear(dir.path());
    }
  }
}

#ifndef _WIN32
// A link whose file lies on another disk is written through: the temporary
// is made beside the file, so that the replace is a rename on its disk.
TEST(WritersTable, ALinkToAnotherDiskIsWrittenThrough) {
  vexatest::TempDir dir;
  struct stat here, there;
  if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second disk at /dev/shm";
  const std::string far = "/dev/shm/vexa_writers_" + std::to_string(getpid());
  fs::create_directory(far);
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string target = far + "/" + w.name, link = dir.File(w.name);
    ASSERT_TRUE(vexatest::WriteFileBytes(target, kEarlier.data(), kEarlier.size()));
    fs::create_symlink(target, link);
    EXPECT_FALSE(Write(w, link).Failed());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(vexatest::ReadFileBytes(target), WholeFile(w));
    EXPECT_EQ(Names(far), (std::vector<std::string>{w.name}));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{w.name}));
    fs::remove(link);
    fs::remove(target);
  }
  fs::remove_all(far);
}
#endif

#ifndef _WIN32
// A replaced output keeps the mode its user gave it.
TEST(WritersTable, APrivateOutputStaysPrivate) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    vexatest::TempDir dir;
    const std::string out = dir.File(w.name);
    ASSERT_TRUE(vexatest::WriteFileBytes(out, kEarlier.data(), kEarlier.size()));
    ASSERT_EQ(chmod(out.c_str(), 0600), 0);
    EXPECT_FALSE(Write(w, out).Failed());
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << (st.st_mode & 0777);
  }
}
#endif

// Runs as a user other than root while it lives (root may write any file).
struct AsNobody {
#ifndef _WIN32
  bool changed = geteuid() == 0 && seteuid(65534) == 0;
  ~AsNobody() {
    if (changed && seteuid(0) != 0) std::abort();
  }
#endif
};

// An output its user may not write is refused and keeps its bytes, though
// its folder may be written.
TEST(WritersTable, AWriteProtectedOutputIsRefused) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    vexatest::TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const std::string out = dir.File(w.name);
    ASSERT_TRUE(vexatest::WriteFileBytes(out, kEarlier.data(), kEarlier.size()));
    fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Outcome o;
    {
      [[maybe_unused]] AsNobody nobody;
      o = Write(w, out);
    }
    EXPECT_TRUE(o.Failed());
    EXPECT_TRUE(o.reported);
    EXPECT_EQ(vexatest::ReadFileBytes(out), kEarlier);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{w.name}));
    fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);
  }
}

}  // namespace
