// vexahost decode's files through output files that fail as a full disk does
// (a write takes what fits and no more): a failed write leaves none of the
// decode's files, and a WAV header never claims more than was written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "decode_files.h"
#include "make_fixture.h"
#include "temp_dir.h"

namespace {

// The fake disk: the file whose name ends in failName takes failAfter bytes
// in all and refuses the rest; with failAfter 0 it cannot be made at all.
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

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::unique_ptr<vexahost::OutputFile> MakeOnFakeDisk(const std::string& name) {
  const bool failing = !g_disk.failName.empty() && EndsWith(name, g_disk.failName);
  if (failing && g_disk.failAfter == 0) return nullptr;
  std::unique_ptr<vexahost::OutputFile> real = vexahost::CreateOutputFile(name);
  if (!real || !failing) return real;
  return std::make_unique<FullFile>(std::move(real), g_disk.failAfter);
}

std::string OneTrackMovie(const vexatest::TempDir& dir, uint32_t frames) {
  const std::string out = dir.File("clip.vxa");
  maketest::Sine s;
  VexaTrackDescriptor t = maketest::Track(&s, 3);
  VexaCompressor* h = VexaMake(out.c_str(), 32 * 4, 32, 16, frames, 0, 0, 15, 1, 1, &t, 4, nullptr);
  EXPECT_NE(h, nullptr);
  for (uint32_t i = 0; i < frames; ++i)
    VexaMakePutVideo(h, 800, 3200, 0, maketest::Picture(32, 16, i).data());
  EXPECT_GT(VexaMakeClose(h, 0), 0u);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_disk = c.disk;
    const Outcome r = Decode(movie, outputs);
    g_disk = {};
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.said.find(c.line), std::string::npos) << r.said;
    EXPECT_FALSE(std::filesystem::exists(outputs.pictures));
    EXPECT_FALSE(std::filesystem::exists(outputs.wavs[0]));
  }
  // Nothing fails: both files stay, the WAV header claiming what it holds.
  const Outcome r = Decode(movie, outputs);
  EXPECT_EQ(r.code, 0) << r.said;
  const std::vector<uint8_t> wav = maketest::ReadFile(outputs.wavs[0]);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(maketest::Word(wav, 40), wav.size() - 44);
  EXPECT_TRUE(std::filesystem::exists(outputs.pictures));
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

}  // namespace
