// AVI output through the real AVI layer (the platform's AVIFile on Windows,
// our own RIFF writer natively), read back through the layer's readers
// frame for frame and byte for byte; on Windows also through our own RIFF
// reader, and a real fault inside the layer is caught by the crash guard.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "media/avi/avi.h"
#include "media/ogfile/frame.h"
#include "ogfile_fakes.h"
#include "temp_dir.h"

namespace {

using namespace ogtest;
using namespace vexa::avi;

// The layer with the compression dialog answered "uncompressed".
vexa::ogfile::AviOps WithoutDialog() {
  vexa::ogfile::AviOps ops = vexa::ogfile::PlatformAviOps();
  ops.chooseCompression = [](void*, void*, void** compressed) {
    *compressed = nullptr;
    return true;
  };
  return ops;
}

class OGFileAviTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reports().clear();
    ops = WithoutDialog();
    vexa::ogfile::SetAviOps(&ops);
  }
  void TearDown() override {
    vexa::ogfile::SetAviOps(nullptr);
    AviSelectBackend(nullptr);
  }
  vexa::ogfile::AviOps ops;
  vexatest::TempDir dir;
};

// The bottom-up DIB bits of a frame.
std::vector<uint8_t> DibBits(const std::vector<uint8_t>& frame, uint32_t w, uint32_t h,
                             uint32_t pitch, bool rgb) {
  const uint32_t row = uint32_t(vexa::ogfile::DibRowBytes(rgb ? 24 : 8, w));
  std::vector<uint8_t> bits(size_t(row) * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < (rgb ? 3u : 1u); ++c)
        bits[(h - 1 - y) * row + x * (rgb ? 3 : 1) + c] =
            frame[(y * pitch + x) * (rgb ? 4 : 1) + c];
  return bits;
}

struct Layout {
  const char* what;
  bool rgb;
  bool sound;
  bool soundFirst;      // the sound of a frame goes ahead of it
  bool paletteChanges;  // 8-bit: a new palette every other frame
};

constexpr uint32_t kW = 10, kH = 6, kPitch = 12, kFrames = 5;

uint32_t PaletteOf(const Layout& l, uint32_t n) {
  return l.paletteChanges ? n / 2 : 0;
}

// Writes the layout's movie; the sound it gave.
std::vector<uint8_t> Write(const std::string& name, const Layout& l) {
  OGFile* f = OGFileCreate(nullptr, name.c_str(), kFrames, 25, 1, kW, kH, kPitch, Callback,
                           OGFileReplaceExisting, l.rgb ? 0 : 1);
  EXPECT_NE(f, nullptr) << (Reports().empty() ? "" : Reports()[0].text);
  std::vector<uint8_t> sound;
  if (!f) return sound;
  for (uint32_t n = 0; n < kFrames; ++n) {
    const auto frame = MakeFrame(kW, kH, kPitch, l.rgb, n);
    const auto palette = MakePalette(PaletteOf(l, n));
    const uint32_t amount = l.sound ? OGFilePutSoundAmount(f, 22050, 16, 2) : 0;
    if (!l.soundFirst) OGFilePut(f, frame.data(), palette.data());
    if (l.sound) {
      std::vector<uint8_t> part(amount);
      for (size_t i = 0; i < part.size(); ++i) part[i] = uint8_t(sound.size() + i * 7);
      EXPECT_EQ(OGFilePutSound(f, part.data(), amount), amount);
      sound.insert(sound.end(), part.begin(), part.end());
    }
    if (l.soundFirst) OGFilePut(f, frame.data(), palette.data());
  }
  EXPECT_EQ(f->writeError, 0u);
  EXPECT_EQ(f->frameCounter, kFrames);
  if (l.sound) {
    EXPECT_EQ(sound.size(), f->soundExpected);  // the whole movie's sound was asked for
  }
  const uint64_t size = OGFileClose(f);
  EXPECT_EQ(size, std::filesystem::file_size(name));
  return sound;
}

// Reads the movie back through the current back-end of the layer (its sound
// too when readSound).
void ReadBack(const std::string& name, const Layout& l, const std::vector<uint8_t>& sound,
              bool readSound = true) {
  AviStream* video = AviStreamOpenFromFile(name.c_str(), kStreamTypeVideo, 0);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(AviStreamLength(video), int32_t(kFrames));
  for (uint32_t n = 0; n < kFrames; ++n) {
    const auto expected = DibBits(MakeFrame(kW, kH, kPitch, l.rgb, n), kW, kH, kPitch, l.rgb);
    std::vector<uint8_t> got(expected.size() + 64);
    int32_t bytes = 0;
    ASSERT_TRUE(
        AviStreamRead(video, int32_t(n), 1, got.data(), int32_t(got.size()), &bytes, nullptr));
    got.resize(bytes);
    EXPECT_EQ(got, expected) << "frame " << n;
    int32_t formatBytes = 0;
    ASSERT_TRUE(AviStreamReadFormat(video, int32_t(n), nullptr, &formatBytes));
    std::vector<uint8_t> format(formatBytes);
    ASSERT_TRUE(AviStreamReadFormat(video, int32_t(n), format.data(), &formatBytes));
    ASSERT_GE(format.size(), 40u);
    const auto* header = reinterpret_cast<const AviBitmapHeader*>(format.data());
    EXPECT_EQ(header->width, int32_t(kW));
    EXPECT_EQ(header->height, int32_t(kH));
    EXPECT_EQ(header->bitCount, l.rgb ? 24 : 8);
    if (!l.rgb) {
      ASSERT_GE(format.size(), 40u + 1024);
      const auto palette = MakePalette(PaletteOf(l, n));
      for (int i = 0; i < 256; ++i) ASSERT_EQ(format[40 + 4 * i], palette[3 * i + 2]) << n;
    }
  }
  // The stream's own format (before any palette change, as readers that
  // ignore palette changes see it) carries the first frame's palette.
  if (!l.rgb && AviCurrentBackend() == AviRiffBackend()) {
    int32_t formatBytes = 40 + 1024;
    std::vector<uint8_t> format(static_cast<size_t>(formatBytes));
    ASSERT_TRUE(AviStreamReadFormat(video, -1, format.data(), &formatBytes));
    ASSERT_EQ(formatBytes, 40 + 1024);
    const auto palette = MakePalette(PaletteOf(l, 0));
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(format[40 + 4 * i + 2], palette[3 * i]) << "entry " << i;
  }
  AviStreamRelease(video);
  if (!l.sound || !readSound) return;
  AviStream* audio = AviStreamOpenFromFile(name.c_str(), kStreamTypeAudio, 0);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(AviStreamLength(audio), int32_t(sound.size() / 4));
  std::vector<uint8_t> back(sound.size());
  int32_t bytes = 0;
  ASSERT_TRUE(AviStreamRead(audio, 0, int32_t(sound.size() / 4), back.data(), int32_t(back.size()),
                            &bytes, nullptr));
  EXPECT_EQ(size_t(bytes), sound.size());
  EXPECT_EQ(back, sound);
  AviStreamRelease(audio);
}

const Layout kLayouts[] = {
    {"24-bit", true, false, false, false},
    {"8-bit", false, true, false, false},
    {"8-bit with palette changes", false, false, false, true},
    {"24-bit, sound after each frame", true, true, false, false},
    {"24-bit, sound ahead of each frame", true, true, true, false},
    {"8-bit with palette changes and sound", false, true, false, true},
    {"8-bit, sound ahead of each frame", false, true, true, false},
    {"8-bit with palette changes, sound ahead of each frame", false, true, true, true},
};

class OGFileAviLayout : public OGFileAviTest, public ::testing::WithParamInterface<Layout> {};

// Under wine64 the platform's AVIFile refuses palette changes when writing,
// and its reader reads no sound and misplaces the frames of a file whose
// sound leads each frame, though our own reader reads the same file whole.
#ifdef _WIN32
constexpr bool kPlatformAvifile = true;
#else
constexpr bool kPlatformAvifile = false;
#endif

TEST_P(OGFileAviLayout, WrittenThroughTheLayerReadsBackThroughIt) {
  const Layout& l = GetParam();
  if (kPlatformAvifile && (l.paletteChanges || l.soundFirst))
    GTEST_SKIP() << "not read back whole by wine's AVIFile";
  const std::string name = dir.File("out.avi");
  const auto sound = Write(name, l);
  ReadBack(name, l, sound, !kPlatformAvifile);
  EXPECT_TRUE(Reports().empty());
}

#ifdef _WIN32
TEST_P(OGFileAviLayout, WrittenThroughAvifileReadsBackThroughOurRiffReader) {
  if (GetParam().paletteChanges) GTEST_SKIP() << "wine's AVIFile writes no palette changes";
  const std::string name = dir.File("out.avi");
  const auto sound = Write(name, GetParam());
  AviSelectBackend(AviRiffBackend());
  ReadBack(name, GetParam(), sound);
}
#endif

INSTANTIATE_TEST_SUITE_P(Layouts, OGFileAviLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::to_string(info.index); });

#ifndef _WIN32
// The close writes the index at the end and then the header: with the file
// held one byte short of its whole size, the index does not fit, and the
// close says so instead of answering the size of a file without a header.
TEST_F(OGFileAviTest, AnIndexThatCannotBeWrittenAtTheCloseIsAFailure) {
  const std::string name = dir.File("short.avi");
  auto write = [&] {
    OGFile* w =
        OGFileCreate(nullptr, name.c_str(), 3, 25, 1, 8, 8, 8, Callback, OGFileReplaceExisting, 0);
    EXPECT_NE(w, nullptr);
    if (!w) return uint64_t{0};
    const std::vector<uint8_t> frame(8 * 8 * 4, 0x40);
    for (int i = 0; i < 3; ++i) OGFilePut(w, frame.data(), nullptr);
    EXPECT_EQ(w->writeError, 0u);
    return OGFileClose(w);
  };
  const uint64_t whole = write();
  ASSERT_GT(whole, 0u);
  ASSERT_EQ(std::filesystem::file_size(name), whole);
  Reports().clear();
  // Writes past the limit fail with EFBIG (the signal is ignored meanwhile).
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*signalBefore)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = before;
  limit.rlim_cur = whole - 1;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const uint64_t size = write();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, signalBefore);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Reports(), (std::vector<Reported>{{vexa::ogfile::kWriteFailed, 2}}));
}
#endif

#ifdef _WIN32
TEST_F(OGFileAviTest, AFaultInsideTheLayerIsCaught) {
  ops.createStream = [](void*, const vexa::ogfile::AviStreamSpec&) -> void* {
    volatile int* nowhere = nullptr;
    return reinterpret_cast<void*>(intptr_t(*nowhere));
  };
  const std::string name = dir.File("fault.avi");
  EXPECT_EQ(
      OGFileCreate(nullptr, name.c_str(), 5, 25, 1, 4, 4, 4, Callback, OGFileReplaceExisting, 0),
      nullptr);
  EXPECT_EQ(Reports(), (std::vector<Reported>{{vexa::ogfile::kAviSystemCrash, 2},
                                              {"Error creating the output AVI file.", 2}}));
  EXPECT_FALSE(std::filesystem::exists(name));
}
#endif

}  // namespace
