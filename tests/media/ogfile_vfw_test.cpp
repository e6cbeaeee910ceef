// The output writer over the platform's AVIFile (Windows builds): an AVI with
// sound written by the writer reads back through AVIFile frame for frame and
// byte for byte, and a real fault inside the layer is caught by the guard.
#include <windows.h>
#include <vfw.h>

#include <gtest/gtest.h>

#include <vector>

#include "media/ogfile/frame.h"
#include "ogfile_fakes.h"
#include "temp_dir.h"

namespace {

using namespace ogtest;

// The platform's layer with the compression dialog answered "uncompressed".
vexa::ogfile::AviOps WithoutDialog() {
  // Every entry but the compression prompt stays the platform's own; the stub reports success with
  // no compression options.
  vexa::ogfile::AviOps ops = vexa::ogfile::PlatformAviOps();
  ops.chooseCompression = [](void*, void*, void** compressed) {
    *compressed = nullptr;
    return true;
  };
  return ops;
}

// The writer reads its ops through the pointer given to SetAviOps, so a test that edits ops after
// SetUp changes what the writer calls.
class OGFileVfwTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reports().clear();
    ops = WithoutDialog();
    vexa::ogfile::SetAviOps(&ops);
    AVIFileInit();
  }
  void TearDown() override {
    vexa::ogfile::SetAviOps(nullptr);
    AVIFileExit();
  }
  vexa::ogfile::AviOps ops;
  vexatest::TempDir dir;
};

// The bottom-up DIB bits of a frame.
std::vector<uint8_t> DibBits(const std::vector<uint8_t>& frame, uint32_t w, uint32_t h,
                             uint32_t pitch, bool rgb) {
  // DIB rows are padded to a multiple of four bytes; the padding stays zero from the initial fill,
  // and rows go bottom-up, so source row y lands in row h - 1 - y, e.g. row 0 of 6 lands in row 5.
  const uint32_t row = uint32_t(vexa::ogfile::DibRowBytes(rgb ? 24 : 8, w));
  std::vector<uint8_t> bits(size_t(row) * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < (rgb ? 3u : 1u); ++c)
        bits[(h - 1 - y) * row + x * (rgb ? 3 : 1) + c] = frame[(y * pitch + x) * (rgb ? 4 : 1) + c];
  return bits;
}

// Each test case picks one combination of these flags.
struct Layout {
  bool rgb;
  bool sound;
  bool soundFirst;      // the sound of a frame goes ahead of it
  bool paletteChanges;  // 8-bit: a new palette every other frame
};

void WriteAndReadBack(const vexatest::TempDir& dir, const Layout& l) {
  const bool rgb = l.rgb;
  // A pitch of 12 wider than the 10-pixel width checks that the writer skips each row's slack.
  const uint32_t w = 10, h = 6, pitch = 12, frames = 5;
  const std::string name = dir.File("out.avi");
  OGFile* f = OGFileCreate(nullptr, name.c_str(), frames, 25, 1, w, h, pitch, Callback,
                           OGFileReplaceExisting, rgb ? 0 : 1);
  // On failure the first text the writer reported is printed with the assertion.
  ASSERT_NE(f, nullptr) << (Reports().empty() ? "" : Reports()[0].text);
  std::vector<uint8_t> sound;
  for (uint32_t n = 0; n < frames; ++n) {
    const auto frame = MakeFrame(w, h, pitch, rgb, n);
    const auto palette = MakePalette(l.paletteChanges ? n / 2 : 0);
    // 22050 Hz, 16-bit stereo is 4 bytes per sample frame, the unit used when the sound is read
    // back.
    const uint32_t amount = l.sound ? OGFilePutSoundAmount(f, 22050, 16, 2) : 0;
    if (!l.soundFirst) OGFilePut(f, frame.data(), palette.data());
    if (l.sound) {
      std::vector<uint8_t> part(amount);
      // Each byte follows the running total of bytes written, so a lost, doubled or reordered part
      // shows up in the comparison.
      for (size_t i = 0; i < part.size(); ++i) part[i] = uint8_t(sound.size() + i * 7);
      EXPECT_EQ(OGFilePutSound(f, part.data(), amount), amount);
      sound.insert(sound.end(), part.begin(), part.end());
    }
    if (l.soundFirst) OGFilePut(f, frame.data(), palette.data());
  }
  EXPECT_EQ(f->writeError, 0u);
  if (l.sound) {
    // The per-frame amounts must add up to what the writer expects for the whole movie.
    EXPECT_EQ(sound.size(), f->soundExpected);  // the whole movie's sound was asked for
  }
  const uint64_t size = OGFileClose(f);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data));
  // Only the low 32 bits of the file size are compared; this small file fits in them.
  EXPECT_EQ(size, data.nFileSizeLow);

  PAVISTREAM video = nullptr;
  // The file is reopened through AVIFile itself, apart from the writer, so the check covers what
  // any AVI reader would see.
  ASSERT_EQ(AVIStreamOpenFromFileA(&video, name.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
  EXPECT_EQ(AVIStreamLength(video), LONG(frames));
  for (uint32_t n = 0; n < frames; ++n) {
    const auto expected = DibBits(MakeFrame(w, h, pitch, rgb, n), w, h, pitch, rgb);
    // The read buffer has spare room, and the byte count AVIFile returns then trims it, so a frame
    // of the wrong size fails the comparison.
    std::vector<uint8_t> got(expected.size() + 64);
    LONG bytes = 0, samples = 0;
    ASSERT_EQ(AVIStreamRead(video, LONG(n), 1, got.data(), LONG(got.size()), &bytes, &samples), 0);
    got.resize(bytes);
    EXPECT_EQ(got, expected) << "frame " << n;
  }
  LONG formatBytes = 0;
  // The first call, with no buffer, only asks for the format's size.
  AVIStreamReadFormat(video, 0, nullptr, &formatBytes);
  std::vector<uint8_t> format(formatBytes);
  ASSERT_EQ(AVIStreamReadFormat(video, 0, format.data(), &formatBytes), 0);
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(format.data());
  EXPECT_EQ(header->biWidth, LONG(w));
  EXPECT_EQ(header->biHeight, LONG(h));
  EXPECT_EQ(header->biBitCount, rgb ? 24 : 8);
  if (!rgb) {
    // The first frame's palette is the stream's format.
    ASSERT_GE(format.size(), 40u + 1024);
    const auto palette = MakePalette(0);
    // An RGBQUAD puts blue first; it is compared with the third byte of each palette triple.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(format[40 + 4 * i], palette[3 * i + 2]);
  }
  AVIStreamRelease(video);
  if (!l.sound) return;

  PAVISTREAM audio = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFileA(&audio, name.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), 0);
  // Sound length is counted in 4-byte sample frames.
  EXPECT_EQ(AVIStreamLength(audio), LONG(sound.size() / 4));
  std::vector<uint8_t> back(sound.size());
  LONG bytes = 0, samples = 0;
  ASSERT_EQ(AVIStreamRead(audio, 0, LONG(sound.size() / 4), back.data(), LONG(back.size()), &bytes,
                          &samples),
            0);
  EXPECT_EQ(size_t(bytes), sound.size());
  EXPECT_EQ(back, sound);
  AVIStreamRelease(audio);
}

// Flags in Layout order: rgb, sound, soundFirst, paletteChanges.
TEST_F(OGFileVfwTest, V24) { WriteAndReadBack(dir, {true, false, false, false}); }
TEST_F(OGFileVfwTest, V8) { WriteAndReadBack(dir, {false, false, false, false}); }
TEST_F(OGFileVfwTest, V8Pal) { WriteAndReadBack(dir, {false, false, false, true}); }
TEST_F(OGFileVfwTest, V24Sound) { WriteAndReadBack(dir, {true, true, false, false}); }
TEST_F(OGFileVfwTest, V24SoundFirst) { WriteAndReadBack(dir, {true, true, true, false}); }
TEST_F(OGFileVfwTest, V8Sound) { WriteAndReadBack(dir, {false, true, false, false}); }

// A null read inside createStream must be turned into two reports of kind 2, the system crash text
// and then the generic one, with no writer and no file left.
TEST_F(OGFileVfwTest, AFaultInsideTheLayerIsCaught) {
  ops.createStream = [](void*, const vexa::ogfile::AviStreamSpec&) -> void* {
    volatile int* nowhere = nullptr;
    // The volatile pointer forces the faulting read to happen.
    return reinterpret_cast<void*>(intptr_t(*nowhere));
  };
  const std::string name = dir.File("fault.avi");
  EXPECT_EQ(OGFileCreate(nullptr, name.c_str(), 5, 25, 1, 4, 4, 4, Callback, OGFileReplaceExisting, 0),
            nullptr);
  EXPECT_EQ(Reports(), (std::vector<Reported>{{vexa::ogfile::kAviSystemCrash, 2},
                                              {"Error creating the output AVI file.", 2}}));
  EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
