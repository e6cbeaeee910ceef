// The QuickTime readers over a scripted toolbox: start state, frame counting
// and rates, stepping, the picture world, sound chunking, silence and texts.
#include "media/quicktime/quicktime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/quicktime/qt_toolbox.h"
#include "qt_fake_toolbox.h"

namespace {

using vexa::qt::test::FakeToolbox;

struct Report {
  std::string text;
  int32_t kind;
};
std::vector<Report> gReports;
// Keeps each report's text, with a null text kept as empty, and its kind.
int32_t VEXA_WINAPI Collect(const char* text, uint32_t kind) {
  gReports.push_back({text ? text : "", static_cast<int32_t>(kind)});
  return 0;
}

// TearDown shuts the library down before removing the fake, so the shutdown calls still reach it.
class QuickTime : public ::testing::Test {
 protected:
  void SetUp() override {
    gReports.clear();
    vexa::qt::SetToolbox(&tb);
  }
  void TearDown() override {
    QELQTShutdown();
    vexa::qt::SetToolbox(nullptr);
  }
  FakeToolbox tb;
};

// With no toolbox every open fails and the start state stays 2 until shutdown returns it to 0;
// each reader entry point must take a null reader without effect.
TEST(QuickTimePlatform, NotAvailableOpensGiveNull) {
  vexa::qt::SetToolbox(nullptr);
  EXPECT_EQ(QTFileOpen("movie.mov", 0, 0, Collect), nullptr);
  EXPECT_EQ(QTSFileOpen("movie.mov", 0, Collect), nullptr);
  EXPECT_EQ(vexa::qt::StartState(), 2);
  QELQTShutdown();
  EXPECT_EQ(vexa::qt::StartState(), 0);
  // Calls on no reader do nothing.
  EXPECT_EQ(QTFileGet(nullptr), 0u);
  QTFileGoto(nullptr, 3);
  QTFileClose(nullptr);
  EXPECT_EQ(QTSFileGet(nullptr, nullptr, 10), 0u);
  QTSFileGoto(nullptr, 10);
  QTSFileClose(nullptr);
}

// After a failed start, later opens neither retry nor initialise again until shutdown; the retry
// then creates one idle window, which the next shutdown removes.
TEST_F(QuickTime, FailedStartIsNotRetriedBeforeShutdown) {
  tb.enterOk = false;
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, nullptr), nullptr);
  EXPECT_EQ(tb.terminateCalls, 1);  // the library is left when the toolbox fails
  EXPECT_EQ(QTSFileOpen("a.mov", 0, nullptr), nullptr);
  EXPECT_EQ(tb.initialiseCalls, 1);
  QELQTShutdown();
  tb.enterOk = true;
  QTFile* f = QTFileOpen("a.mov", 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(tb.initialiseCalls, 2);
  EXPECT_EQ(tb.windows, 1);
  QTFileClose(f);
  QELQTShutdown();
  EXPECT_EQ(tb.windows, 0);
  EXPECT_EQ(tb.exitCalls, 1);
}

// Each case opens the same 10-second movie; the rate is always 600 x frames over 6000, e.g. 150
// frames gives 90000 / 6000 = 15 a second, and 30000/1001 over 10 s gives 299.7, kept as 299.
TEST_F(QuickTime, FrameCountAndRateRules) {
  struct Case {
    const char* what;
    bool videoMedia;
    std::vector<int32_t> steps;
    bool stepOfOne;
    uint32_t rateNumerator, rateDenominator;
    uint32_t frames;
  };
  // 10 s at time scale 600 with 10 samples.
  const Case cases[] = {
      {"video media: the sample count", true, {}, false, 0, 0, 10},
      {"no natural steps, rate 0/0: 15 a second", false, {}, false, 0, 0, 150},
      {"no natural steps, the caller's rate", false, {}, false, 25, 1, 250},
      {"no natural steps, half a rate", false, {}, false, 25, 0, 150},
      {"a first step of 1: 30000/1001", false, {}, true, 0, 0, 299},
      {"other steps: the sample count", false, {600, 1200}, false, 0, 0, 10},
  };
  // One fake serves every case; its live counts are checked once after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tb.videoMedia = c.videoMedia;
    tb.steps = c.steps;
    tb.stepOfOne = c.stepOfOne;
    QTFile* f = QTFileOpen("a.mov", c.rateNumerator, c.rateDenominator, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->frames, c.frames);
    EXPECT_EQ(f->rateNumerator, 600 * c.frames);
    EXPECT_EQ(f->rateDenominator, 6000u);
    QTFileClose(f);
  }
  EXPECT_EQ(tb.liveMovies, 0);
  EXPECT_EQ(tb.liveWorlds, 0);
}

TEST_F(QuickTime, PictureWorldAndFields) {
  tb.videoDepth = 32;
  tb.bounds = {2, 3, 12, 8};  // 10 x 5
  QTFile* f = QTFileOpen("a.mov", 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, 10u);
  EXPECT_EQ(f->height, 5u);
  EXPECT_EQ(f->bits, 32u);
  // 10 pixels of 32 bits give 40 bytes a row.
  EXPECT_EQ(f->pitch, 40u);
  EXPECT_EQ(f->hasAlpha, 1u);
  EXPECT_EQ(f->hasSound, 1u);
  EXPECT_EQ(f->pixels, f->buffer);
  EXPECT_EQ(tb.worldFormat, 0x42475241u);
  // The mapped rectangle keeps its move and takes the movie's size.
  EXPECT_EQ(tb.worldRect.left, 5);
  EXPECT_EQ(tb.worldRect.top, 7);
  EXPECT_EQ(tb.worldRect.right, 15);
  EXPECT_EQ(tb.worldRect.bottom, 12);
  for (uint32_t c : f->colourTable) EXPECT_EQ(c, 0u);
  QTFileClose(f);
  EXPECT_TRUE(tb.portRestored);

  // A short first row-byte value takes the larger one.
  tb.rowBytesFirst = 8;
  tb.rowBytesSecond = 64;
  f = QTFileOpen("a.mov", 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->pitch, 64u);
  QTFileClose(f);
}

// Only one of the two open errors gets a text; every failure below must still dispose the movie
// and world.
TEST_F(QuickTime, OpenFailuresFreeEverything) {
  tb.openError = -37;
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, Collect), nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].kind, 4);
  EXPECT_EQ(
      gReports[0].text.rfind("QuickTime couldn't open this file, probably because it was a\n", 0),
      0u);
  EXPECT_NE(gReports[0].text.find("Yes, this is ridiculous."), std::string::npos);
  tb.openError = -43;
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, Collect), nullptr);
  EXPECT_EQ(gReports.size(), 1u);  // only the bad name has a text
  tb.openError = 0;

  tb.visualTrack = false;
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, nullptr), nullptr);
  tb.visualTrack = true;
  // A lock failure must still restore the saved port.
  tb.lockOk = false;
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, nullptr), nullptr);
  EXPECT_TRUE(tb.portRestored);
  tb.lockOk = true;
  // A zero-width movie fails to open.
  tb.bounds = {0, 0, 0, 4};
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, nullptr), nullptr);
  EXPECT_EQ(tb.liveMovies, 0);
  EXPECT_EQ(tb.liveWorlds, 0);
  // A 900-character path is refused.
  std::string longName(900, 'a');
  EXPECT_EQ(QTFileOpen(longName.c_str(), 0, 0, nullptr), nullptr);
}

// The fake's GiveTime paints the drawn movie time here, so this reads which frame was drawn.
uint32_t FirstPixel(const QTFile* f) {
  uint32_t v;
  std::memcpy(&v, f->pixels, 4);
  return v;
}

TEST_F(QuickTime, SteppingDrawsEachFrameOnceAndGotoStartsOver) {
  // 10 samples of 600 units; the movie is 6000 long.
  tb.steps = {0, 600, 1200, 1800, 2400, 3000, 3600, 4200, 4800, 5400};
  QTFile* f = QTFileOpen("a.mov", 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(QTFileGet(f), 0u);
  EXPECT_EQ(FirstPixel(f), 0u);
  // Frame 0 starts at 0 and spans 600, so the fake's size is 0 x 1000 + 600.
  EXPECT_EQ(f->frameSize, 600u);  // the fake's data size: start x 1000 + span
  QTFileGet(f);
  QTFileGet(f);
  EXPECT_EQ(FirstPixel(f), 1200u);
  EXPECT_EQ(f->frameSize, 1200u * 1000 + 600);
  EXPECT_EQ(f->nextFrame, 3u);
  QTFileGoto(f, 0);
  QTFileGet(f);
  EXPECT_EQ(FirstPixel(f), 0u);
  // Reaching frame 7 redraws every step after the start up to 4200, frame 7's time.
  QTFileGoto(f, 7);  // stepped from the start
  tb.drawn.clear();
  QTFileGet(f);
  EXPECT_EQ(tb.drawn, (std::vector<uint32_t>{600, 1200, 1800, 2400, 3000, 3600, 4200}));
  // Past the last step the last frame is drawn again.
  QTFileGoto(f, 40);
  QTFileGet(f);
  tb.drawn.clear();
  QTFileGet(f);
  EXPECT_EQ(tb.drawn, (std::vector<uint32_t>{5400}));
  QTFileClose(f);
}

TEST_F(QuickTime, SoundOpenFields) {
  tb.soundFormat = {2, 16, 8000};
  tb.soundMedia = {0, 8000, 16000};  // 2 s
  QTSFile* f = QTSFileOpen("a.mov", 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->rate, 8000u);
  EXPECT_EQ(f->bits, 16u);
  EXPECT_EQ(f->channels, 2u);
  EXPECT_EQ(f->block, 4u);
  // 2 s at 8000 frames of 4 bytes is 64000 bytes.
  EXPECT_EQ(f->totalBytes, 64000u);
  // The video's sample count times the movie's own time scale, over the
  // duration in the sound's time scale.
  EXPECT_EQ(f->frameRateNumerator, 10u * 600);
  // The 6000-unit movie at scale 600 is 80000 in the sound's scale of 8000, giving 6000 / 80000.
  EXPECT_EQ(f->frameRateDenominator, 80000u);
  EXPECT_EQ(f->timeScale, 8000u);
  EXPECT_EQ(tb.description.format, vexa::qt::FourCC("twos"));
  EXPECT_EQ(tb.description.channels, 2);
  EXPECT_EQ(tb.description.bits, 16);
  // The export rate is 16.16 fixed point.
  EXPECT_EQ(tb.description.rateFixed, 8000u << 16);
  QTSFileClose(f);

  // Without video media there is no frame rate; of two sound tracks the second opens and a third
  // does not, and nothing is left open.
  tb.videoMedia = false;
  tb.soundTracks = 2;
  f = QTSFileOpen("a.mov", 2, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->frameRateNumerator, 0u);
  QTSFileClose(f);
  EXPECT_EQ(QTSFileOpen("a.mov", 3, nullptr), nullptr);
  EXPECT_EQ(tb.liveMovies, 0);
  EXPECT_EQ(tb.liveHandles, 0);
  EXPECT_EQ(tb.liveComponents, 0);
}

TEST_F(QuickTime, SoundGotoInMovieTime) {
  tb.soundMedia = {0, 600, 6000};
  QTSFile* f = QTSFileOpen("a.mov", 0, nullptr);
  ASSERT_NE(f, nullptr);
  QTSFileGoto(f, 1500);
  EXPECT_EQ(f->startTime, 900u);
  // What remains is the 6000-unit duration less the start; a start past the end leaves nothing.
  EXPECT_EQ(f->remainingDuration, 6000u - 900);
  QTSFileGoto(f, 100000);  // past the end: nothing remains
  EXPECT_EQ(f->remainingDuration, 0u);
  QTSFileClose(f);
}

// 20000 mono samples at 8000 a second are exported in stretches of 8000 units, the last 4000 long,
// and read back in 3000-byte chunks; once the sound runs out a read gives 16 bytes of zero
// silence, which ends the loop.
TEST_F(QuickTime, SoundIsExportedInStretchesOfASecond) {
  for (uint32_t encode : {0u, 0xFFu}) {
    SCOPED_TRACE(encode);
    // A fresh fake for each header size, since only a fake's first export is a trial.
    FakeToolbox fresh;
    fresh.encode = encode;
    fresh.soundMedia = {0, 8000, 20000};  // 2.5 s of 16-bit mono
    fresh.duration = 1500;
    vexa::qt::SetToolbox(&fresh);
    QTSFile* f = QTSFileOpen("a.mov", 0, nullptr);
    ASSERT_NE(f, nullptr);
    std::vector<uint16_t> all;
    uint16_t chunk[1500];
    for (;;) {
      uint32_t n = QTSFileGet(f, chunk, sizeof chunk);
      ASSERT_EQ(n % 2, 0u);
      if (f->remainingDuration == 0 && f->pendingBytes == 0 && n == 16 && chunk[0] == 0 &&
          all.size() >= 20000)
        break;
      all.insert(all.end(), chunk, chunk + n / 2);
      ASSERT_LE(all.size(), 20000u);
    }
    ASSERT_EQ(all.size(), 20000u);
    for (uint32_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], uint16_t(i)) << i;
    ASSERT_EQ(fresh.exports.size(), 3u);
    EXPECT_EQ(fresh.exports[0].start, 0u);
    EXPECT_EQ(fresh.exports[0].duration, 8000u);
    EXPECT_EQ(fresh.exports[2].start, 16000u);
    EXPECT_EQ(fresh.exports[2].duration, 4000u);
    // Silence is never more than was asked for.
    uint8_t small[4] = {9, 9, 9, 9};
    EXPECT_EQ(QTSFileGet(f, small, 3), 3u);
    EXPECT_EQ(small[2], 0);
    EXPECT_EQ(small[3], 9);
    QTSFileClose(f);
  }
  // TearDown then shuts down through the fixture's fake.
  vexa::qt::SetToolbox(&tb);
}

TEST_F(QuickTime, EightBitSilenceAndExportErrors) {
  tb.soundFormat = {1, 8, 8000};
  // The first stretch's 8000 bytes arrive; after the second export fails, reads give 16 bytes of
  // 0x80, the 8-bit silence value.
  tb.failExportAfter = 1;  // the second stretch fails
  QTSFile* f = QTSFileOpen("a.mov", 0, nullptr);
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> buffer(12000);
  EXPECT_EQ(QTSFileGet(f, buffer.data(), 12000), 8000u);  // what it had
  EXPECT_EQ(buffer[7999], uint8_t(7999));
  EXPECT_EQ(QTSFileGet(f, buffer.data(), 12000), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(buffer[i], 0x80);
  QTSFileClose(f);
}

// A missing exporter and a failed trial each give a kind-4 text, the latter quoting the error
// code; a 12-bit format and an open error give none, and each failure closes everything it opened.
TEST_F(QuickTime, SoundOpenTexts) {
  tb.exporter = false;
  EXPECT_EQ(QTSFileOpen("a.mov", 0, Collect), nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].kind, 4);
  EXPECT_EQ(gReports[0].text.rfind("QuickTime was not installed with authoring support!\n\n", 0),
            0u);
  tb.exporter = true;
  tb.trialError = -2012;
  EXPECT_EQ(QTSFileOpen("a.mov", 0, Collect), nullptr);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[1].text.rfind(
                "QuickTime was not able to decompress the audio track (error -2012)!\n\n", 0),
            0u);
  EXPECT_NE(gReports[1].text.find("(sometimes uninstalling first helps)."), std::string::npos);
  tb.trialError = 0;
  tb.soundFormat = {1, 12, 8000};  // not PCM the sound input can take
  EXPECT_EQ(QTSFileOpen("a.mov", 0, Collect), nullptr);
  tb.openError = -37;
  EXPECT_EQ(QTSFileOpen("a.mov", 0, Collect), nullptr);
  EXPECT_EQ(gReports.size(), 2u);  // the sound reader opens without a text
  EXPECT_EQ(tb.liveMovies, 0);
  EXPECT_EQ(tb.liveHandles, 0);
  EXPECT_EQ(tb.liveComponents, 0);
}

}  // namespace
