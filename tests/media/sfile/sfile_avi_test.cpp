// The sound input over AVI files through the layer's default back-end (the
// platform's AVIFile on Windows, our own RIFF reader natively): every PCM
// form, from files whose sound format is stored in 16 bytes (the test-side
// clip writer) or in 18 (the output writer, as most writers store it), reads
// back byte for byte, as the native build reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avi_clip.h"
#include "media/avi/avi.h"
#include "media/ogfile/backends.h"
#include "media/sfile/sfile.h"
#include "qelutil.h"
#include "sound_files.h"
#include "temp_dir.h"

namespace {

using namespace vexa::avi;

std::vector<std::string> g_errors;
int32_t VEXA_WINAPI Collect(const char* text, uint32_t kind) {
  if (kind == 2) g_errors.push_back(text ? text : "");
  return 0;
}

constexpr uint32_t kFrames = 6, kRate = 22050;

// A 24-bit movie written by the output writer with sound of the given form,
// over our own RIFF writer as the native build writes it (wine's writer
// stores the sound length in writes); the sound it was given.
std::vector<uint8_t> WriteWithOGFile(const std::string& name, uint16_t bits, uint16_t channels) {
  AviSelectBackend(AviRiffBackend());
  vexa::ogfile::AviOps ops = vexa::ogfile::PlatformAviOps();
  ops.chooseCompression = [](void*, void*, void** compressed) {
    *compressed = nullptr;  // uncompressed, without the dialog
    return true;
  };
  vexa::ogfile::SetAviOps(&ops);
  std::vector<uint8_t> sound;
  const uint32_t w = 8, h = 4;
  OGFile* f = OGFileCreate(nullptr, name.c_str(), kFrames, 25, 1, w, h, w, Collect,
                           OGFileReplaceExisting, 0);
  EXPECT_NE(f, nullptr);
  if (f) {
    std::vector<uint32_t> pixels(w * h);
    for (uint32_t n = 0; n < kFrames; ++n) {
      for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x010203u * (i + n);
      // The sound track is made before any frame: the platform's writer makes
      // no new stream once another one has data.
      std::vector<uint8_t> part(OGFilePutSoundAmount(f, kRate, bits, channels));
      OGFilePut(f, pixels.data(), nullptr);
      for (size_t i = 0; i < part.size(); ++i) part[i] = uint8_t((sound.size() + i) * 7 + 3);
      EXPECT_EQ(OGFilePutSound(f, part.data(), uint32_t(part.size())), part.size());
      sound.insert(sound.end(), part.begin(), part.end());
    }
    EXPECT_EQ(f->writeError, 0u);
    OGFileClose(f);
  }
  vexa::ogfile::SetAviOps(nullptr);
  AviSelectBackend(nullptr);
  return sound;
}

// The test-side clip with a 16-byte sound format, written by our own RIFF
// writer on every build.
std::vector<uint8_t> WriteClip(const std::string& name, uint16_t bits, uint16_t channels) {
  vexatest::AviClip clip = vexatest::MakeAviClip(16, 8, 24, kFrames, 0);
  vexatest::MakeAviClipSound(&clip, kRate, bits, channels);
  clip.soundFormatBytes = 16;
  AviSelectBackend(AviRiffBackend());
  EXPECT_EQ(vexatest::WriteAviClip(name, clip), "");
  AviSelectBackend(nullptr);
  return clip.sound;
}

TEST(SFileAvi, EveryPcmFormReadsBackWholeThroughThePlatformReader) {
#if defined(_WIN32)
  ASSERT_EQ(AviCurrentBackend(), AviSystemBackend());
#endif
  struct Case {
    const char* what;
    bool ogfile;
    uint16_t bits, channels;
  } cases[] = {
      {"output writer, 8-bit mono", true, 8, 1},   {"output writer, 8-bit stereo", true, 8, 2},
      {"output writer, 16-bit mono", true, 16, 1}, {"output writer, 16-bit stereo", true, 16, 2},
      {"clip, 8-bit mono", false, 8, 1},           {"clip, 8-bit stereo", false, 8, 2},
      {"clip, 16-bit mono", false, 16, 1},         {"clip, 16-bit stereo", false, 16, 2},
  };
  vexatest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_errors.clear();
    const std::string name =
        dir.File(std::string(c.ogfile ? "out" : "clip") + std::to_string(c.bits) + "_" +
                 std::to_string(c.channels) + ".avi");
    const std::vector<uint8_t> sound =
        c.ogfile ? WriteWithOGFile(name, c.bits, c.channels) : WriteClip(name, c.bits, c.channels);
    ASSERT_FALSE(sound.empty());
    SFile* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, Collect);
    ASSERT_NE(s, nullptr) << (g_errors.empty() ? "" : g_errors[0]);
    EXPECT_EQ(s->kind, kSFileAvi);
    EXPECT_EQ(s->srcRate, kRate);
    EXPECT_EQ(s->srcBits, c.bits);
    EXPECT_EQ(s->srcChannels, c.channels);
    EXPECT_EQ(s->total, sound.size());
    EXPECT_EQ(soundtest::ReadAll(s, 1000), sound);
    SFileReset(s);
    EXPECT_EQ(soundtest::ReadAll(s, 4096), sound);
    SFileClose(s);
    EXPECT_TRUE(g_errors.empty());
  }
}

}  // namespace
