// Out of memory at every allocation of the exported calls that read, write
//: the allocation numbered 0, 1, 2, ... of each call sequence
// (operator new and the library's private heap alike) fails, one at a time,
// and every run must answer either with whole data or with the call's
// failure answer, close every descriptor it opened and leave no temporary
// behind. Records left unfreed are reported by the leak checker at exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "alloc/failing_new.h"
#include "alloc/process_state.h"
#include "avi_writer.h"
#include "container_builder.h"
#include "gfile_test_support.h"
#include "huff_tree_reader.h"
#include "input_kinds.h"
#include "media/flic/flic.h"
#include "media/quicktime/quicktime.h"
#include "media/sfile/sfile.h"
#include "plane_assembler.h"
#include "qelutil.h"
#include "qt_fake_toolbox.h"
#include "rla_writer.h"
#include "sound_files.h"
#include "still_writers.h"
#include "temp_dir.h"

namespace {

using vexatest::Names;
using vexatest::OpenDescriptors;

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// What the last run delivered: a hash of every frame and of the sound (0
// for a run that delivers nothing to compare), and whether a call said it
// was out of memory. Kept without operator new: a walk's successes must give
// what the run with all its memory gave, and say nothing of memory.
uint64_t g_delivered = 0;
bool g_outOfMemorySaid = false;

void Mix(uint64_t& hash, const void* data, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
}

int32_t VEXA_WINAPI Quiet(const char* text, uint32_t) {
  if (text && std::strstr(text, "Out of memory")) g_outOfMemorySaid = true;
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

// Every frame of a graphics input; an input opened as another kind (a
// sound-only picture for a movie) is no success.
// The bytes of the files a writer made, read without operator new.
uint64_t HashFiles(const std::vector<std::string>& names) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const std::string& name : names) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) continue;
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) Mix(hash, buffer, n);
    std::fclose(f);
  }
  return hash;
}

// Every frame of a graphics input, each hashed into g_delivered with its
// palette; an input opened as another kind (a sound-only picture for a
// movie) is no success.
std::function<bool()> ReadAll(const std::string& name, uint32_t kind, uint32_t flags = 0) {
  return [name, kind, flags] {
    GFile* g = GFileOpen(name.c_str(), flags, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0,
                         0, nullptr, nullptr, Quiet);
    if (!g) {
      EXPECT_TRUE(g_outOfMemorySaid) << "an open failed without saying it was out of memory";
      return false;
    }
    EXPECT_EQ(g->kind, kind) << "opened as another kind";
    uint64_t hash = 0xcbf29ce484222325ull;
    Mix(hash, &g->outputFrames, sizeof g->outputFrames);
    bool all = true;
    for (uint32_t f = 0; f < g->outputFrames && all; ++f) {
      all = GFileGet(g, 0, 0, 0, 100, 1.0f, 0) == 1;
      if (all) {
        EXPECT_NE(g->outputBuffer, nullptr) << "a frame given without its buffer";
        if (!g->outputBuffer) break;
        Mix(hash, g->outputBuffer, size_t{g->outputPitch} * g->outputHeight);
        if (!g->trueColour) Mix(hash, g->outputPalette, sizeof g->outputPalette);
      }
    }
    GFileClose(g);
    g_delivered = hash;
    EXPECT_TRUE(all || g_outOfMemorySaid) << "a get failed without saying it was out of memory";
    return all;
  };
}

// Every byte of a sound input's track.
std::function<bool()> SoundAll(const std::string& name, int32_t track = 0) {
  return [name, track] {
    SFile* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, track, 0, 0, 0, Quiet);
    if (!s) return false;
    const uint64_t total = s->total;
    uint64_t got = 0, hash = 0xcbf29ce484222325ull;
    uint8_t buffer[4096];
    while (uint32_t n = SFileGet(s, buffer, sizeof buffer)) {
      got += n;
      Mix(hash, buffer, n);
    }
    SFileClose(s);
    Mix(hash, &total, sizeof total);
    g_delivered = hash;
    return total != 0 && got == total;
  };
}

// A scenario: true when every call of it answered success (its data then
// checked whole inside it).
struct Row {
  const char* what;
  std::function<bool()> run;
  std::function<void()> cleanUp = nullptr;  // between runs: the outputs a success made
  std::function<void()> verify = nullptr;   // after a success, with memory again: the data whole
};

class ExportsMemoryTest : public ::testing::Test {
 protected:
  void Check(const Row& row) {
    SCOPED_TRACE(row.what);
    const int descriptors = OpenDescriptors();
    const std::set<std::string> before = Names(dir_.path());
    // What each success delivered, by the allocation that failed; the last
    // run is the one with all its memory.
    std::vector<std::pair<uint64_t, uint64_t>> delivered;
    auto run = [&row] {
      g_delivered = 0;
      g_outOfMemorySaid = false;
      return row.run();
    };
    uint64_t runs = vexatest::FailEachAllocation(run, [&](bool succeeded, bool failed) {
      if (!failed) {
        EXPECT_TRUE(succeeded) << "with all the memory it asks for";
      }
      if (succeeded) {
        EXPECT_FALSE(g_outOfMemorySaid)
            << "allocation " << delivered.size() << ": out of memory said, success answered";
        delivered.emplace_back(delivered.size(), g_delivered);
      } else {
        delivered.emplace_back(delivered.size(), ~uint64_t{0});
      }
      if (succeeded && row.verify) row.verify();
      EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor is left open";
      for (const std::string& n : Names(dir_.path()))
        EXPECT_FALSE(EndsWith(n, ".tmp")) << n << " is left behind";
      if (row.cleanUp) row.cleanUp();
      EXPECT_EQ(Names(dir_.path()), before);
    });
    EXPECT_GT(runs, 1u) << "the calls allocate";
    if (delivered.empty()) return;
    const uint64_t whole = delivered.back().second;
    for (const auto& [at, hash] : delivered) {
      if (hash == ~uint64_t{0}) continue;
      EXPECT_EQ(hash, whole) << "allocation " << at
                             << " failing: a success delivered other data than with all memory";
    }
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
               [out, depth, avi, files, single = files.size() == 1] {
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
                 g_delivered = HashFiles(files);
                 return true;
               },
               [files] {
                 for (const std::string& f : files) std::remove(f.c_str());
               }};
  };
  const std::string out = dir_.File("chunks.bin");
  const Row rows[] = {
      {"GFile: still image", ReadAll(bmp, kGFileBmp), nullptr},
      {"GFile: list with repeats", ReadAll(list, kGFileList), nullptr},
      {"GFile: sound only", ReadAll(wav, kGFileSoundOnly), nullptr},
      {"GFile: raw frames", ReadAll(raw, kGFileRaw), nullptr},
      {"GFile: AVI", ReadAll(avi, kGFileAvi), nullptr},
      {"SFile: AVI sound", SoundAll(avi), nullptr},
      {"SFile: WAV", SoundAll(wav), nullptr},
      write("out.avi", 32, {"out.avi"}),
      write("out.flc", 1, {"out.flc"}),
      write("out.bmp", 32, {"out0.bmp", "out1.bmp"}),
      write("out8.avi", 1, {"out8.avi"}),
      write("out.jpg", 32, {"out0.jpg", "out1.jpg"}),
      write("out.tga", 32, {"out0.tga", "out1.tga"}),
      write("out.tif", 32, {"out0.tif", "out1.tif"}),
      write("out.pcx", 1, {"out0.pcx", "out1.pcx"}),
      write("out.gif", 1, {"out0.gif", "out1.gif"}),
      write("out.png", 32, {"out0.png", "out1.png"}),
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

// The byte files of a kind, written once from our own writers.
std::string WriteKind(const vexatest::TempDir& dir, inputtest::KindId id) {
  const inputtest::Kind& k = inputtest::kKinds[id];
  const std::vector<uint8_t> bytes = k.make();
  const std::string name = dir.File(std::string("kind") + std::to_string(id) + k.extension);
  EXPECT_FALSE(bytes.empty()) << k.name;
  EXPECT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size())) << k.name;
  return name;
}

TEST_F(ExportsMemoryTest, MovieKindsThroughBothInputs) {
  using namespace inputtest;
  const std::string vexa = WriteKind(dir_, kVexa), program = WriteKind(dir_, kVexaProgram),
                    kavrin = WriteKind(dir_, kKavrin), flic = WriteKind(dir_, kFlic);
  const Row rows[] = {
      {"GFile: Vexa", ReadAll(vexa, kGFileVexa)},
      {"GFile: Vexa in a program", ReadAll(program, kGFileVexa)},
      {"GFile: Kavrin", ReadAll(kavrin, kGFileKavrin)},
      {"GFile: Flic", ReadAll(flic, kGFileFlic)},
      {"SFile: Vexa", SoundAll(vexa, kKinds[kVexa].track)},
      {"SFile: Vexa in a program", SoundAll(program, kKinds[kVexaProgram].track)},
      {"SFile: Kavrin", SoundAll(kavrin, kKinds[kKavrin].track)},
  };
  for (const Row& row : rows) Check(row);
}

// A Vexa movie with alpha: four frames whose planes are filled with other
// values in every block and frame, so a frame that is late or black differs.
std::vector<uint8_t> VexaAlphaMovie() {
  vexatest::ContainerBuilder b;
  b.width = 16;
  b.height = 16;
  b.headerFlags |= 0x100000u;  // the movie carries alpha
  for (uint32_t f = 0; f < 4; ++f) {
    auto filled = [f](uint32_t w, uint32_t h, uint32_t base) {
      vexatest::PlaneSpec p = vexatest::MakePlane(w, h);
      for (size_t i = 0; i < p.blocks.size(); ++i) {
        p.blocks[i].type = 6;  // fill
        p.blocks[i].color = static_cast<uint8_t>(base + f * 37 + i * 11);
      }
      return p;
    };
    const vexatest::PlaneSpec a = filled(16, 16, 200), y = filled(16, 16, 20),
                              c1 = filled(8, 8, 90), c2 = filled(8, 8, 150);
    b.frames.push_back({true, vexatest::AssembleFrame({&a, &y, &c1, &c2, false})});
  }
  return b.Build();
}

// An uncompressed 32-bit top-down TGA with 8 bits of alpha.
std::vector<uint8_t> TgaWithAlpha(uint32_t w, uint32_t h) {
  std::vector<uint8_t> b(18, 0);
  b[2] = 2;
  b[12] = static_cast<uint8_t>(w);
  b[13] = static_cast<uint8_t>(w >> 8);
  b[14] = static_cast<uint8_t>(h);
  b[15] = static_cast<uint8_t>(h >> 8);
  b[16] = 32;
  b[17] = 0x28;  // top-down, 8 alpha bits
  for (uint32_t i = 0; i < w * h; ++i)
    for (uint32_t c = 0; c < 4; ++c) b.push_back(static_cast<uint8_t>(i * (c + 3) + c * 50));
  return b;
}

std::vector<uint8_t> RgbaPattern(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(size_t{w} * h * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 5 + i / 7);
  return p;
}

// One still written by our own writer: depth 1 gives 8 bits, 32 gives 24.
bool WriteStill(const std::string& name, uint32_t depth) {
  OGFile* w = OGFileCreate(nullptr, name.c_str(), 1, 15, 1, kW, kH, kW, Quiet,
                           OGFileReplaceExisting, depth);
  if (!w) return false;
  static uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 3 + i / 5);
  const std::vector<uint8_t> frame = Pixels(3);
  OGFilePut(w, frame.data(), palette);
  return OGFileClose(w) > 0;
}

// Every kind through the graphics input, and lists and lists of lists of
// them through both inputs: each success gives what the run with all its
// memory gave, frame by frame and byte by byte.
TEST_F(ExportsMemoryTest, EveryKindGivesTheFramesAndSoundOfFullMemory) {
  using namespace inputtest;
  auto file = [this](const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_.File(name);
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_TRUE(vexatest::WriteFileBytes(path, bytes.data(), bytes.size())) << name;
    return path;
  };
  const std::string vexaAlpha = file("alpha.vxa", VexaAlphaMovie());
  vexatest::RawAvi rec;
  rec.frames = 4;
  rec.soundRate = 8000;
  rec.recLists = true;
  const std::string recAvi = file("rec.avi", vexatest::BuildRawAvi(rec));
  const std::string avi8 = WriteKind(dir_, kAvi);
  const std::string tga = file("alpha.tga", TgaWithAlpha(kW, kH));
  vexatest::PngLayout png;
  png.width = kW;
  png.height = kH;
  png.colourType = 6;
  std::vector<uint16_t> samples;
  for (uint8_t v : RgbaPattern(kW, kH)) samples.push_back(v);
  const std::string pngAlpha = file("alpha.png", vexatest::PngFile(png, samples));
  vexatest::TiffLayout tiff;
  tiff.width = kW;
  tiff.height = kH;
  const std::string tif = file("alpha.tif", vexatest::TiffFile(tiff, RgbaPattern(kW, kH)));
  vexatest::RlaImage rlaImage;
  rlaImage.width = kW;
  rlaImage.height = kH;
  rlaImage.matte = true;
  rlaImage.colour = [](uint32_t x, uint32_t y, int c) {
    return static_cast<uint8_t>(x * 13 + y * 7 + c * 60);
  };
  const std::string rla = file("matte.rla", vexatest::BuildRla(rlaImage));
  const std::string pcx = dir_.File("still.pcx"), gif = dir_.File("still.gif"),
                    jpg = dir_.File("still.jpg");
  ASSERT_TRUE(WriteStill(pcx, 1));
  ASSERT_TRUE(WriteStill(gif, 1));
  ASSERT_TRUE(WriteStill(jpg, 32));
  // A sequence of two pictures, and a list holding a list.
  ASSERT_TRUE(gfiletest::WriteBmp24(dir_.File("tiny.bmp"), 4, 4,
                                    [](uint32_t x, uint32_t y) { return x * 40 + y * 3; }));
  ASSERT_TRUE(gfiletest::WriteBmp24(dir_.File("seq0001.bmp"), 4, 4,
                                    [](uint32_t x, uint32_t y) { return x + y * 90; }));
  ASSERT_TRUE(gfiletest::WriteBmp24(dir_.File("seq0002.bmp"), 4, 4,
                                    [](uint32_t x, uint32_t y) { return x * 77 + y; }));
  auto text = [&file](const char* name, const std::string& lines) {
    return file(name, std::vector<uint8_t>(lines.begin(), lines.end()));
  };
  const std::string sequence = text("sequence.lst", dir_.File("seq????.bmp*1-2") + "\n");
  text("sub.lst", dir_.File("tiny.bmp") + "\n" + dir_.File("seq0002.bmp") + " /L2\n");
  const std::string nested =
      text("nested.lst", dir_.File("tiny.bmp") + " /L3\n" + dir_.File("seq0001.bmp") + "\n" +
                             dir_.File("sub.lst") + "\n");
  const std::string wave = WriteKind(dir_, kWave);
  const std::string sounds = text("sounds.lst", wave + "\n" + wave + " /L2\n");
  const Row rows[] = {
      {"GFile: Vexa with alpha", ReadAll(vexaAlpha, kGFileVexa, kGFileKeepAlpha)},
      {"GFile: AVI of rec lists", ReadAll(recAvi, kGFileAvi)},
      {"GFile: 8-bit AVI", ReadAll(avi8, kGFileAvi)},
      {"GFile: TGA with alpha", ReadAll(tga, kGFileTga, kGFileKeepAlpha)},
      {"GFile: PNG with alpha", ReadAll(pngAlpha, kGFilePng, kGFileKeepAlpha)},
      {"GFile: TIFF with alpha", ReadAll(tif, kGFileTiff, kGFileKeepAlpha)},
      {"GFile: RLA with matte", ReadAll(rla, kGFileRla, kGFileKeepAlpha)},
      {"GFile: PCX", ReadAll(pcx, kGFilePcx)},
      {"GFile: GIF", ReadAll(gif, kGFileGif)},
      {"GFile: JPEG", ReadAll(jpg, kGFileJpeg)},
      {"GFile: a sequence", ReadAll(sequence, kGFileList)},
      {"GFile: a list holding a list", ReadAll(nested, kGFileList)},
      {"SFile: AVI of rec lists", SoundAll(recAvi)},
      {"SFile: 8-bit AVI", SoundAll(avi8)},
      {"SFile: a list of a WAV and its repeat", SoundAll(sounds)},
  };
  for (const Row& row : rows) Check(row);
}

// The buffered file: bytes, words and bits written, then read back through
// each way of opening; a file that cannot get its buffer transfers straight
// to the system and still holds every byte.
TEST_F(ExportsMemoryTest, QELFileWritesAndReadsWhole) {
  const std::string name = dir_.File("bits.bin");
  static uint8_t bytes[20000];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 253);
  auto writeAll = [name](int32_t bufferSize, bool shareRead) {
    QELFile* f = shareRead ? QELFileCreateWithRead(bufferSize, name.c_str())
                           : QELFileCreate(bufferSize, name.c_str());
    if (!f) return false;
    QELFilePut(f, bytes, sizeof bytes);
    QELFilePut32(f, 0x12345678);
    QELFilePutBits(f, 0x5, 3);
    QELFilePutBits(f, 0x1ABC, 13);
    QELFileFlush(f, 1);
    const bool whole = QELFileSize(f) == sizeof bytes + 6;
    QELFileClose(f);
    EXPECT_TRUE(whole) << "a file written short";
    return whole;
  };
  auto readAll = [name](int32_t bufferSize, uint32_t mode) {
    QELFile* f = QELFileOpen(bufferSize, name.c_str(), mode);
    if (!f) return false;
    static uint8_t back[sizeof bytes];
    bool whole = QELFileGet(f, back, sizeof back) == sizeof back &&
                 std::memcmp(back, bytes, sizeof back) == 0 && QELFileGet32(f) == 0x12345678 &&
                 QELFileGetBits(f, 3) == 0x5 && QELFileGetBits(f, 13) == 0x1ABC;
    if (mode == QELFileModeReadWrite) {
      QELFileSetPos(f, 100);
      whole = whole && QELFileGet8(f) == bytes[100];
    }
    QELFileClose(f);
    EXPECT_TRUE(whole) << "bytes read back differ";
    return whole;
  };
  const Row rows[] = {
      {"QELFile: create, lazy buffer",
       [=] { return writeAll(4096, false) && readAll(4096, QELFileModeRead); }},
      {"QELFile: create with read, eager buffer",
       [=] { return writeAll(0, true) && readAll(0, QELFileModeReadWrite); }},
      {"QELFile: negative buffer size",
       [=] { return writeAll(-8192, false) && readAll(-8192, QELFileModeRead); }},
  };
  for (const Row& row : rows) {
    Row r = row;
    r.cleanUp = [name] { std::remove(name.c_str()); };
    Check(r);
  }
}

// The Huffman encoder in both symbol sizes: the tree and codes it writes are
// read back by the test-side tree reader.
TEST_F(ExportsMemoryTest, HuffmanEncoderGivesWholeStreams) {
  const std::string name = dir_.File("huff.bin");
  static uint32_t symbols[600];
  for (size_t i = 0; i < 600; ++i) symbols[i] = (i * i + 3 * i) % 37 + (i % 5 == 0 ? 300 : 0);
  auto row = [name](bool eightBit) {
    const uint32_t mask = eightBit ? 255 : 65535;
    return Row{eightBit ? "Huffman: 8-bit" : "Huffman: 16-bit",
               [name, eightBit, mask] {
                 QELFile* out = QELFileCreate(4096, name.c_str());
                 if (!out) return false;
                 HuffEncoder* e = HuffOpen(eightBit);
                 int32_t tree = -1;
                 if (e) {
                   HuffSetOutput(e, out);
                   HuffInitStats(e);
                   for (uint32_t s : symbols) HuffAddStat(e, s & mask);
                   tree = HuffStartEncode(e);
                   if (tree >= 0) {
                     HuffInitLasts(e);
                     for (uint32_t s : symbols) HuffEncode(e, s & mask);
                   }
                   HuffClose(e);
                 }
                 QELFileFlush(out, 1);
                 QELFileClose(out);
                 std::remove(name.c_str());
                 return e != nullptr && tree >= 0;
               },
               nullptr,
               [name, eightBit, mask] {
                 // Made again with memory: what a success writes decodes whole.
                 QELFile* out = QELFileCreate(4096, name.c_str());
                 HuffEncoder* e = HuffOpen(eightBit);
                 ASSERT_NE(out, nullptr);
                 ASSERT_NE(e, nullptr);
                 HuffSetOutput(e, out);
                 for (uint32_t s : symbols) HuffAddStat(e, s & mask);
                 ASSERT_GE(HuffStartEncode(e), 0);
                 HuffInitLasts(e);
                 for (uint32_t s : symbols) HuffEncode(e, s & mask);
                 HuffClose(e);
                 QELFileFlush(out, 1);
                 QELFileClose(out);
                 const std::vector<uint8_t> bytes = vexatest::ReadFileBytes(name);
                 std::remove(name.c_str());
                 vexatest::BitReader in(bytes.data(), bytes.size());
                 vexatest::HuffTreeReader tree;
                 ASSERT_TRUE(tree.Read(in, !eightBit));
                 tree.ResetRecent();
                 for (uint32_t s : symbols) ASSERT_EQ(tree.Decode(in), s & mask);
               }};
  };
  Check(row(true));
  Check(row(false));
}

// The Flic reader frame by frame against the frames read with memory, and
// the writer's file read back whole.
TEST_F(ExportsMemoryTest, FlicReaderAndWriter) {
  const std::string flic = WriteKind(dir_, inputtest::kFlic);
  // 10 x 6 pictures: the reader's buffer holds 12 x 8 bytes.
  constexpr size_t kFrameBytes = 12 * 8, kFrames = 6;
  static uint8_t expected[kFrames][kFrameBytes];
  {
    QELFlic* r = QELFlicOpen(flic.c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(vexa::flic::QELFlicFrameBytes(r), kFrameBytes);
    for (auto& frame : expected) ASSERT_NE(QELFlicGetNext(r, frame), 0u);
    QELFlicClose(r);
  }
  auto readAll = [flic] {
    QELFlic* r = QELFlicOpen(flic.c_str());
    if (!r) return false;
    bool all = true;
    uint8_t frame[kFrameBytes];
    for (size_t i = 0; i < kFrames && all; ++i) {
      all = QELFlicGetNext(r, frame) != 0;
      if (all) {
        EXPECT_EQ(std::memcmp(frame, expected[i], kFrameBytes), 0)
            << "frame " << i << " is not whole";
      }
    }
    all = all && QELFlicGoto(r, 2, frame) != 0 && std::memcmp(frame, expected[1], kFrameBytes) == 0;
    QELFlicClose(r);
    return all;
  };
  const std::string out = dir_.File("made.flc");
  static uint8_t palette[768], pixels[2][10 * 6];
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(255 - i / 3);
  for (int f = 0; f < 2; ++f)
    for (int p = 0; p < 60; ++p) pixels[f][p] = static_cast<uint8_t>(p * (f + 3));
  const Row rows[] = {
      {"QELFlic: every frame, then a step back", readAll},
      {"QELOFlic: two frames and the ring frame",
       [out] {
         QELOFlic* w = QELOFlicCreate(out.c_str(), 10, 6, -6667);
         if (!w) return false;
         bool all = QELOFlicPutNext(w, pixels[0], palette) == 1;
         all = QELOFlicPutNext(w, pixels[1], nullptr) == 1 && all;
         const uint32_t size = QELOFlicClose(w);
         char head[4];
         if (size) {
           EXPECT_EQ(FileHead(out.c_str(), head), size) << "the size answered";
         }
         return all && size != 0;
       },
       [out] { std::remove(out.c_str()); },
       [out] {
         QELFlic* r = QELFlicOpen(out.c_str());
         ASSERT_NE(r, nullptr) << "a success wrote no Flic";
         uint8_t frame[kFrameBytes];
         for (int f = 0; f < 2; ++f) {
           ASSERT_NE(QELFlicGetNext(r, frame), 0u);
           for (int y = 0; y < 6; ++y)
             EXPECT_EQ(std::memcmp(frame + y * 12, pixels[f] + y * 10, 10), 0) << "frame " << f;
         }
         EXPECT_EQ(std::memcmp(QELFlicGetPalette(r), palette, 768), 0);
         QELFlicClose(r);
       }},
  };
  for (const Row& row : rows) Check(row);
}

// The QuickTime readers over the scripted toolbox: every movie, world,
// handle and exporter a run took is given back, whatever failed.
TEST_F(ExportsMemoryTest, QuickTimeReaders) {
  using vexa::qt::test::FakeToolbox;
  FakeToolbox tb;
  tb.steps = {0, 600, 1200, 1800, 2400, 3000, 3600, 4200, 4800, 5400};
  tb.drawn.reserve(100000);  // the fake's own records take no part
  tb.exports.reserve(100000);
  vexa::qt::SetToolbox(&tb);
  auto balanced = [&tb] {
    EXPECT_EQ(tb.liveMovies, 0);
    EXPECT_EQ(tb.liveWorlds, 0);
    EXPECT_EQ(tb.liveHandles, 0);
    EXPECT_EQ(tb.liveComponents, 0);
  };
  auto pictures = [&tb, balanced] {
    QTFile* f = QTFileOpen("movie.mov", 0, 0, Quiet);
    if (!f) {
      balanced();
      return false;
    }
    bool all = f->frames == 10 && f->buffer != nullptr;
    for (uint32_t i = 0; i < f->frames; ++i) QTFileGet(f);
    QTFileClose(f);
    balanced();
    return all;
  };
  auto sound = [&tb, balanced] {
    QTSFile* s = QTSFileOpen("movie.mov", 1, Quiet);
    if (!s) {
      balanced();
      return false;
    }
    uint8_t buffer[4096];
    uint64_t got = 0;
    for (int i = 0; i < 32; ++i) got += QTSFileGet(s, buffer, sizeof buffer);
    QTSFileClose(s);
    balanced();
    return got != 0;
  };
  // A first run with memory grows the fake's sound resource once.
  ASSERT_TRUE(sound());
  const Row rows[] = {{"QTFile: every frame", pictures}, {"QTSFile: a stretch of sound", sound}};
  for (const Row& row : rows) Check(row);
  QELQTShutdown();
  vexa::qt::SetToolbox(nullptr);
}

}  // namespace
