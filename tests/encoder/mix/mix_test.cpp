// The sound-track re-muxer over files made by our compressor: added,
// replaced and removed tracks, the pictures and untouched packets copied
// byte for byte, delays, rates, magics, and malformed or missing inputs.
#include "encoder/mix/mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "decoder/container/vexa_file_format.h"
#include "encoder/make/file_writer.h"
#include "encoder/mix/mix_input.h"
#include "make_fixture.h"
#include "temp_dir.h"

namespace {

using maketest::Sine;
using maketest::Word;

constexpr uint32_t kW = 48, kH = 32, kFrames = 15, kNum = 15, kDen = 1;  // one second

struct Recording {
  maketest::Progress progress;
  Recording() { maketest::g_progress = &progress; }
  ~Recording() { maketest::g_progress = nullptr; }
};

// A clip from our compressor with the given tracks.
std::string Make(const vexatest::TempDir& dir, const char* name,
                 std::vector<VexaTrackDescriptor> tracks) {
  const std::string out = dir.File(name);
  VexaCompressor* h =
      VexaMake(out.c_str(), kW * 4, kW, kH, kFrames, 5, 0, kNum, kDen, uint32_t(tracks.size()),
               tracks.empty() ? nullptr : tracks.data(), 4, nullptr);
  EXPECT_NE(h, nullptr);
  for (uint32_t i = 0; i < kFrames; ++i) {
    auto pic = maketest::Picture(kW, kH, i);
    VexaMakePutVideo(h, 1500, 6000, 0, pic.data());
  }
  EXPECT_GT(VexaMakeClose(h, 0), 0u);
  return out;
}

// The clip without sound, made once for the whole program.
const std::string& SilentClip() {
  static vexatest::TempDir dir;
  static const std::string clip = Make(dir, "silent.vxa", {});
  return clip;
}

uint32_t Mix(const std::string& in, const std::string& out, std::vector<VexaTrackDescriptor>& d,
             int32_t delay = 0, uint32_t num = 0, uint32_t den = 0, uint32_t offset = 0) {
  return VexaMix(in.c_str(), out.c_str(), offset, num, den, delay, uint32_t(d.size()), d.data(),
                 maketest::RecordProgress);
}

// A frame of a file cut into its packets (one per track) and plane data.
struct Frame {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> planes;
};
Frame Cut(const std::vector<uint8_t>& f, uint32_t i) {
  const uint32_t tracks = Word(f, 40);
  const uint32_t index = 44 + 12 * tracks;
  uint32_t at = Word(f, index + 4 * i) & ~1u;
  const uint32_t end = Word(f, index + 4 * i + 4) & ~1u;
  Frame fr;
  for (uint32_t t = 0; t < tracks; ++t) {
    const uint32_t l = Word(f, at);
    fr.packets.emplace_back(f.begin() + at, f.begin() + at + 4 + l);
    at += 4 + l;
  }
  fr.planes.assign(f.begin() + at, f.begin() + end);
  return fr;
}

double Snr(const std::vector<int16_t>& got, const Sine& s, size_t skip = 0) {
  double signal = 0, noise = 0;
  for (size_t i = skip; i < got.size(); ++i) {
    const double want = s.Sample(i - skip);
    signal += want * want;
    noise += (got[i] - want) * (got[i] - want);
  }
  return noise == 0 ? 99 : 10 * std::log10(signal / noise);
}

TEST(VexaMix, AddingTwoTracksKeepsThePicturesFrameForFrame) {
  vexatest::TempDir dir;
  Recording rec;
  const std::string& in = SilentClip();
  const std::vector<uint8_t> before = maketest::ReadFile(in);
  Sine a, b;
  b.rate = 44100, b.channels = 2, b.hz = 1000;
  std::vector<VexaTrackDescriptor> d = {maketest::Track(&a, 5), maketest::Track(&b, 9, 100)};
  const std::string out = dir.File("mixed.vxa");
  const uint32_t size = Mix(in, out, d);
  ASSERT_TRUE(rec.progress.errors.empty()) << rec.progress.errors[0];
  const std::vector<uint8_t> f = maketest::ReadFile(out);
  ASSERT_EQ(size, f.size());
  EXPECT_EQ(maketest::ReadFile(in), before);  // the input is never written
  EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
  EXPECT_EQ(d[0].rate, 0u);  // descriptors used are marked
  EXPECT_EQ(d[1].rate, 0u);
  EXPECT_EQ(Word(f, 40), 2u);
  EXPECT_EQ(Word(f, 4), f.size() - 8);
  for (uint32_t i = 0; i < kFrames; ++i) ASSERT_EQ(Cut(f, i).planes, Cut(before, i).planes) << i;

  maketest::Decoded src = maketest::DecodeFile(in), got = maketest::DecodeFile(out);
  ASSERT_TRUE(got.opened) << got.error;
  EXPECT_EQ(got.trackIds, (std::vector<uint32_t>{5, 9}));
  ASSERT_EQ(got.y.size(), kFrames);
  EXPECT_EQ(got.y, src.y);
  EXPECT_EQ(got.cr, src.cr);
  EXPECT_EQ(got.cb, src.cb);
  ASSERT_EQ(got.sound.size(), 2u);
  EXPECT_EQ(got.sound[0].size(), 22050u);  // one second of mono
  EXPECT_EQ(got.sound[1].size(), 88200u);
  EXPECT_GT(Snr(got.sound[0], a), 15.0);
}

TEST(VexaMix, ReplaceRemoveAndAddInOneCall) {
  vexatest::TempDir dir;
  Recording rec;
  Sine one, two, three;
  three.hz = 300;
  const std::string in = Make(dir, "two.vxa", {maketest::Track(&one, 1), maketest::Track(&two, 2)});
  const std::vector<uint8_t> before = maketest::ReadFile(in);

  // Replacing track 2 keeps its slot; track 1's packets and the planes are
  // copied byte for byte.
  Sine fresh;
  fresh.hz = 700;
  std::vector<VexaTrackDescriptor> d = {maketest::Track(&fresh, 2)};
  const std::string replaced = dir.File("replaced.vxa");
  ASSERT_GT(Mix(in, replaced, d), 0u);
  std::vector<uint8_t> f = maketest::ReadFile(replaced);
  EXPECT_EQ(Word(f, 40), 2u);
  for (uint32_t i = 0; i < kFrames; ++i) {
    Frame x = Cut(f, i), y = Cut(before, i);
    ASSERT_EQ(x.packets[0], y.packets[0]) << i;
    ASSERT_EQ(x.planes, y.planes) << i;
  }
  maketest::Decoded got = maketest::DecodeFile(replaced);
  ASSERT_TRUE(got.opened) << got.error;
  EXPECT_EQ(got.trackIds, (std::vector<uint32_t>{1, 2}));
  EXPECT_GT(Snr(got.sound[1], fresh), 15.0);

  // Remove 1, add 3: the other input track, then the new one.
  std::vector<VexaTrackDescriptor> e = {maketest::Track(&one, 1), maketest::Track(&three, 3)};
  e[0].reader = nullptr;
  const std::string mixed = dir.File("mixed.vxa");
  ASSERT_GT(Mix(in, mixed, e), 0u);
  f = maketest::ReadFile(mixed);
  EXPECT_EQ(Word(f, 40), 2u);
  got = maketest::DecodeFile(mixed);
  ASSERT_TRUE(got.opened) << got.error;
  EXPECT_EQ(got.trackIds, (std::vector<uint32_t>{2, 3}));
  for (uint32_t i = 0; i < kFrames; ++i) ASSERT_EQ(Cut(f, i).planes, Cut(before, i).planes) << i;
  EXPECT_GT(Snr(got.sound[1], three), 15.0);
  EXPECT_TRUE(rec.progress.errors.empty());
}

TEST(VexaMix, NothingToChangeCopiesTheFileAndKeepsItsMagicAndRate) {
  vexatest::TempDir dir;
  Recording rec;
  Sine one;
  const std::string in = Make(dir, "one.vxa", {maketest::Track(&one, 1)});
  // An older magic stays as it was.
  std::vector<uint8_t> bytes = maketest::ReadFile(in);
  std::memcpy(bytes.data(), "VXAg", 4);
  const std::string old = dir.File("old.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(old, bytes.data(), bytes.size()));
  std::vector<VexaTrackDescriptor> d = {maketest::Track(&one, 77)};
  d[0].reader = nullptr;  // no such track, no reader: ignored
  const std::string out = dir.File("same.vxa");
  ASSERT_EQ(Mix(old, out, d), bytes.size());
  EXPECT_EQ(maketest::ReadFile(out), bytes);
  // A new rate replaces the header's; 0 in either word keeps it.
  d[0].rate = 1;
  ASSERT_GT(Mix(old, out, d, 0, 25, 2), 0u);
  std::vector<uint8_t> f = maketest::ReadFile(out);
  EXPECT_EQ(Word(f, 28), 25u);
  EXPECT_EQ(Word(f, 32), 2u);
  ASSERT_GT(Mix(old, out, d, 0, 25, 0), 0u);
  EXPECT_EQ(maketest::ReadFile(out), bytes);
  // A movie inside a larger file, found by its offset.
  std::vector<uint8_t> wrapped(1000 + bytes.size(), 0x5A);
  std::copy(bytes.begin(), bytes.end(), wrapped.begin() + 1000);
  const std::string inside = dir.File("inside.bin");
  ASSERT_TRUE(vexatest::WriteFileBytes(inside, wrapped.data(), wrapped.size()));
  ASSERT_EQ(Mix(inside, out, d, 0, 0, 0, 1000), bytes.size())
      << (rec.progress.errors.empty() ? "" : rec.progress.errors[0]);
  EXPECT_EQ(maketest::ReadFile(out), bytes);
  EXPECT_TRUE(rec.progress.errors.empty());
}

TEST(VexaMix, DelayGivesLeadingSilence) {
  struct Case {
    int32_t delay;
    uint32_t bytes;  // at 22050 Hz mono, 15 frames per second
  } cases[] = {{0, 0}, {1, 0}, {2, 2940}, {4, 8820}, {-500, 22048}, {-1, 44}};
  uint64_t asked = 0;  // what the track's frames take in all, silence included
  for (const Case& c : cases) {
    vexatest::TempDir dir;
    Recording rec;
    const std::string& in = SilentClip();
    Sine s;
    std::vector<VexaTrackDescriptor> d = {maketest::Track(&s, 4)};
    const std::string out = dir.File("delayed.vxa");
    ASSERT_GT(Mix(in, out, d, c.delay), 0u);
    maketest::Decoded got = maketest::DecodeFile(out);
    ASSERT_TRUE(got.opened);
    ASSERT_EQ(got.sound.size(), 1u);
    // The reader is asked only for what follows the silence.
    if (!asked) asked = s.produced * 2;
    EXPECT_EQ(s.produced * 2 + c.bytes, asked) << c.delay;
    EXPECT_GT(Snr(got.sound[0], s, c.bytes / 2), 15.0) << c.delay;
  }
}

// A track added to a movie of two seconds a frame still covers all of it.
TEST(VexaMix, SlowMovieGetsItsWholeSound) {
  vexatest::TempDir dir;
  Recording rec;
  const std::string in = dir.File("slow.vxa"), out = dir.File("mixed.vxa");
  VexaCompressor* h = VexaMake(in.c_str(), kW * 4, kW, kH, 6, 0, 0, 1, 2, 0, nullptr, 4, nullptr);
  ASSERT_NE(h, nullptr);
  for (uint32_t i = 0; i < 6; ++i)
    VexaMakePutVideo(h, 1500, 6000, 0, maketest::Picture(kW, kH, i).data());
  ASSERT_GT(VexaMakeClose(h, 0), 0u);
  Sine s;
  std::vector<VexaTrackDescriptor> d = {maketest::Track(&s, 4)};
  ASSERT_GT(Mix(in, out, d), 0u);
  maketest::Decoded got = maketest::DecodeFile(out);
  ASSERT_TRUE(got.opened) << got.error;
  ASSERT_EQ(got.sound.size(), 1u);
  EXPECT_EQ(got.sound[0].size(), 22050u * 12);  // 12 s of mono
  EXPECT_GT(Snr(got.sound[0], s), 15.0);
}

// The 4 GB limit's text names the frame the movie would end before.
TEST(VexaMix, SizeLimitSaysWhereTheMovieEnds) {
  vexatest::TempDir dir;
  Recording rec;
  const std::string& in = SilentClip();  // made under the usual limit
  VexaMakeFileLayer small = VexaMakeFiles();
  small.sizeLimit = 200;  // less than the fixed area and the first frame
  VexaMakeSetFileLayer(&small);
  Sine s;
  std::vector<VexaTrackDescriptor> d = {maketest::Track(&s, 4)};
  EXPECT_EQ(Mix(in, dir.File("out.vxa"), d), 0u);
  VexaMakeSetFileLayer(nullptr);
  char text[160];
  std::snprintf(text, sizeof text, kVexaMakeTextSizeLimit, 1u);
  EXPECT_EQ(rec.progress.errors, std::vector<std::string>{text});
  EXPECT_EQ(std::string(text).find('%'), std::string::npos);
}

TEST(VexaMix, InterposedReaderGivesSilenceThenTheHostsSound) {
  Sine s;
  VexaMakeTrack t{};
  t.outerReader = maketest::ReadSine;
  t.outerUserData = &s;
  t.silence = 10;
  int16_t buffer[8];
  std::memset(buffer, 0x77, sizeof buffer);
  EXPECT_EQ(VexaMixReadAudio(nullptr, &t, buffer, 16), 16);
  EXPECT_EQ(t.silence, 0u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buffer[i], 0);
  EXPECT_EQ(buffer[5], s.Sample(0));
  // A reader that claims more than asked counts for what was asked.
  s.mode = Sine::kOverfill;
  EXPECT_EQ(VexaMixReadAudio(nullptr, &t, buffer, 16), 16);
  s.mode = Sine::kFail;
  EXPECT_EQ(VexaMixReadAudio(nullptr, &t, buffer, 16), 0);
}

TEST(VexaMix, CancelLeavesTheOutputAsItWas) {
  vexatest::TempDir dir;
  Recording rec;
  const std::string& in = SilentClip();
  const std::string out = dir.File("out.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(out, "old", 3));
  Sine s;
  std::vector<VexaTrackDescriptor> d = {maketest::Track(&s, 4)};
  struct Cancel {
    static int32_t VEXA_WINAPI At3(int32_t kind, void* record, const char*) {
      return kind == 1 && static_cast<VexaMixProgress*>(record)->frame == 3;
    }
  };
  EXPECT_EQ(VexaMix(in.c_str(), out.c_str(), 0, 0, 0, 0, 1, d.data(), Cancel::At3), 0u);
  EXPECT_EQ(maketest::ReadFile(out), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

TEST(VexaMix, BadInputsFailWithTheirTextAndLeaveNoFile) {
  vexatest::TempDir dir;
  Sine one;
  const std::string good = Make(dir, "good.vxa", {maketest::Track(&one, 1)});
  const std::vector<uint8_t> bytes = maketest::ReadFile(good);
  const uint32_t index = 44 + 12;
  auto with = [&](auto change) {
    std::vector<uint8_t> b = bytes;
    change(b);
    return b;
  };
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* text;
  } cases[] = {
      {"not a movie", std::vector<uint8_t>(100, 'x'), kVexaMixTextNotVexa},
      {"short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), kVexaMixTextNotVexa},
      {"no frames", with([&](auto& b) { put(b, 8, 0); }), kVexaTextNoFrames},
      {"index too short", with([&](auto& b) { put(b, 16, 3); }), kVexaTextCorruptHeader},
      {"rate 0", with([&](auto& b) { put(b, 28, 0); }), kVexaTextCorruptHeader},
      {"tracks", with([&](auto& b) { put(b, 40, 300); }), kVexaTextCorruptHeader},
      {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.end() - 50), kVexaTextBadFrameSizes},
      // The file holds less than its largest frame: a cut file, no corrupt header.
      {"cut before its largest frame",
       std::vector<uint8_t>(bytes.begin(), bytes.begin() + index + 4 * (Word(bytes, 16) + 1) + 16),
       kVexaTextBadFrameSizes},
      {"index falls", with([&](auto& b) { put(b, index + 8, Word(b, index + 4)); }),
       kVexaTextBadFrameSizes},
      {"frame beyond largest", with([&](auto& b) { put(b, 12, 8); }), kVexaTextBadFrameSizes},
      {"largest decoded past every packet", with([&](auto& b) { put(b, 44, 0xFFFFFFF8u); }),
       kVexaTextCorruptHeader},
      {"largest frame beyond the file", with([&](auto& b) {
         put(b, 12, uint32_t(b.size()) + 100), put(b, 4, uint32_t(b.size()) + 100);
       }),
       kVexaTextCorruptHeader},
      {"frame in the fixed area", with([&](auto& b) { put(b, index, 44); }),
       kVexaTextBadFrameSizes},
      {"packet past its frame", with([&](auto& b) { put(b, Word(b, index) & ~1u, 0x7FFFFFFF); }),
       kVexaMixTextBadPacket},
  };
  for (const Case& c : cases) {
    Recording rec;
    const std::string in = dir.File("bad.vxa"), out = dir.File("out.vxa");
    ASSERT_TRUE(vexatest::WriteFileBytes(in, c.file.data(), c.file.size()));
    std::vector<VexaTrackDescriptor> d = {maketest::Track(&one, 8)};
    EXPECT_EQ(Mix(in, out, d), 0u) << c.name;
    ASSERT_EQ(rec.progress.errors.size(), 1u) << c.name;
    EXPECT_EQ(rec.progress.errors[0], c.text) << c.name;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp")) << c.name;
    EXPECT_EQ(maketest::ReadFile(in), c.file) << c.name;
  }
  Recording rec;
  std::vector<VexaTrackDescriptor> d = {maketest::Track(&one, 8)};
  EXPECT_EQ(Mix(dir.File("absent.vxa"), dir.File("out.vxa"), d), 0u);
  EXPECT_EQ(rec.progress.errors, std::vector<std::string>({kVexaMixTextOpen}));
  d.clear();
  EXPECT_EQ(Mix(good, dir.File("out.vxa"), d), 0u);  // nothing asked: nothing done
}

// A frame of 0 bytes (two index words that differ only in the key mark)
// repeats the picture before it: the mix copies it as a frame of 0 bytes and
// the new track's sound for it goes with the next frame, so the track keeps
// its whole length.
TEST(VexaMix, AFrameOfNoBytesIsCopiedAsOne) {
  vexatest::TempDir dir;
  const std::vector<uint8_t> clip = maketest::ReadFile(SilentClip());
  const uint32_t index = 44;
  // A frame before a key frame: its words then still rise.
  uint32_t empty = 1;
  while (empty + 1 < kFrames &&
         !(!(Word(clip, index + 4 * empty) & 1) && (Word(clip, index + 4 * empty + 4) & 1)))
    ++empty;
  ASSERT_LT(empty + 1, kFrames) << "no frame before a key frame";
  const uint32_t start = Word(clip, index + 4 * empty) & ~1u;
  const uint32_t bytes = (Word(clip, index + 4 * empty + 4) & ~1u) - start;
  std::vector<uint8_t> b = clip;
  b.erase(b.begin() + start, b.begin() + start + bytes);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  for (uint32_t i = empty + 1; i <= kFrames; ++i)
    put(index + 4 * i, Word(b, index + 4 * i) - bytes);
  put(4, uint32_t(b.size()) - 8);
  const std::string in = dir.File("empty_frame.vxa"), out = dir.File("out.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(in, b.data(), b.size()));
  const maketest::Decoded src = maketest::DecodeFile(in);
  ASSERT_TRUE(src.opened) << src.error;
  ASSERT_EQ(src.y.size(), kFrames);
  EXPECT_EQ(src.y[empty], src.y[empty - 1]);

  Recording rec;
  Sine a;
  std::vector<VexaTrackDescriptor> d = {maketest::Track(&a, 5)};
  ASSERT_GT(Mix(in, out, d), 0u);
  EXPECT_TRUE(rec.progress.errors.empty()) << rec.progress.errors[0];
  const std::vector<uint8_t> f = maketest::ReadFile(out);
  EXPECT_EQ(Word(f, 44 + 12 + 4 * empty) & ~1u, Word(f, 44 + 12 + 4 * empty + 4) & ~1u);
  for (uint32_t i = 0; i < kFrames; ++i) {
    if (i == empty) continue;
    EXPECT_EQ(Cut(f, i).planes, Cut(b, i).planes) << i;
  }
  const maketest::Decoded got = maketest::DecodeFile(out);
  ASSERT_TRUE(got.opened) << got.error;
  EXPECT_EQ(got.y, src.y);
  EXPECT_EQ(got.cr, src.cr);
  ASSERT_EQ(got.sound.size(), 1u);
  EXPECT_EQ(got.sound[0].size(), 22050u);  // one second of mono
}

// Random damage to the frames' bytes: every mix either fails cleanly or
// makes a file that the decoder opens (run under the sanitizers).
TEST(VexaMix, DamagedFramesNeverOverrun) {
  vexatest::TempDir dir;
  Sine one, two;
  const std::string good =
      Make(dir, "good.vxa", {maketest::Track(&one, 1), maketest::Track(&two, 2)});
  const std::vector<uint8_t> bytes = maketest::ReadFile(good);
  const uint32_t first = Word(bytes, 44 + 24) & ~1u;
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> b = bytes;
    for (int k = 0; k < 6; ++k) {
      const size_t at = first + rng() % (b.size() - first - 4);
      const uint32_t v = rng() % 3 == 0 ? 0xFFFFFFF0u + rng() % 16 : rng();
      std::memcpy(&b[at], &v, 4);
    }
    const std::string in = dir.File("damaged.vxa"), out = dir.File("out.vxa");
    ASSERT_TRUE(vexatest::WriteFileBytes(in, b.data(), b.size()));
    Recording rec;
    Sine fresh;
    std::vector<VexaTrackDescriptor> d = {maketest::Track(&fresh, 2)};
    if (Mix(in, out, d) != 0) {
      EXPECT_TRUE(maketest::DecodeFile(out).opened) << round;
    }
    std::filesystem::remove(out);
  }
}

}  // namespace
