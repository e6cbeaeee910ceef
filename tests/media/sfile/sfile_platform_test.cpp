// The sound input over the platform readers: QuickTime sound through a
// scripted toolbox and DirectShow sound through a scripted graph deliver what
// their readers deliver, from the start, after a reset and from a start time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ds_fake_graph.h"
#include "media/directshow/directshow.h"
#include "media/directshow/media_graph.h"
#include "media/quicktime/quicktime.h"
#include "media/sfile/sfile.h"
#include "qt_fake_toolbox.h"
#include "sound_files.h"
#include "temp_dir.h"

using soundtest::ReadAll;

namespace {

SFile* Open(const std::string& name, int32_t startMs = 0) {
  return SFileOpen(name.c_str(), 0, 0, 0, startMs, 0, 0, 0, 0, 0, nullptr);
}

// The reader pads with silence past the sound, so the bytes are counted.
std::vector<uint8_t> ReadQuickTime(QTSFile* q, uint64_t bytes) {
  std::vector<uint8_t> all, part(4096);
  while (all.size() < bytes) {
    const uint32_t want = uint32_t(std::min<uint64_t>(part.size(), bytes - all.size()));
    const uint32_t n = QTSFileGet(q, part.data(), want);
    if (n == 0) break;
    all.insert(all.end(), part.begin(), part.begin() + n);
  }
  return all;
}

TEST(SFilePlatform, QuickTimeSound) {
  vexa::qt::test::FakeToolbox tb;
  tb.soundFormat = {2, 16, 8000};
  tb.soundMedia = {0, 8000, 16000};  // 2 s of stereo 16-bit
  vexa::qt::SetToolbox(&tb);
  // What the reader itself gives, from the start and from 500 ms on.
  QTSFile* q = QTSFileOpen("clip.mov", 0, nullptr);
  ASSERT_NE(q, nullptr);
  const std::vector<uint8_t> whole = ReadQuickTime(q, q->totalBytes);
  QTSFileGoto(q, 500);
  const std::vector<uint8_t> late = ReadQuickTime(q, q->totalBytes - 500 * 8000 / 1000 * 4);
  QTSFileClose(q);
  ASSERT_EQ(whole.size(), 64000u);
  ASSERT_FALSE(late.empty());

  SFile* s = Open("clip.mov");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSFileQuickTime);
  EXPECT_STREQ(s->kindText, "QuickTime");
  EXPECT_EQ(s->srcRate, 8000u);
  EXPECT_EQ(s->srcChannels, 2u);
  EXPECT_EQ(ReadAll(s, 1000), whole);
  SFileReset(s);
  EXPECT_EQ(ReadAll(s, 4000), whole);
  SFileClose(s);

  s = Open("clip.mov", 500);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s), late);
  SFileClose(s);
  EXPECT_EQ(tb.liveMovies, 0);
  EXPECT_EQ(tb.liveHandles, 0);
  QELQTShutdown();
  vexa::qt::SetToolbox(nullptr);
}

TEST(SFilePlatform, DirectShowSound) {
  using namespace vexa::ds;
  vexatest::TempDir dir;
  const std::string name = dir.File("clip.avi");
  const std::vector<uint8_t> notRiff(2000, 1);  // no reader of our own takes it
  ASSERT_TRUE(vexatest::WriteFileBytes(name, notRiff.data(), notRiff.size()));
  test::GraphScript script;
  script.connected = test::SoundType(1, 8000, 16);
  script.duration = 10000000;  // 1 s: 16000 bytes
  std::vector<uint8_t> want;
  for (int i = 0; i < 10; ++i) {
    std::vector<uint8_t> bytes(1600);
    for (size_t j = 0; j < bytes.size(); ++j) bytes[j] = uint8_t(i * 31 + j * 3);
    script.samples.push_back({i * 1000000ll, (i + 1) * 1000000ll, bytes});
    want.insert(want.end(), bytes.begin(), bytes.end());
  }
  test::gScript = &script;
  SetGraphFactory(test::MakeFakeGraph);
  SFile* s = Open(name);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSFileDirectShow);
  EXPECT_STREQ(s->kindText, "DirectShow");
  EXPECT_EQ(s->srcRate, 8000u);
  EXPECT_EQ(s->srcBits, 16u);
  EXPECT_EQ(ReadAll(s, 1000), want);
  SFileReset(s);
  EXPECT_EQ(ReadAll(s, 3000), want);
  SFileClose(s);
  SetGraphFactory(nullptr);
  test::gScript = nullptr;
}

}  // namespace
