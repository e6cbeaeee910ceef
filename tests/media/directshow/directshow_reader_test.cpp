// DSFile and DSSFile over a scripted graph with a real streaming thread.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ds_fake_graph.h"
#include "media/directshow/directshow.h"
#include "media/directshow/hr_checker.h"
#include "media/directshow/media_reader.h"
#include "temp_dir.h"

namespace {

using namespace vexa::ds;
using test::GraphScript;

// In 100-nanosecond units, 400000 is 40 ms.
constexpr int64_t kFrameTime = 400000;  // 25 a second

class DirectShow : public ::testing::Test {
 protected:
  // Every graph these tests open reads the global script through the fake factory. The 25000-byte
  // file exists only so that DSFileOpen has a file whose size it can report.
  void SetUp() override {
    test::gScript = &script;
    SetGraphFactory(test::MakeFakeGraph);
    name = dir.File("clip.avi");
    std::vector<uint8_t> bytes(25000, 1);
    ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  }
  // Removing the factory and script keeps later tests from reaching a script that has gone out of
  // scope.
  void TearDown() override {
    SetGraphFactory(nullptr);
    test::gScript = nullptr;
  }
  // n frames of w x h at 24 bits, each filled with its index.
  void Frames(int n, int32_t w, int32_t h) {
    script.connected = test::VideoType(kSubtypeRGB24, w, h, 24, kFrameTime);
    // Rows are rounded up to 4 bytes, and a negative height counts by its size. A width of 8 gives
    // 24-byte rows, the pitch expected below.
    uint32_t bytes = ((24 * uint32_t(w) / 8 + 3) & ~3u) * uint32_t(h < 0 ? -h : h);
    for (int i = 0; i < n; ++i)
      script.samples.push_back(
          {i * kFrameTime, (i + 1) * kFrameTime, std::vector<uint8_t>(bytes, uint8_t(i))});
    script.duration = n * kFrameTime;
    script.frames = n;
  }
  // Requests the frame at `index` by setting nextFrame, then fetches. In these tests a result of 1
  // means a new frame arrived and 0 means none did.
  DSFile* GetFrame(DSFile* f, uint32_t index, uint32_t* result) {
    f->nextFrame = index;
    *result = DSFileGet(f);
    return f;
  }
  vexatest::TempDir dir;
  std::string name;
  GraphScript script;
};

TEST_F(DirectShow, OpenReadsFormatRateAndCounts) {
  Frames(10, 8, 4);
  script.hasAudio = true;
  DSFile* f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, 8u);
  EXPECT_EQ(f->height, 4u);
  EXPECT_EQ(f->pitch, 24u);
  EXPECT_EQ(f->bits, 24u);
  EXPECT_EQ(f->frameCount, 10u);
  // The rate is kept in 100 ns units without reducing: 10000000/400000 is 25 a second.
  EXPECT_EQ(f->rateNumerator, 10000000u);  // unreduced
  EXPECT_EQ(f->rateDenominator, 400000u);
  EXPECT_EQ(f->fileSize, 25000u);
  EXPECT_EQ(f->hasAudio, 1u);
  EXPECT_EQ(f->alpha, 0u);
  EXPECT_EQ(f->frame, nullptr);
  DSFileClose(f);
  EXPECT_EQ(script.releases, 1);
}

TEST_F(DirectShow, MpegRatesAndFramesFromTheDuration) {
  struct Case {
    const char* what;
    Guid format;
    uint32_t sequenceLength;
    uint8_t code;
    uint32_t num, den, frames;
  };
  // The picture code sits in the low four bits of the header's last byte, and frames are 10 s
  // times the rate. A zero header length or an unknown code falls back to 30000/1001, which gives
  // 299 frames.
  const Case cases[] = {
      {"MPEG-1, code 3", kFormatMPEGVideo, 12, 3, 25, 1, 250},
      {"MPEG-2, code 8", kFormatMPEG2Video, 12, 8, 60, 1, 600},
      {"MPEG-1, no header", kFormatMPEGVideo, 0, 3, 30000, 1001, 299},
      {"MPEG-1, unknown code", kFormatMPEGVideo, 12, 12, 30000, 1001, 299},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphScript s;
    s.connected = test::VideoType(kSubtypeRGB32, 2, 2, 32, 0);
    s.samples.push_back({0, 1, std::vector<uint8_t>(16, 0)});
    s.frameFormat = false;
    s.duration = 100000000;  // 10 s
    bool two = c.format == kFormatMPEG2Video;
    MediaType mpeg;
    mpeg.major = kMediaTypeVideo;
    mpeg.formatType = c.format;
    // The MPEG-1 and MPEG-2 formats keep the sequence header, and its length, at different
    // offsets. Twelve bytes are left after the header's start.
    size_t at = two ? kMpeg2Sequence : kMpeg1Sequence;
    mpeg.format.assign(at + 12, 0);
    std::memcpy(mpeg.format.data() + (two ? kMpeg2SequenceLength : kMpeg1SequenceLength),
                &c.sequenceLength, 4);
    const uint8_t header[8] = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, uint8_t(0x10 | c.code)};
    std::memcpy(mpeg.format.data() + at, header, 8);
    s.mpeg = mpeg;
    test::gScript = &s;
    DSFile* f = DSFileOpen(name.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->rateNumerator, c.num);
    EXPECT_EQ(f->rateDenominator, c.den);
    EXPECT_EQ(f->frameCount, c.frames);
    DSFileClose(f);
  }
  // No average time per frame and no MPEG type: 30000/1001. A frame-count
  // duration of 0 counts as one frame.
  GraphScript s;
  s.connected = test::VideoType(kSubtypeRGB32, 2, 2, 32, 0);
  s.frames = 0;
  test::gScript = &s;
  DSFile* f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->rateNumerator, 30000u);
  EXPECT_EQ(f->frameCount, 1u);
  DSFileClose(f);
}

// Each frame's bytes hold its index, so frame[0] shows which frame was delivered. Going forward to
// 10 needs no seek; only going back to 5 records a position.
TEST_F(DirectShow, FetchingSteppingSeekingAndTheEnd) {
  Frames(20, 4, 2);
  DSFile* f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  uint32_t r;
  GetFrame(f, 0, &r);
  EXPECT_EQ(r, 1u);
  ASSERT_NE(f->frame, nullptr);
  EXPECT_EQ(f->frame[0], 0);
  EXPECT_EQ(f->nextFrame, 1u);
  GetFrame(f, 0, &r);
  EXPECT_EQ(r, 0u);  // the same frame
  GetFrame(f, 10, &r);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(f->frame[0], 10);
  GetFrame(f, 5, &r);  // back: a seek
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(f->frame[0], 5);
  ASSERT_EQ(script.positions.size(), 1u);
  EXPECT_EQ(script.positions[0], 5 * kFrameTime);
  GetFrame(f, 6, &r);
  EXPECT_EQ(f->frame[0], 6);
  // Going back to frame 0 stops the graph and sets the position to 0.
  GetFrame(f, 0, &r);  // back to 0: a rewind
  EXPECT_EQ(f->frame[0], 0);
  EXPECT_EQ(script.positions.back(), 0);
  EXPECT_GE(script.stops, 1);
  // Past the end the last frame stays, with result 0.
  GetFrame(f, 19, &r);
  EXPECT_EQ(f->frame[0], 19);
  for (uint32_t i : {20u, 25u, 40u}) {
    GetFrame(f, i, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(f->frame[0], 19);
  }
  DSFileClose(f);
  EXPECT_EQ(DSFileGet(nullptr), 0u);
}

TEST_F(DirectShow, BuildFailureGivesNull) {
  script.buildError = kFail;
  EXPECT_EQ(DSFileOpen(name.c_str()), nullptr);
  EXPECT_EQ(DSSFileOpen(name.c_str(), 0), nullptr);
  script.buildError = 0;
  script.connected = test::VideoType(kSubtypeRGB24, 4, 2, 24, 0);
  // An altered subtype, then a width of 0, both make the open fail even though the graph builds.
  script.connected.subtype.data1 = 0x32595559;  // not accepted: the render fails
  EXPECT_EQ(DSFileOpen(name.c_str()), nullptr);
  script.connected = test::VideoType(kSubtypeRGB24, 0, 2, 24, 0);  // no width
  EXPECT_EQ(DSFileOpen(name.c_str()), nullptr);
  SetGraphFactory(nullptr);  // this build's own graph
#ifndef _WIN32
  EXPECT_EQ(DSFileOpen(name.c_str()), nullptr);
  EXPECT_EQ(DSSFileOpen(name.c_str(), 0), nullptr);
#endif
  EXPECT_EQ(DSFileOpen(nullptr), nullptr);
}

TEST_F(DirectShow, FailuresWhileReading) {
  Frames(8, 4, 2);
  DSFile* f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  uint32_t r;
  GetFrame(f, 4, &r);
  // The checker's exception comes straight out of DSFileGet, so the file must still be closed
  // afterwards.
  script.seekThrows = true;
  f->nextFrame = 2;
  EXPECT_THROW(DSFileGet(f), HRChecker);  // left to the caller's guard
  DSFileClose(f);

  // A seek that leaves nothing to play: no frame, result 0, no hang.
  script.seekThrows = false;
  script.endAfterSeek = true;
  f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  GetFrame(f, 4, &r);
  GetFrame(f, 2, &r);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(f->frame, nullptr);
  DSFileClose(f);

  // A graph that never delivers: each wait ends at its limit.
  GraphScript stalled;
  stalled.connected = script.connected;
  stalled.stall = true;
  stalled.waitLimitMs = 50;
  stalled.frames = 8;
  stalled.duration = 8 * kFrameTime;
  test::gScript = &stalled;
  f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  GetFrame(f, 0, &r);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(f->frame, nullptr);
  DSFileClose(f);
}

TEST_F(DirectShow, TypeChangeMidStream) {
  Frames(6, 4, 2);
  script.typeChangeAt = 3;
  script.changedType = test::VideoType(kSubtypeRGB32, 2, 3, 32, kFrameTime);
  // The new samples are 24 bytes: 2 pixels at 4 bytes, giving an 8-byte pitch, times 3 rows.
  for (int i = 3; i < 6; ++i) script.samples[size_t(i)].bytes.assign(24, uint8_t(i));
  DSFile* f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  uint32_t r;
  GetFrame(f, 2, &r);
  // Frames before the change keep the old format, and the fetch of frame 3 takes on the new width,
  // height, bits and pitch.
  EXPECT_EQ(f->width, 4u);
  EXPECT_EQ(f->bits, 24u);
  GetFrame(f, 3, &r);
  EXPECT_EQ(f->width, 2u);
  EXPECT_EQ(f->height, 3u);
  EXPECT_EQ(f->bits, 32u);
  EXPECT_EQ(f->pitch, 8u);
  EXPECT_EQ(f->frame[0], 3);
  // A change to a type the reader cannot read fails the fetch.
  DSFileClose(f);
}

TEST_F(DirectShow, RowsPalettesAndShortSamples) {
  // Top-down: delivered bottom row first like every other frame.
  script.connected =
      test::VideoType(kSubtypeRGB8, 4, -3, 8, kFrameTime, {0x010203, 0x040506, 0x070809});
  script.samples.push_back({0, kFrameTime, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}});
  script.samples.push_back({kFrameTime, 2 * kFrameTime, {9, 9, 9, 9, 8}});  // short
  script.duration = 2 * kFrameTime;
  script.frames = 2;
  DSFile* f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  uint32_t r;
  GetFrame(f, 0, &r);
  EXPECT_EQ(f->height, 3u);
  EXPECT_EQ(f->pitch, 4u);
  EXPECT_EQ(f->frame[0], 2);
  EXPECT_EQ(f->frame[8], 0);
  uint32_t entry;
  std::memcpy(&entry, f->palette + 8, 4);
  EXPECT_EQ(entry, 0x070809u);
  std::memcpy(&entry, f->palette + 12, 4);
  EXPECT_EQ(entry, 0u);  // only the stated colours
  GetFrame(f, 1, &r);
  // Only the sample's 5 bytes are taken; the rest is cleared.
  EXPECT_EQ(f->frame[8], 9);
  EXPECT_EQ(f->frame[4], 8);
  EXPECT_EQ(f->frame[5], 0);
  EXPECT_EQ(f->frame[0], 0);
  DSFileClose(f);

  // 4 bits without colours: a grey ramp of 16.
  GraphScript s;
  s.connected = test::VideoType(kSubtypeRGB4, 8, 1, 4, kFrameTime);
  test::gScript = &s;
  f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  // The grey ramp steps by 17, so entry 1 is 17 and entry 15 is 255, with a zero fourth byte.
  EXPECT_EQ(f->palette[15 * 4], 255);
  EXPECT_EQ(f->palette[1 * 4 + 1], 17);
  EXPECT_EQ(f->palette[1 * 4 + 3], 0);
  DSFileClose(f);

  // 1 bit, 3 pixels wide: one 32-bit word a row, black and white.
  GraphScript narrow;
  narrow.connected = test::VideoType(kSubtypeRGB1, 3, 2, 1, kFrameTime);
  narrow.samples.push_back({0, kFrameTime, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}});
  test::gScript = &narrow;
  f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  // Three 1-bit pixels fit in one 32-bit word, so the pitch is 4. Entry 1 is white, and with a
  // positive height the second row stays at byte 4.
  EXPECT_EQ(f->pitch, 4u);
  EXPECT_EQ(f->palette[4], 255);
  GetFrame(f, 0, &r);
  ASSERT_NE(f->frame, nullptr);
  EXPECT_EQ(f->frame[4], 0x40);
  DSFileClose(f);
}

TEST_F(DirectShow, SoundTotalsReadsSilenceAndReset) {
  script.connected = test::SoundType(1, 44100, 16);
  script.duration = 20000000;  // 2 s
  for (int i = 0; i < 40; ++i) {
    std::vector<uint8_t> bytes(4410);
    for (size_t j = 0; j < bytes.size(); ++j) bytes[j] = uint8_t(i * 4410 + j);
    script.samples.push_back({i * 500000ll, (i + 1) * 500000ll, bytes});
  }
  DSSFile* f = DSSFileOpen(name.c_str(), 3);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->rate, 44100u);
  EXPECT_EQ(f->bits, 16u);
  EXPECT_EQ(f->channels, 1u);
  // 2 s of 16-bit mono at 44100 Hz is 176400 bytes, which the 40 samples of 4410 bytes fill
  // exactly. Their bytes follow a running index, so buffer[j] equals j modulo 256.
  EXPECT_EQ(f->totalBytes, 176400u);
  std::vector<uint8_t> buffer(200000);
  EXPECT_EQ(DSSFileGet(f, buffer.data(), 200000), 176400u);
  for (size_t j = 0; j < 176400; ++j) ASSERT_EQ(buffer[j], uint8_t(j)) << j;
  // At the end a get returns 0. A reset starts reading again from the first byte.
  EXPECT_EQ(DSSFileGet(f, buffer.data(), 100), 0u);
  DSSFileReset(f);
  EXPECT_EQ(DSSFileGet(f, buffer.data(), 3), 3u);
  EXPECT_EQ(buffer[2], 2);
  DSSFileClose(f);

  // A stream shorter than its duration: the rest is silence (128 for 8 bits).
  GraphScript s;
  s.connected = test::SoundType(2, 8000, 8);
  // 8000 Hz 8-bit stereo for 1 s is 16000 bytes, and only the first 100 bytes come from the
  // stream.
  s.duration = 10000000;  // 1 s: 16000 bytes
  s.samples.push_back({0, 1000, std::vector<uint8_t>(100, 7)});
  test::gScript = &s;
  f = DSSFileOpen(name.c_str(), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->totalBytes, 16000u);
  EXPECT_EQ(DSSFileGet(f, buffer.data(), 300), 300u);
  EXPECT_EQ(buffer[99], 7);
  EXPECT_EQ(buffer[100], 0x80);
  EXPECT_EQ(buffer[299], 0x80);
  DSSFileClose(f);
}

}  // namespace
