// vexahost decode's files through output files that fail as a full disk does
// (a write takes what fits and no more): a failed write leaves none of the
// decode's files and the outputs that existed keep their bytes, a decode
// that breaks part-way puts the frames before the break in their place, and a
// WAV header never claims more than was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "decode_files.h"
#include "make_fixture.h"
#include "platform/file.h"
#include "temp_dir.h"

namespace {

// The fake disk: the file whose name holds failName (the output's, or the
// temporary it is written as) takes failAfter bytes in all and refuses the
// rest; with failAfter 0 it cannot be made at all.
struct FakeDisk {
  std::string failName;
  uint64_t failAfter = 0;
};
FakeDisk g_disk;

class FullFile final : public vexahost::OutputFile {
 public:
  FullFile(std::unique_ptr<vexahost::OutputFile> real, uint64_t room)
      : real_(std::move(real)), room_(room) {}
  size_t Append(const void* data, size_t bytes) override {
    const size_t fits = bytes < room_ - used_ ? bytes : static_cast<size_t>(room_ - used_);
    const size_t put = real_->Append(data, fits);
    used_ += put;
    return put;
  }
  bool WriteAt(uint64_t offset, const void* data, size_t bytes) override {
    return offset + bytes <= used_ && real_->WriteAt(offset, data, bytes);
  }
  bool Close() override { return real_->Close(); }

 private:
  std::unique_ptr<vexahost::OutputFile> real_;
  uint64_t room_, used_ = 0;
};

std::unique_ptr<vexahost::OutputFile> MakeOnFakeDisk(const std::string& name,
                                                     std::string* written) {
  const bool failing = !g_disk.failName.empty() && name.find(g_disk.failName) != std::string::npos;
  if (failing && g_disk.failAfter == 0) return nullptr;
  std::unique_ptr<vexahost::OutputFile> real = vexahost::MakeOutputFile(name, written);
  if (!real || !failing) return real;
  return std::make_unique<FullFile>(std::move(real), g_disk.failAfter);
}

std::string OneTrackMovie(const vexatest::TempDir& dir, uint32_t frames) {
  const std::string out = dir.File("clip.vxa");
  EXPECT_TRUE(maketest::WriteOneTrackMovie(out, frames));
  return out;
}

struct Outcome {
  int code = -1;
  std::string said;
};

Outcome Decode(const std::string& movie, const vexahost::DecodeOutputs& outputs) {
  VexaMovie* m = VexaMovieOpen(
      movie.c_str(), kVexaOpenNoReadThread | kVexaOpenNeverSkip | (7u << kVexaOpenScaleShift));
  EXPECT_NE(m, nullptr) << VexaGetErrorText();
  Outcome r;
  if (!m) return r;
  testing::internal::CaptureStderr();
  r.code = vexahost::WriteDecode(m, movie, outputs, MakeOnFakeDisk);
  r.said = testing::internal::GetCapturedStderr();
  VexaMovieClose(m);
  return r;
}

// The names in the folder, sorted.
std::vector<std::string> Names(const vexatest::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteText(const std::string& name, const std::string& text) {
  ASSERT_TRUE(vexatest::WriteFileBytes(name, text.data(), text.size()));
}

std::string Text(const std::string& name) {
  const std::vector<uint8_t> bytes = maketest::ReadFile(name);
  return std::string(bytes.begin(), bytes.end());
}

TEST(HostDecodeFiles, AFailedWriteLeavesNoneOfTheDecodesFiles) {
  vexatest::TempDir dir;
  const std::string movie = OneTrackMovie(dir, 12);
  vexahost::DecodeOutputs outputs;
  outputs.pictures = dir.File("out.y4m");
  outputs.y4m = true;
  outputs.wavs = {dir.File("s3.wav")};
  struct Case {
    const char* what;
    FakeDisk disk;
    const char* line;  // a part of what decode says
  } cases[] = {
      {"the WAV file fills part-way", {"s3.wav", 5000}, "writing "},
      {"the pictures fill part-way", {"out.y4m", 9000}, "writing "},
      {"the WAV header does not fit", {"s3.wav", 20}, "cannot write "},
      {"the WAV file cannot be made", {"s3.wav", 0}, "cannot write "},
      {"the Y4M header does not fit", {"out.y4m", 10}, "cannot write "},
  };
  // Onto names not taken, then over outputs that exist: those keep their bytes.
  for (const bool existed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (existed ? ", over existing outputs" : ""));
      if (existed) {
        WriteText(outputs.pictures, "earlier pictures");
        WriteText(outputs.wavs[0], "earlier sound");
      }
      g_disk = c.disk;
      const Outcome r = Decode(movie, outputs);
      g_disk = {};
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.said.find(c.line), std::string::npos) << r.said;
      if (existed) {
        EXPECT_EQ(Text(outputs.pictures), "earlier pictures");
        EXPECT_EQ(Text(outputs.wavs[0]), "earlier sound");
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"clip.vxa", "out.y4m", "s3.wav"}));
      } else {
        EXPECT_EQ(Names(dir), std::vector<std::string>{"clip.vxa"});
      }
    }
  }
  // Nothing fails: both files stay, the WAV header claiming what it holds.
  const Outcome r = Decode(movie, outputs);
  EXPECT_EQ(r.code, 0) << r.said;
  const std::vector<uint8_t> wav = maketest::ReadFile(outputs.wavs[0]);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(maketest::Word(wav, 40), wav.size() - 44);
  EXPECT_TRUE(std::filesystem::exists(outputs.pictures));
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"clip.vxa", "out.y4m", "s3.wav"}));
}

#ifndef _WIN32
// A link named as an output is written through; when the write fails the link
// stays (it is neither removed nor followed to remove its target) and the
// line says where the part written was left.
TEST(HostDecodeFiles, AFailedWriteThroughALinkKeepsTheLinkAndSaysWhatWasLeft) {
  vexatest::TempDir dir;
  const std::string movie = OneTrackMovie(dir, 12);
  const std::string target = dir.File("target.y4m"), link = dir.File("link.y4m");
  WriteText(target, "earlier pictures");
  std::filesystem::create_symlink(target, link);
  vexahost::DecodeOutputs outputs;
  outputs.pictures = link;
  outputs.y4m = true;
  g_disk = {"link.y4m", 9000};
  const Outcome r = Decode(movie, outputs);
  g_disk = {};
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.said.find(link + " is a link: its target " + target + " holds the part written"),
            std::string::npos)
      << r.said;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(maketest::ReadFile(target).size(), 9000u);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"clip.vxa", "link.y4m", "target.y4m"}));
}
#endif

// A movie cut part-way: its outputs, which existed, hold the whole movie's
// decode up to the last frame before the cut, as files of their own.
TEST(HostDecodeFiles, AMovieThatBreaksReplacesTheOutputsWithTheFramesBeforeTheBreak) {
  vexatest::TempDir dir;
  const std::string movie = OneTrackMovie(dir, 12);
  vexahost::DecodeOutputs whole;
  whole.pictures = dir.File("whole.y4m");
  whole.y4m = true;
  whole.wavs = {dir.File("whole.wav")};
  ASSERT_EQ(Decode(movie, whole).code, 0);
  std::vector<uint8_t> bytes = maketest::ReadFile(movie);
  bytes.resize(bytes.size() * 2 / 3);
  const std::string cut = dir.File("cut.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(cut, bytes.data(), bytes.size()));

  vexahost::DecodeOutputs outputs = whole;
  outputs.pictures = dir.File("out.y4m");
  outputs.wavs = {dir.File("s3.wav")};
  WriteText(outputs.pictures, std::string(300000, 'p'));  // longer than the decode
  WriteText(outputs.wavs[0], std::string(300000, 's'));
  const Outcome r = Decode(cut, outputs);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.said.find("frames were written"), std::string::npos) << r.said;

  const std::vector<uint8_t> y4m = maketest::ReadFile(outputs.pictures),
                             wholeY4m = maketest::ReadFile(whole.pictures);
  const size_t header = 1 + std::string(wholeY4m.begin(), wholeY4m.end()).find('\n');
  const size_t frame = (wholeY4m.size() - header) / 12;
  ASSERT_GT(y4m.size(), header + frame);
  EXPECT_LT(y4m.size(), wholeY4m.size());
  EXPECT_EQ((y4m.size() - header) % frame, 0u);
  EXPECT_TRUE(std::equal(y4m.begin(), y4m.end(), wholeY4m.begin()));

  const std::vector<uint8_t> wav = maketest::ReadFile(outputs.wavs[0]),
                             wholeWav = maketest::ReadFile(whole.wavs[0]);
  ASSERT_GT(wav.size(), 44u);  // the sound leads the pictures: it may be whole
  EXPECT_LE(wav.size(), wholeWav.size());
  EXPECT_EQ(maketest::Word(wav, 40), wav.size() - 44);
  EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), wholeWav.begin() + 44));
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"clip.vxa", "cut.vxa", "out.y4m", "s3.wav",
                                                  "whole.wav", "whole.y4m"}));
}

// The maker of a decode whose output turns into a folder while it runs.
std::unique_ptr<vexahost::OutputFile> MakeWhileTheOutputBecomesAFolder(const std::string& name,
                                                                       std::string* written) {
  std::unique_ptr<vexahost::OutputFile> file = vexahost::MakeOutputFile(name, written);
  std::filesystem::create_directories(std::filesystem::path(name) / "held");
  return file;
}

// A temporary that cannot be renamed over its output stays, whole, and the
// decode says where and fails.
TEST(HostDecodeFiles, ADecodeThatCannotBePutInPlaceStaysInItsTemporary) {
  vexatest::TempDir dir;
  const std::string movie = OneTrackMovie(dir, 4);
  vexahost::DecodeOutputs outputs;
  outputs.pictures = dir.File("out.y4m");
  outputs.y4m = true;
  VexaMovie* m = VexaMovieOpen(
      movie.c_str(), kVexaOpenNoReadThread | kVexaOpenNeverSkip | (7u << kVexaOpenScaleShift));
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  testing::internal::CaptureStderr();
  const int code = vexahost::WriteDecode(m, movie, outputs, MakeWhileTheOutputBecomesAFolder);
  const std::string said = testing::internal::GetCapturedStderr();
  VexaMovieClose(m);
  EXPECT_EQ(code, 1);
  std::string temporary;  // the one file beside the folder that took the output's name
  for (const std::string& n : Names(dir))
    if (n.rfind("out.y4m.", 0) == 0 && n.size() > 12 && n.substr(n.size() - 4) == ".tmp")
      temporary = dir.File(n);
  ASSERT_FALSE(temporary.empty());
  EXPECT_NE(said.find("the decode stays in " + temporary), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::is_directory(outputs.pictures));
  const std::vector<uint8_t> y4m = maketest::ReadFile(temporary);
  EXPECT_EQ(y4m.size(),
            1 + std::string(y4m.begin(), y4m.end()).find('\n') + 4 * (6 + 32 * 16 * 3 / 2));
}

TEST(HostDecodeFiles, AWavHeaderCountsOnlyTheBytesWritten) {
  vexatest::TempDir dir;
  const std::string name = dir.File("short.wav");
  vexahost::WavWriter w;
  ASSERT_TRUE(
      w.Open(std::make_unique<FullFile>(vexahost::CreateOutputFile(name), 44 + 1000), 22050, 2));
  const std::vector<uint8_t> pcm(4000, 7);
  EXPECT_FALSE(w.Write(pcm.data(), 4000));
  EXPECT_FALSE(w.Write(pcm.data(), 4000));
  EXPECT_FALSE(w.Close());  // a write failed; the header's words were written all the same
  const std::vector<uint8_t> wav = maketest::ReadFile(name);
  ASSERT_EQ(wav.size(), 44u + 1000);
  EXPECT_EQ(maketest::Word(wav, 40), 1000u);
  EXPECT_EQ(maketest::Word(wav, 4), 1036u);
}

// An offset past 4 GiB is not cut to 32 bits (a long on Windows): the bytes
// land there, in a sparse file.
TEST(HostDecodeFiles, AWriteAtAnOffsetPastFourGibLandsThere) {
  vexatest::TempDir dir;
  const std::string name = dir.File("sparse.bin");
  std::unique_ptr<vexahost::OutputFile> file = vexahost::CreateOutputFile(name);
  ASSERT_NE(file, nullptr);
  const uint64_t far = (uint64_t{5} << 30) + 3;
  ASSERT_EQ(file->Append("head", 4), 4u);
  ASSERT_TRUE(file->WriteAt(far, "tail", 4));
  ASSERT_TRUE(file->Close());
  plat::File* f = plat::FileOpen(name.c_str(), plat::kFileRead, plat::FileShare::kRead,
                                 plat::FileMode::kOpenExisting);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(plat::FileSize(f), static_cast<int64_t>(far + 4));
  char got[4] = {};
  uint32_t read = 0;
  EXPECT_TRUE(plat::FileSeek(f, static_cast<int64_t>(far)) && plat::FileRead(f, got, 4, &read));
  plat::FileClose(f);
  EXPECT_EQ(std::string(got, read), "tail");
}

}  // namespace
