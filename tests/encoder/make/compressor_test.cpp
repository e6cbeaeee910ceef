// The compressor's exports and the file writer: what lands in the file
// (header, tables, index, packets, planes), the queue and key schedule, the
// sound pulled from the readers, and every failure path, read back through
// the decoder library.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "decoder/container/vexa_file_format.h"
#include "encoder/make/internal.h"
#include "make_fixture.h"
#include "platform/file_output.h"
#include "temp_dir.h"

namespace {

using maketest::Decoded;
using maketest::Progress;
using maketest::Sine;

// Points the fixture's global progress pointer at this object's Progress for as long as it lives,
// so the RecordProgress callback handed to VexaMake stores its errors and counts here. The
// destructor sets the pointer back to null, so a Recording must outlive every call that can
// report.
struct Recording {
  Progress progress;
  Recording() { maketest::g_progress = &progress; }
  ~Recording() { maketest::g_progress = nullptr; }
};

// The defaults give a 40x24 clip of 12 frames at 30/1 with no key interval, no options, a
// look-ahead of 4, a 4000-byte target per frame and no sound tracks.
struct Clip {
  uint32_t width = 40, height = 24, frames = 12, key = 0, options = 0;
  uint32_t num = 30, den = 1;
  int32_t lookAhead = 4;
  uint32_t target = 4000;
  std::vector<VexaTrackDescriptor> tracks;
};

// Passes a row stride of width * 4, for tightly packed four-byte pixels, and a null descriptor
// pointer exactly when the track count is zero.
VexaCompressor* Start(const std::string& out, const Clip& c) {
  return VexaMake(out.c_str(), static_cast<int32_t>(c.width * 4), c.width, c.height, c.frames,
                  c.key, c.options, c.num, c.den, static_cast<uint32_t>(c.tracks.size()),
                  c.tracks.empty() ? nullptr : c.tracks.data(), c.lookAhead,
                  maketest::RecordProgress);
}

// Feeds every frame of the clip with the target and four times the target, and never requests a
// key frame. Returns VexaMakeClose's result, which the first test requires to equal the file's
// size, or 0 when VexaMake refuses the clip.
uint64_t Encode(const std::string& out, const Clip& c, uint32_t abort = 0) {
  VexaCompressor* h = Start(out, c);
  if (!h) return 0;
  for (uint32_t i = 0; i < c.frames; ++i) {
    auto pic = maketest::Picture(c.width, c.height, i);
    VexaMakePutVideo(h, c.target, c.target * 4, 0, pic.data());
  }
  return VexaMakeClose(h, abort);
}

// Computes the 16-bit PCM bytes that cover the video's length, truncated by the integer division
// and then rounded up to a multiple of 4. For example, 44100 Hz stereo over 30 frames at 30/1
// gives 44100 * 2 * 2 * 30 / 30 = 176400, which is already a multiple of 4.
uint64_t ExpectedSoundBytes(uint32_t rate, uint32_t channels, uint32_t frames, uint32_t num,
                            uint32_t den) {
  return ((uint64_t{rate} * channels * 2 * frames * den / num) + 3) & ~uint64_t{3};
}

// The index starts after the 44-byte fixed header and 12 bytes per track. The low bit of each
// index word marks a key frame, and the set holds 1-based frame numbers.
std::set<uint32_t> KeyFrames(const std::vector<uint8_t>& file, uint32_t tracks, uint32_t frames) {
  std::set<uint32_t> keys;
  for (uint32_t i = 0; i < frames; ++i)
    if (maketest::Word(file, 44 + 12 * tracks + 4 * i) & 1) keys.insert(i + 1);
  return keys;
}

// Over [from, to); with mid, over the mid signal (L + R) / 2 of a stereo pair:
// the real-DFT kind codes the pair's difference above its hearing range.
double SoundSnr(const std::vector<int16_t>& decoded, const Sine& s, size_t from, size_t to,
                bool mid = false) {
  // Returns 99 when the noise is zero, to avoid dividing by zero.
  double signal = 0, noise = 0;
  const size_t step = mid ? 2 : 1;
  // The start is rounded down to an even sample so that, in mid mode, i and i + 1 are the left and
  // right samples of one stereo frame. The bound on decoded.size() ends the sum at a short decode
  // instead of reading past it.
  for (size_t i = from & ~size_t{1}; i + step <= to && i + step <= decoded.size(); i += step) {
    const double want = mid ? (s.Sample(i) + s.Sample(i + 1)) / 2.0 : s.Sample(i);
    const double got = mid ? (decoded[i] + decoded[i + 1]) / 2.0 : decoded[i];
    signal += want * want;
    noise += (got - want) * (got - want);
  }
  return noise == 0 ? 99 : 10 * std::log10(signal / noise);
}

TEST(Compressor, TwoTrackFileHasItsHeaderTablesIndexAndSound) {
  vexatest::TempDir dir;
  Recording rec;
  Sine mono, stereo;
  stereo.rate = 44100;
  stereo.channels = 2;
  stereo.hz = 1000;
  Clip c;
  c.frames = 30;  // one second: the 0.75 s lead fits in the track
  c.key = 5;
  c.tracks = {maketest::Track(&mono, 7, 0), maketest::Track(&stereo, 9, 100)};
  const std::string out = dir.File("two.vxa");
  // The returned size is checked against the bytes on disk just below.
  const uint64_t size = Encode(out, c);
  ASSERT_TRUE(rec.progress.errors.empty()) << rec.progress.errors[0];
  const std::vector<uint8_t> f = maketest::ReadFile(out);
  ASSERT_EQ(f.size(), size);
  // After a successful close the temporary no longer exists beside the output.
  EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));

  EXPECT_EQ(maketest::Word(f, 0), kVexaMagicI);
  // Word 4 counts every byte after the first eight.
  EXPECT_EQ(maketest::Word(f, 4), f.size() - 8);
  EXPECT_EQ(maketest::Word(f, 8), 30u);   // frames
  EXPECT_EQ(maketest::Word(f, 16), 30u);  // index length
  // Words 20 to 40 hold the width, the height, the rate's numerator and denominator, the header
  // flags (0 with no options) and the track count.
  EXPECT_EQ(maketest::Word(f, 20), 40u);
  EXPECT_EQ(maketest::Word(f, 24), 24u);
  EXPECT_EQ(maketest::Word(f, 28), 30u);
  EXPECT_EQ(maketest::Word(f, 32), 1u);
  EXPECT_EQ(maketest::Word(f, 36), 0u);
  EXPECT_EQ(maketest::Word(f, 40), 2u);
  // Flags: rate + 16-bit + stereo + kind; ids in descriptor order.
  EXPECT_EQ(maketest::Word(f, 52), 22050u + kVexaTrack16Bit + kVexaTrackDct);
  EXPECT_EQ(maketest::Word(f, 56), 44100u + kVexaTrack16Bit + kVexaTrackStereo + kVexaTrackRealDft);
  EXPECT_EQ(maketest::Word(f, 60), 7u);
  EXPECT_EQ(maketest::Word(f, 64), 9u);
  // Index: the first frame right after the fixed area, rising, the last word
  // the file's end, keys at 1 (the first frame) and every fifth frame.
  const uint32_t index = 44 + 24;
  // There are 31 index words: one start per frame plus the end word. The first frame therefore
  // begins 31 * 4 bytes past the index's start.
  EXPECT_EQ(maketest::Word(f, index) & ~1u, index + 31 * 4);
  uint32_t largest = 0;
  // The key bit is masked off before comparing. Starts must rise strictly, and the widest span
  // between neighbours is kept for word 12.
  for (uint32_t i = 0; i < 30; ++i) {
    const uint32_t a = maketest::Word(f, index + 4 * i) & ~1u,
                   b = maketest::Word(f, index + 4 * i + 4) & ~1u;
    ASSERT_LT(a, b);
    largest = std::max(largest, b - a);
  }
  EXPECT_EQ(maketest::Word(f, index + 120), f.size());
  EXPECT_EQ(maketest::Word(f, 12), largest);
  EXPECT_EQ(KeyFrames(f, 2, 30), (std::set<uint32_t>{1, 5, 10, 15, 20, 25, 30}));
  // Frame 0: the stereo track's packet covers 0.75 s (132300 bytes) and no
  // more than one coded sound frame beyond it.
  const uint32_t frame0 = maketest::Word(f, index) & ~1u;
  // Frame 0 begins with the first track's packet length l0. After those 4 + l0 bytes come the
  // second packet's length l1 and its first word d1, which is compared against the 0.75 s lead.
  const uint32_t l0 = maketest::Word(f, frame0);
  const uint32_t l1 = maketest::Word(f, frame0 + 4 + l0);
  const uint32_t d1 = maketest::Word(f, frame0 + 8 + l0);
  ASSERT_GT(l1, 4u);
  EXPECT_GE(d1, 132300u);
  EXPECT_LT(d1, 132300u + 8192u);
  // Written with std::max, this only checks that word 44 is at least the first word of the first
  // track's packet.
  EXPECT_EQ(maketest::Word(f, 44), std::max(maketest::Word(f, frame0 + 4), maketest::Word(f, 44)));

  Decoded d = maketest::DecodeFile(out);
  ASSERT_TRUE(d.opened) << d.error;
  ASSERT_EQ(d.y.size(), 30u);
  for (uint32_t i = 0; i < 30; ++i) {
    maketest::Planes src = maketest::Split(maketest::Picture(40, 24, i), 40, 24);
    ASSERT_EQ(d.y[i], src.y) << "frame " << i;  // the stand-in codes every block raw
    ASSERT_EQ(d.cr[i], src.cr) << "frame " << i;
    ASSERT_EQ(d.cb[i], src.cb) << "frame " << i;
  }
  // Each track covers the video's length, and sounds like its source.
  ASSERT_EQ(d.sound.size(), 2u);
  // Sample counts are doubled to get bytes, because each decoded sample is an int16_t.
  EXPECT_EQ(d.sound[0].size() * 2, ExpectedSoundBytes(22050, 1, 30, 30, 1));
  EXPECT_EQ(d.sound[1].size() * 2, ExpectedSoundBytes(44100, 2, 30, 30, 1));
  // The codec's own floor at level 0 is 15 dB.
  EXPECT_GT(SoundSnr(d.sound[0], mono, 0, d.sound[0].size()), 15.0);
  EXPECT_GT(SoundSnr(d.sound[1], stereo, 0, d.sound[1].size(), true), 15.0);
}

TEST(Compressor, KeyFramesFollowTheIntervalAndRequests) {
  struct Case {
    uint32_t interval, request;  // request: 1-based frame, 0 none
    std::set<uint32_t> keys;
  };
  // With interval 3, keys fall on 1 and then every third frame. A request at frame 2 restarts the
  // count from that frame, giving 5 and 8. Interval 0 keeps only frame 1 and any requested frame.
  const Case cases[] = {
      {3, 0, {1, 3, 6, 9}}, {3, 2, {1, 2, 5, 8}}, {1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {0, 0, {1}},          {0, 7, {1, 7}},
  };
  for (const Case& k : cases) {
    vexatest::TempDir dir;
    Recording rec;
    Clip c;
    c.width = c.height = 16;
    c.frames = 10;
    c.key = k.interval;
    const std::string out = dir.File("k.vxa");
    VexaCompressor* h = Start(out, c);
    ASSERT_TRUE(h);
    for (uint32_t i = 0; i < 10; ++i) {
      auto pic = maketest::Picture(16, 16, i);
      // The key argument is set for exactly one 1-based frame, the requested one.
      VexaMakePutVideo(h, 500, 2000, i + 1 == k.request, pic.data());
    }
    VexaMakeClose(h, 0);
    // With no tracks, KeyFrames reads the index straight after the 44-byte header.
    EXPECT_EQ(KeyFrames(maketest::ReadFile(out), 0, 10), k.keys) << k.interval << "/" << k.request;
  }
}

TEST(Compressor, LookAheadIsClampedAndTheLastFrameEmptiesTheQueue) {
  struct Case {
    int32_t lookAhead;
    uint32_t window;
  };
  for (const Case& k :
       {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{-9, 2}, Case{10, 10}, Case{100, 64}}) {
    vexatest::TempDir dir;
    Recording rec;
    Clip c;
    c.width = c.height = 8;
    c.frames = 70;
    c.lookAhead = k.lookAhead;
    VexaCompressor* h = Start(dir.File("l.vxa"), c);
    ASSERT_TRUE(h);
    auto pic = maketest::Picture(8, 8, 0);
    for (uint32_t i = 1; i <= 70; ++i) {
      VexaMakePutVideo(h, 100, 400, 0, pic.data());
      // A frame is written only once the window is full, and then one is written per put, until
      // the 70th put empties the queue. For example, with window 10, 1 frame is written after 10
      // puts, 60 after 69 puts, and all 70 after the 70th.
      const uint32_t expected = i == 70 ? 70 : i < k.window ? 0 : i - k.window + 1;
      ASSERT_EQ(VexaMakeStatus(h)->framesWritten, expected) << k.lookAhead << " after " << i;
    }
    VexaMakePutVideo(h, 100, 400, 0, pic.data());  // beyond the frame count: nothing
    EXPECT_EQ(VexaMakeStatus(h)->framesWritten, 70u);
    EXPECT_EQ(VexaMakeStatus(h)->totalFrames, 70u);
    EXPECT_GT(VexaMakeClose(h, 0), 0u);
  }
}

TEST(Compressor, OddSizesGreyAndAlphaMoviesDecodeToTheirPlanes) {
  struct Case {
    uint32_t w, h, options, flags;
  };
  // Each option word is paired with the flags word it must produce at offset 36. The 1x1 and 17x9
  // clips use no options and expect flags of 0.
  const Case cases[] = {
      {1, 1, 0, 0},
      {17, 9, 0, 0},
      {33, 31, 1104, kVexaHeaderGray | kVexaHeaderAlpha | (4u << 28)},
      {24, 16, 20, 4u << 28},
      {20, 12, 1000, kVexaHeaderAlpha},
      {9, 23, 100, kVexaHeaderGray},
  };
  for (const Case& k : cases) {
    vexatest::TempDir dir;
    Recording rec;
    Clip c;
    c.width = k.w;
    c.height = k.h;
    c.frames = 5;
    c.options = k.options;
    const std::string out = dir.File("o.vxa");
    Encode(out, c);
    ASSERT_TRUE(rec.progress.errors.empty());
    EXPECT_EQ(maketest::Word(maketest::ReadFile(out), 36), k.flags);
    const bool alpha = k.flags & kVexaHeaderAlpha, gray = k.flags & kVexaHeaderGray;
    // Tells the decode helper whether the header claims an alpha plane.
    Decoded d = maketest::DecodeFile(out, alpha);
    ASSERT_TRUE(d.opened) << d.error;
    ASSERT_EQ(d.y.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
      maketest::Planes src = maketest::Split(maketest::Picture(k.w, k.h, i), k.w, k.h);
      ASSERT_EQ(d.y[i], src.y) << k.w << "x" << k.h << " frame " << i;
      // Grey movies carry no colour planes to compare, so only Cb is checked when colour is
      // present.
      if (!gray) {
        ASSERT_EQ(d.cb[i], src.cb);
      }
      if (alpha) {
        ASSERT_EQ(d.alpha[i], src.alpha);
      }
    }
  }
}

TEST(Compressor, SoundCoversTheVideoWhateverTheReaderDoes) {
  struct Case {
    const char* name;
    Sine::Mode mode;
    uint64_t limit;
  };
  const Case cases[] = {
      {"silent from the start", Sine::kNormal, 0},
      {"stops early", Sine::kNormal, 9000},
      {"claims more than asked", Sine::kOverfill, ~0ull},
      {"fails", Sine::kFail, ~0ull},
      {"delivers all", Sine::kNormal, ~0ull},
  };
  for (const Case& k : cases) {
    vexatest::TempDir dir;
    Recording rec;
    Sine s;
    s.rate = 48000;
    s.mode = k.mode;
    s.limit = k.limit;
    Clip c;
    c.width = c.height = 16;
    c.frames = 10;
    c.num = 25;
    c.tracks = {maketest::Track(&s, 1)};
    const std::string out = dir.File("s.vxa");
    Encode(out, c);
    // Whether the reader runs dry, overfills or fails, the compressor reports no error.
    ASSERT_TRUE(rec.progress.errors.empty()) << k.name;
    Decoded d = maketest::DecodeFile(out);
    ASSERT_TRUE(d.opened) << k.name << ": " << d.error;
    ASSERT_EQ(d.sound.size(), 1u);
    // The track's length is the same in all five cases, so it does not depend on what the reader
    // delivered.
    EXPECT_EQ(d.sound[0].size() * 2, 38400u) << k.name;  // 96000 x 10 / 25
    // When the reader gave nothing or failed, the decoded track must stay close to silence, with a
    // peak below 64.
    if (k.limit == 0 || k.mode == Sine::kFail) {
      int peak = 0;
      for (int16_t v : d.sound[0]) peak = std::max(peak, std::abs(int{v}));
      EXPECT_LT(peak, 64) << k.name;
    }
  }
}

// Below 4/3 frames per second a frame outlasts the 0.75 s lead: the last
// frame's packets still bring each track up to the whole total.
TEST(Compressor, SlowMoviesCarryTheirWholeSound) {
  struct Case {
    uint32_t frames, num, den, rate, channels;
  };
  const Case cases[] = {
      {1, 1, 1, 44100, 2},   // one frame of a second: 176,400 bytes
      {6, 1, 2, 22050, 1},   // two seconds a frame
      {3, 4, 3, 48000, 2},   // at the lead's own rate
      {5, 25, 1, 32000, 1},  // the usual case, unchanged
  };
  for (const Case& k : cases) {
    vexatest::TempDir dir;
    Recording rec;
    Sine s;
    s.rate = k.rate;
    s.channels = k.channels;
    Clip c;
    c.width = c.height = 16;
    c.frames = k.frames;
    c.num = k.num;
    c.den = k.den;
    c.tracks = {maketest::Track(&s, 1)};
    const std::string out = dir.File("slow.vxa");
    Encode(out, c);
    ASSERT_TRUE(rec.progress.errors.empty()) << rec.progress.errors[0];
    Decoded d = maketest::DecodeFile(out);
    ASSERT_TRUE(d.opened) << d.error;
    ASSERT_EQ(d.sound.size(), 1u);
    const uint64_t total = ExpectedSoundBytes(k.rate, k.channels, k.frames, k.num, k.den);
    EXPECT_EQ(d.sound[0].size() * 2, total) << k.frames << " frames at " << k.num << "/" << k.den;
    // The tone itself to the end, not silence put in where the reader was
    // never asked.
    const size_t n = d.sound[0].size();
    EXPECT_GT(SoundSnr(d.sound[0], s, n - n / 8, n, k.channels == 2), 12.0)
        << k.frames << " frames";
  }
}

TEST(Compressor, RefusesArgumentsNoReaderAccepts) {
  vexatest::TempDir dir;
  Sine s;
  VexaTrackDescriptor good = maketest::Track(&s, 1);
  VexaTrackDescriptor slow = good, fast = good;
  slow.rate = 0;
  fast.rate = 65536;
  const std::string name = dir.File("a.vxa");
  // The file name alone is 260 'x' characters plus the extension.
  const std::string tooLong = dir.path() + "/" + std::string(260, 'x') + ".vxa";
  struct Case {
    const char* what;
    const char* name;
    uint32_t w, h, frames, num, den, tracks;
    const VexaTrackDescriptor* d;
  };
  const Case cases[] = {
      {"no name", nullptr, 8, 8, 1, 30, 1, 0, nullptr},
      {"long name", tooLong.c_str(), 8, 8, 1, 30, 1, 0, nullptr},
      {"width 0", name.c_str(), 0, 8, 1, 30, 1, 0, nullptr},
      {"height 32768", name.c_str(), 8, 32768, 1, 30, 1, 0, nullptr},
      {"no frames", name.c_str(), 8, 8, 0, 30, 1, 0, nullptr},
      {"too many frames", name.c_str(), 8, 8, 1000001, 30, 1, 0, nullptr},
      {"rate 0", name.c_str(), 8, 8, 1, 0, 1, 0, nullptr},
      {"denominator 0", name.c_str(), 8, 8, 1, 30, 0, 0, nullptr},
      {"257 tracks", name.c_str(), 8, 8, 1, 30, 1, 257, &good},
      {"tracks without descriptors", name.c_str(), 8, 8, 1, 30, 1, 1, nullptr},
      {"sample rate 0", name.c_str(), 8, 8, 1, 30, 1, 1, &slow},
      {"sample rate 65536", name.c_str(), 8, 8, 1, 30, 1, 1, &fast},
  };
  // Each case is refused with exactly one error, and no temporary is left behind.
  for (const Case& k : cases) {
    Recording rec;
    EXPECT_EQ(VexaMake(k.name, 32, k.w, k.h, k.frames, 0, 0, k.num, k.den, k.tracks, k.d, 4,
                       maketest::RecordProgress),
              nullptr)
        << k.what;
    EXPECT_EQ(rec.progress.errors.size(), 1u) << k.what;
    EXPECT_FALSE(std::filesystem::exists(name + ".tmp")) << k.what;
  }
  // Without a callback the refusal is silent.
  EXPECT_EQ(VexaMake(name.c_str(), 32, 0, 8, 1, 0, 0, 30, 1, 0, nullptr, 4, nullptr), nullptr);
  // The null handle.
  EXPECT_EQ(VexaMakeClose(nullptr, 0), 0u);
  EXPECT_EQ(VexaMakeFlush(nullptr), 0u);
  VexaMakePutVideo(nullptr, 1, 1, 0, nullptr);
}

TEST(Compressor, TemporaryFileThatCannotBeMadeIsReported) {
  vexatest::TempDir dir;
  Recording rec;
  Clip c;
  // The folder does not exist, so the temporary cannot be created.
  EXPECT_EQ(Start(dir.File("missing/folder.vxa"), c), nullptr);
  ASSERT_EQ(rec.progress.errors.size(), 1u);
  EXPECT_EQ(rec.progress.errors[0], kVexaMakeTextTempFile);
  EXPECT_NE(rec.progress.lastRecord, nullptr);  // the transient copy
}

// VexaMakeSetMaxCPUs returns the count in force before the call. Values 0 and 33 fall outside 1 to
// 32 and are refused, leaving the count unchanged. So after 3, setting 32 returns 3, and restoring
// the old count returns 32.
TEST(Compressor, WorkerCountSetting) {
  const uint32_t before = VexaMakeSetMaxCPUs(0);  // refused: reads the count
  EXPECT_GE(before, 1u);
  EXPECT_LE(before, 32u);
  EXPECT_EQ(VexaMakeSetMaxCPUs(33), before);
  EXPECT_EQ(VexaMakeSetMaxCPUs(3), before);
  EXPECT_EQ(VexaMakeSetMaxCPUs(32), 3u);
  EXPECT_EQ(VexaMakeSetMaxCPUs(before), 32u);
}

// ---- failures of the file layer

struct Layer {
  // A nonzero value makes Replace fail with that code without touching either file.
  static inline uint32_t replaceAnswer = 0;
  static inline std::string forcedTarget;  // create: this name instead
  static QELFile* Create(const char* name, const char*) {
    return QELFileCreateWithRead(kVexaMakeFileBuffer,
                                 forcedTarget.empty() ? name : forcedTarget.c_str());
  }
  static uint32_t Erase(const char* name) { return QELFileErase(name); }
  static uint32_t Replace(const char* output, const char* temporary) {
    if (replaceAnswer) return replaceAnswer;
    // Note the order: the layer receives (output, temporary), but plat::FileReplace takes the
    // temporary first. Success maps to 0 and failure to 2.
    return plat::FileReplace(temporary, output) ? 0u : 2u;
  }
  // The last field is the size limit, just under 4 GB, which a test may lower through
  // table.sizeLimit.
  VexaMakeFileLayer table{Create, Erase, Replace, 0xFFFFFFFCu};
  Layer() { VexaMakeSetFileLayer(&table); }
  // Puts back the default layer (the null table) and resets the statics, so later tests see the
  // defaults.
  ~Layer() {
    VexaMakeSetFileLayer(nullptr);
    replaceAnswer = 0;
    forcedTarget.clear();
  }
};

// Writes an 8-byte file so the tests can check, by its size, that the previous output survived.
void WritePrevious(const std::string& name) {
  ASSERT_TRUE(vexatest::WriteFileBytes(name, "previous", 8));
}

TEST(CompressorFailure, RenameAndOverwriteFailuresKeepTheTemporaryFile) {
  {
    vexatest::TempDir dir;
    Recording rec;
    Layer layer;
    Layer::replaceAnswer = 2;
    const std::string out = dir.File("r.vxa");
    Encode(out, Clip{});
    ASSERT_EQ(rec.progress.errors.size(), 1u);
    EXPECT_EQ(rec.progress.errors[0], kVexaMakeTextRename);
    EXPECT_TRUE(std::filesystem::exists(out + ".tmp"));
  }
  {
    // With a previous output present, the message changes to the overwrite text naming the
    // temporary. The old file stays 8 bytes, and the temporary still decodes.
    vexatest::TempDir dir;
    Recording rec;
    Layer layer;
    const std::string out = dir.File("w.vxa");
    WritePrevious(out);
    Layer::replaceAnswer = 2;
    Encode(out, Clip{});
    ASSERT_EQ(rec.progress.errors.size(), 1u);
    EXPECT_EQ(rec.progress.errors[0], "Vexa couldn't overwrite, '" + out +
                                          "', so the new Vexa file is called: '" + out + ".tmp'.");
    EXPECT_EQ(maketest::ReadFile(out).size(), 8u);
    EXPECT_TRUE(maketest::DecodeFile(out + ".tmp").opened);
  }
}

TEST(CompressorFailure, AbortLeavesThePreviousFile) {
  vexatest::TempDir dir;
  Recording rec;
  const std::string out = dir.File("a.vxa");
  WritePrevious(out);
  // Even when aborted, close still returns a size (over 1000 bytes here). However, the temporary
  // is removed and the previous file is kept, with no error.
  const uint64_t size = Encode(out, Clip{}, 1);
  EXPECT_GT(size, 1000u);
  EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
  EXPECT_EQ(maketest::ReadFile(out).size(), 8u);
  EXPECT_TRUE(rec.progress.errors.empty());
}

#ifndef _WIN32
TEST(CompressorFailure, FullDiskIsReportedAndLeavesThePreviousFile) {
  vexatest::TempDir dir;
  Recording rec;
  Layer layer;
  // Create opens /dev/full instead of the temporary's name. Large frames and a high target give
  // the writes plenty of bytes.
  Layer::forcedTarget = "/dev/full";  // every write fails: no space left
  const std::string out = dir.File("f.vxa");
  WritePrevious(out);
  Clip c;
  c.frames = 40;
  c.width = c.height = 160;
  c.target = 60000;
  VexaCompressor* h = Start(out, c);
  // Even if VexaMake itself is refused, the write-failure error must still have been reported.
  if (h) {
    for (uint32_t i = 0; i < c.frames; ++i) {
      auto pic = maketest::Picture(c.width, c.height, i);
      VexaMakePutVideo(h, c.target, c.target * 4, 0, pic.data());
    }
    // The status shows the failure before close is called.
    EXPECT_EQ(VexaMakeStatus(h)->failure, 1u);
    VexaMakeClose(h, 0);
  }
  ASSERT_FALSE(rec.progress.errors.empty());
  EXPECT_EQ(rec.progress.errors[0], kVexaMakeTextWriteFailed);
  EXPECT_EQ(maketest::ReadFile(out).size(), 8u);
}
#endif

TEST(CompressorFailure, CancelledRunEndsAsAShorterMovieThatOpens) {
  vexatest::TempDir dir;
  Recording rec;
  // The recording fixture's progress callback cancels the run at its count of 3. The file then
  // ends with four frames, and both its header and index agree with that.
  rec.progress.cancelAt = 3;
  Sine s;
  Clip c;
  c.frames = 500;
  c.tracks = {maketest::Track(&s, 2)};
  const std::string out = dir.File("c.vxa");
  Encode(out, c);
  const auto f = maketest::ReadFile(out);
  EXPECT_EQ(maketest::Word(f, 8), 4u);   // the frame in hand was finished
  EXPECT_EQ(maketest::Word(f, 16), 4u);  // and the index length says what is there
  Decoded d = maketest::DecodeFile(out);
  ASSERT_TRUE(d.opened) << d.error;
  EXPECT_EQ(d.frames, 4u);
  EXPECT_EQ(rec.progress.compressing, 4u);
}

TEST(CompressorFailure, SizeLimitEndsTheMovieWithAnError) {
  vexatest::TempDir dir;
  Recording rec;
  Layer layer;
  // The limit is set far below 4 GB, yet the reported text still names the 4 GB limit. The movie
  // ends early, within 40000 bytes, and still opens.
  layer.table.sizeLimit = 40000;
  Clip c;
  c.frames = 30;
  c.width = c.height = 64;
  const std::string out = dir.File("big.vxa");
  Encode(out, c);
  ASSERT_EQ(rec.progress.errors.size(), 1u);
  EXPECT_NE(rec.progress.errors[0].find("4 GB limit"), std::string::npos);
  Decoded d = maketest::DecodeFile(out);
  ASSERT_TRUE(d.opened) << d.error;
  EXPECT_GT(d.frames, 0u);
  EXPECT_LT(d.frames, 30u);
  EXPECT_LE(maketest::ReadFile(out).size(), 40000u);
}

TEST(CompressorThreads, FlushFromAnotherThreadWhileEncoding) {
  vexatest::TempDir dir;
  Recording rec;
  Sine s;
  Clip c;
  c.frames = 40;
  c.width = c.height = 48;
  c.tracks = {maketest::Track(&s, 1)};
  const std::string out = dir.File("t.vxa");
  VexaCompressor* h = Start(out, c);
  ASSERT_TRUE(h);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> flushed{0};
  // Calls VexaMakeFlush nonstop from a second thread while the main thread puts frames. The sum
  // being above 0 shows that at least one flush returned nonzero.
  std::thread flusher([&] {
    while (!stop.load()) flushed += VexaMakeFlush(h);
  });
  for (uint32_t i = 0; i < c.frames; ++i) {
    auto pic = maketest::Picture(c.width, c.height, i);
    VexaMakePutVideo(h, c.target, c.target * 4, 0, pic.data());
  }
  stop = true;
  flusher.join();
  VexaMakeClose(h, 0);
  EXPECT_GT(flushed.load(), 0u);
  Decoded d = maketest::DecodeFile(out);
  ASSERT_TRUE(d.opened) << d.error;
  ASSERT_EQ(d.frames, 40u);
  // Checks frames 0, 13, 26 and 39 against their source luma.
  for (uint32_t i = 0; i < 40; i += 13)
    EXPECT_EQ(d.y[i], maketest::Split(maketest::Picture(48, 48, i), 48, 48).y);
}

}  // namespace

#ifndef _WIN32
// The compressor's temporary is removed on an interrupt from the moment it
// is made, whoever calls the library: a process ended by a signal right after
// VexaMake returns leaves no OUTPUT.tmp, and a temporary the compressor put
// in place is no longer removed.
TEST(CompressorInterrupt, ATemporaryIsRemovedOnAnInterruptFromItsMaking) {
  // EXPECT_EXIT runs the block in a child process. The child raises the signal only once the
  // temporary exists. Otherwise std::_Exit(3) ends it without the expected signal, so that case
  // fails instead of passing.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    vexatest::TempDir dir;
    const std::string out = dir.File("early.vxa");
    EXPECT_EXIT(
        {
          Start(out, Clip{});
          if (std::filesystem::exists(out + ".tmp")) raise(sig);
          std::_Exit(3);  // no temporary made: not what is tested
        },
        testing::KilledBySignal(sig), "");
    // After the child is killed, the temporary it made is gone.
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
  }
  vexatest::TempDir dir;
  const std::string out = dir.File("whole.vxa");
  // A finished encode leaves no temporary of its own. The child then creates OUTPUT.tmp by
  // renaming the output, and that file must outlive the SIGTERM.
  ASSERT_GT(Encode(out, Clip{}), 0u);
  EXPECT_EXIT(
      {
        std::rename(out.c_str(), (out + ".tmp").c_str());
        raise(SIGTERM);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(std::filesystem::exists(out + ".tmp"));
}
#endif
