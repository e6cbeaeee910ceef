// The command-line host end to end: a generated clip with two sound tracks
// encoded by vexahost (through the encoder library's exports), played back by
// our decoder frame by frame, and decoded again by vexahost itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "make_fixture.h"
#include "run_program.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#endif

namespace {

int Host(const std::vector<std::string>& args, std::string* output = nullptr) {
  return maketest::RunProgram(maketest::HostPath(), args, output);
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

constexpr uint32_t kW = 72, kH = 40, kFrames = 24;

// A picture with smooth gradients and a moving bright square, as I420.
struct I420 {
  std::vector<uint8_t> y, u, v;
};
I420 Frame(uint32_t t) {
  I420 f;
  f.y.resize(kW * kH);
  f.u.resize(kW * kH / 4);
  f.v.resize(kW * kH / 4);
  for (uint32_t r = 0; r < kH; ++r)
    for (uint32_t x = 0; x < kW; ++x) {
      const bool square = x >= 10 + t && x < 26 + t && r >= 8 && r < 24;
      f.y[r * kW + x] = static_cast<uint8_t>(square ? 220 : 40 + x * 2 + r);
    }
  for (uint32_t r = 0; r < kH / 2; ++r)
    for (uint32_t x = 0; x < kW / 2; ++x) {
      f.u[r * kW / 2 + x] = static_cast<uint8_t>(110 + x);
      f.v[r * kW / 2 + x] = static_cast<uint8_t>(150 - r);
    }
  return f;
}

// A Y4M clip of `frames` pictures; colour is the header's C tag ("" for none).
std::vector<uint8_t> Y4m(uint32_t frames = kFrames, const std::string& colour = "C420jpeg") {
  std::string header =
      "YUV4MPEG2 W" + std::to_string(kW) + " H" + std::to_string(kH) + " F24:1 Ip A1:1";
  if (!colour.empty()) header += " " + colour;
  std::vector<uint8_t> f(header.begin(), header.end());
  f.push_back('\n');
  for (uint32_t t = 0; t < frames; ++t) {
    I420 p = Frame(t);
    const char* marker = "FRAME\n";
    f.insert(f.end(), marker, marker + 6);
    f.insert(f.end(), p.y.begin(), p.y.end());
    f.insert(f.end(), p.u.begin(), p.u.end());
    f.insert(f.end(), p.v.begin(), p.v.end());
  }
  return f;
}
constexpr size_t kY4mFrameBytes = 6 + kW * kH * 3 / 2;

void WriteY4m(const std::string& name, const std::vector<uint8_t>& bytes = Y4m()) {
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
}

void WriteWav(const std::string& name, const maketest::Sine& s, uint32_t frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * s.channels);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = s.Sample(i);
  std::vector<uint8_t> file(44);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
  std::memcpy(&file[0], "RIFF", 4);
  std::memcpy(&file[8], "WAVEfmt ", 8);
  put32(16, 16);
  const uint16_t fmt[2] = {1, static_cast<uint16_t>(s.channels)};
  std::memcpy(&file[20], fmt, 4);
  put32(24, s.rate);
  put32(28, s.rate * s.channels * 2);
  const uint16_t align[2] = {static_cast<uint16_t>(s.channels * 2), 16};
  std::memcpy(&file[32], align, 4);
  std::memcpy(&file[36], "data", 4);
  put32(40, static_cast<uint32_t>(pcm.size() * 2));
  put32(4, static_cast<uint32_t>(36 + pcm.size() * 2));
  file.insert(file.end(), reinterpret_cast<uint8_t*>(pcm.data()),
              reinterpret_cast<uint8_t*>(pcm.data()) + pcm.size() * 2);
  ASSERT_TRUE(vexatest::WriteFileBytes(name, file.data(), file.size()));
}

double MidSnr(const std::vector<int16_t>& got, const maketest::Sine& s) {
  double signal = 0, noise = 0;
  const size_t step = s.channels;
  for (size_t i = 0; i + step <= got.size(); i += step) {
    double want = 0, have = 0;
    for (size_t c = 0; c < step; ++c) {
      want += s.Sample(i + c) / double(step);
      have += got[i + c] / double(step);
    }
    signal += want * want;
    noise += (have - want) * (have - want);
  }
  return noise == 0 ? 99 : 10 * std::log10(signal / noise);
}

TEST(VexaHost, EncodesAClipWithTwoTracksThatOurDecoderPlays) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), out = dir.File("clip.vxa");
  WriteY4m(clip);
  maketest::Sine mono, stereo;
  mono.rate = 22050;
  stereo.rate = 44100;
  stereo.channels = 2;
  stereo.hz = 1000;
  WriteWav(dir.File("a.wav"), mono, 22050);
  WriteWav(dir.File("b.wav"), stereo, 44100);
  ASSERT_EQ(Host({"encode", clip, out, "--kbps", "600", "--key", "12", "--workers", "2", "--wav",
                  dir.File("a.wav"), "--track-id", "3", "--wav", dir.File("b.wav"), "--track-id",
                  "5", "--compression", "100"}),
            0);
  maketest::Decoded d = maketest::DecodeFile(out);
  ASSERT_TRUE(d.opened) << d.error;
  ASSERT_EQ(d.frames, kFrames);
  ASSERT_EQ(d.y.size(), kFrames);
  for (uint32_t t = 0; t < kFrames; ++t) {
    I420 src = Frame(t);
    EXPECT_GT(maketest::Psnr(d.y[t], src.y), 30.0) << "frame " << t;
    EXPECT_GT(maketest::Psnr(d.cb[t], src.u), 30.0) << "frame " << t;
    EXPECT_GT(maketest::Psnr(d.cr[t], src.v), 30.0) << "frame " << t;
  }
  ASSERT_EQ(d.trackIds, (std::vector<uint32_t>{3, 5}));
  EXPECT_EQ(d.sound[0].size(), 22050u);  // one second at 24 frames per second
  EXPECT_EQ(d.sound[1].size(), 88200u);
  EXPECT_GT(MidSnr(d.sound[0], mono), 15.0);
  EXPECT_GT(MidSnr(d.sound[1], stereo), 15.0);

  // vexahost decode writes the same pictures and sound.
  const std::string y4m = dir.File("back.y4m"), prefix = dir.File("track");
  ASSERT_EQ(Host({"decode", out, "--y4m", y4m, "--wav-prefix", prefix}), 0);
  const std::vector<uint8_t> back = maketest::ReadFile(y4m);
  const size_t header = std::string(back.begin(), back.begin() + 64).find('\n') + 1;
  const size_t frameBytes = 6 + kW * kH * 3 / 2;
  ASSERT_EQ(back.size(), header + kFrames * frameBytes);
  for (uint32_t t = 0; t < kFrames; ++t) {
    const uint8_t* p = &back[header + t * frameBytes + 6];
    ASSERT_EQ(std::vector<uint8_t>(p, p + kW * kH), d.y[t]) << t;
    ASSERT_EQ(std::vector<uint8_t>(p + kW * kH, p + kW * kH * 5 / 4), d.cb[t]) << t;
  }
  const std::vector<uint8_t> wav = maketest::ReadFile(prefix + "5.wav");
  ASSERT_EQ(wav.size(), 44 + d.sound[1].size() * 2);
  EXPECT_EQ(std::memcmp(&wav[44], d.sound[1].data(), d.sound[1].size() * 2), 0);
}

// A top-down 32-bit BMP file of a kW x kH BGRA picture, and its name in the
// folder "bmp" of dir.
std::vector<uint8_t> Bmp(const std::vector<uint8_t>& bgra) {
  std::vector<uint8_t> bmp(54, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, kW);
  put32(22, static_cast<uint32_t>(-static_cast<int32_t>(kH)));  // top-down rows
  bmp[26] = 1;
  bmp[28] = 32;
  bmp.insert(bmp.end(), bgra.begin(), bgra.end());
  return bmp;
}
std::string BmpName(const vexatest::TempDir& dir, uint32_t t) {
  std::filesystem::create_directory(dir.File("bmp"));
  char name[32];
  std::snprintf(name, sizeof name, "bmp/f%03u.bmp", t);
  return dir.File(name);
}

TEST(VexaHost, SameBytesForOneAndEightWorkersAndForEveryInputKind) {
  vexatest::TempDir dir;
  // The same pictures as raw BGRA and as a folder of 32-bit BMP files.
  std::vector<uint8_t> raw;
  std::filesystem::create_directory(dir.File("bmp"));
  for (uint32_t t = 0; t < 10; ++t) {
    std::vector<uint8_t> p = maketest::Picture(kW, kH, t);
    for (size_t i = 3; i < p.size(); i += 4) p[i] = 255;
    raw.insert(raw.end(), p.begin(), p.end());
    const std::vector<uint8_t> bmp = Bmp(p);
    ASSERT_TRUE(vexatest::WriteFileBytes(BmpName(dir, t), bmp.data(), bmp.size()));
  }
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("clip.bgra"), raw.data(), raw.size()));
  const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
  ASSERT_EQ(Host({"encode", dir.File("clip.bgra"), dir.File("one.vxa"), "--size", size, "--fps",
                  "25", "--bytes-per-frame", "900", "--workers", "1"}),
            0);
  ASSERT_EQ(Host({"encode", dir.File("clip.bgra"), dir.File("eight.vxa"), "--size", size, "--fps",
                  "25/1", "--bytes-per-frame", "900", "--workers", "8"}),
            0);
  ASSERT_EQ(Host({"encode", dir.File("bmp"), dir.File("bmp.vxa"), "--fps", "25",
                  "--bytes-per-frame", "900", "--workers", "3"}),
            0);
  const std::vector<uint8_t> one = maketest::ReadFile(dir.File("one.vxa"));
  ASSERT_GT(one.size(), 1000u);
  EXPECT_TRUE(one == maketest::ReadFile(dir.File("eight.vxa")));
  EXPECT_TRUE(one == maketest::ReadFile(dir.File("bmp.vxa")));
}

// A photograph-like BGRA clip in integer arithmetic only (the same pixels on
// every build): smooth value noise that pans, fine grain, a moving two-colour
// checkerboard, a flat patch, stripes, and an alpha plane with a moving disc.
// 184x120 leaves an odd block column and an odd block row outside the areas.
constexpr uint32_t kHashW = 184, kHashH = 120, kHashFrames = 12;

uint32_t Mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352du;
  v ^= v >> 15;
  v *= 0x846ca68bu;
  return v ^ (v >> 16);
}

// Value noise on a lattice of 16 pixels, bilinear between lattice values.
uint32_t Smooth(uint32_t x, uint32_t y, uint32_t seed) {
  const uint32_t gx = x / 16, gy = y / 16, fx = x % 16, fy = y % 16;
  auto at = [&](uint32_t i, uint32_t j) { return Mix(i * 7919u + j * 104729u + seed) & 255; };
  const uint32_t top = at(gx, gy) * (16 - fx) + at(gx + 1, gy) * fx;
  const uint32_t bottom = at(gx, gy + 1) * (16 - fx) + at(gx + 1, gy + 1) * fx;
  return (top * (16 - fy) + bottom * fy) / 256;
}

std::vector<uint8_t> HashClip() {
  std::vector<uint8_t> clip;
  for (uint32_t t = 0; t < kHashFrames; ++t)
    for (uint32_t y = 0; y < kHashH; ++y)
      for (uint32_t x = 0; x < kHashW; ++x) {
        const uint32_t grain = Mix(x + 1000 * y + 1000003 * t) % 7;
        const uint32_t u = x + 3 * t, v = y + t;  // the pan
        uint32_t c[3];
        for (uint32_t k = 0; k < 3; ++k) c[k] = Smooth(u, v, 17 * k + 1) * 3 / 4 + grain + 20;
        const uint32_t sx = 20 + 4 * t, sy = 30 + 2 * t;
        if (x >= sx && x < sx + 32 && y >= sy && y < sy + 24)
          c[0] = c[1] = c[2] = ((x - sx) / 4 + (y - sy) / 4) % 2 ? 230 : 35;
        else if (x >= 130 && y >= 80 && y < 112)
          c[0] = 70, c[1] = 140, c[2] = 200;
        else if (x >= 100 && x < 124 && y < 40)
          c[1] = (x / 3) % 2 ? 200 : 60;
        const int32_t dx = static_cast<int32_t>(x) - 90 - 5 * static_cast<int32_t>(t);
        const int32_t dy = static_cast<int32_t>(y) - 60;
        const uint32_t d2 = static_cast<uint32_t>(dx * dx + dy * dy);
        const uint32_t alpha = d2 < 400 ? 255 : d2 < 900 ? 255 - (d2 - 400) / 2 : (x * 5 + y) & 63;
        clip.insert(clip.end(), {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]),
                                 static_cast<uint8_t>(c[2]), static_cast<uint8_t>(alpha)});
      }
  return clip;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The whole compressor (look-ahead rate control, every plane kind, key and
// inter frames) writes these bytes whatever its worker count and build.
TEST(VexaHost, FixedClipHashForEveryWorkerCount) {
  vexatest::TempDir dir;
  const std::vector<uint8_t> clip = HashClip();
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("hash.bgra"), clip.data(), clip.size()));
  const std::string size = std::to_string(kHashW) + "x" + std::to_string(kHashH);
  struct Case {
    const char* what;
    std::vector<std::string> options;
    uint64_t hash;
  };
  const Case cases[] = {
      {"colour and alpha",
       {"--alpha", "--kbps", "160", "--key", "5", "--lookahead", "4"},
       0x1d8af904bf9a289bull},
      {"gray, generous", {"--gray", "--kbps", "900", "--key", "0"}, 0x8afe14eb88f73a1full},
  };
  for (const Case& c : cases)
    for (const char* workers : {"1", "2", "8", "32"}) {
      const std::string out = dir.File(std::string("w") + workers + ".vxa");
      std::vector<std::string> args = {
          "encode", dir.File("hash.bgra"), out,    "--size", size, "--fps",
          "25",     "--workers",           workers};
      args.insert(args.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(Host(args), 0) << c.what;
      EXPECT_EQ(Fnv1a(maketest::ReadFile(out)), c.hash)
          << c.what << ", " << workers << " workers: 0x" << std::hex
          << Fnv1a(maketest::ReadFile(out));
    }
}

TEST(VexaHost, RefusesBadCommandLinesAndKeepsThePreviousOutput) {
  vexatest::TempDir dir;
  const std::string out = dir.File("keep.vxa");
  ASSERT_TRUE(vexatest::WriteFileBytes(out, "previous", 8));
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("tiny.bgra"), "0123456789abcdef", 16));
  const std::vector<std::vector<std::string>> cases = {
      {"encode", dir.File("tiny.bgra"), out},                                  // no size
      {"encode", dir.File("tiny.bgra"), out, "--size", "0x0", "--fps", "25"},  // absurd size
      {"encode", dir.File("tiny.bgra"), out, "--size", "2x2", "--fps", "0"},
      {"encode", dir.File("tiny.bgra"), out, "--size", "2x2", "--fps", "25", "--kbps", "0"},
      {"encode", dir.File("missing.y4m"), out},
      {"encode", dir.File("tiny.bgra"), out, "--size", "2x2", "--fps", "25", "--wav",
       dir.File("none.wav")},
      {"encode", dir.File("tiny.bgra"), out, "--size", "2x2", "--fps", "25", "--track-id", "1"},
      {"encode", dir.File("tiny.bgra"), out, "--size", "2x2", "--fps", "25", "--workers", "33"},
      {"encode", dir.File("tiny.bgra"), out, "--size", "2x2", "--fps", "25", "--lookahead", "0"},
      {"encode", dir.File("tiny.bgra"), out, "--size", "2x2", "--fps", "25", "--lookahead", "1"},
      {"encode", dir.File("tiny.bgra"), out, "--size", "2x2", "--fps", "25", "--lookahead", "65"},
      {"decode", dir.File("tiny.bgra"), "--i420", dir.File("x.yuv")},
      {"frobnicate"},
  };
  for (const auto& args : cases) {
    EXPECT_NE(Host(args), 0) << args[0] << " " << (args.size() > 3 ? args[3] : "");
    EXPECT_EQ(maketest::ReadFile(out).size(), 8u);
  }
  EXPECT_EQ(Host({"encode", dir.File("tiny.bgra"), dir.File("two.vxa"), "--size", "2x2", "--fps",
                  "25", "--lookahead", "2"}),
            0);
  // The help says how steep the sound levels are, and the default.
  std::string help;
  EXPECT_EQ(Host({"--help"}, &help), 0);
  EXPECT_TRUE(Has(help, "steep") && Has(help, "0-10") && Has(help, "default 0")) << help;
}

// Words that make no command: what is wrong first, then the usage, exit code
// 2, on every command. An option without its value is named alone. Nothing is
// read, so the files need not exist.
TEST(VexaHost, NamesWhatIsWrongBeforeTheUsage) {
  const struct {
    std::vector<std::string> args;
    std::string first;
    bool usage;
  } cases[] = {
      {{}, "no command: give encode, decode or mix", true},
      {{"frobnicate", "a.vxa"}, "unknown command frobnicate", true},
      {{"encode", "a.y4m", "b.vxa", "--bogus"}, "unknown option --bogus", true},
      {{"encode"}, "encode takes INPUT and OUTPUT.vxa: none was given", true},
      {{"encode", "a.y4m"}, "encode takes INPUT and OUTPUT.vxa: only a.y4m was given", true},
      {{"encode", "a.y4m", "b.vxa", "c.vxa"},
       "encode takes INPUT and OUTPUT.vxa: c.vxa is one name too many",
       true},
      {{"decode", "a.vxa", "--bogus", "--y4m", "o.y4m"}, "unknown option --bogus", true},
      {{"decode", "--y4m", "o.y4m"}, "decode takes one INPUT.vxa: none was given", true},
      {{"decode", "a.vxa", "b.vxa", "--y4m", "o.y4m"},
       "decode takes one INPUT.vxa: b.vxa is one name too many",
       true},
      {{"decode", "a.vxa", "--y4m", "o.y4m", "--i420", "o.yuv"},
       "decode writes one picture file: give either --y4m or --i420",
       true},
      {{"decode", "a.vxa", "--y4m"}, "--y4m takes a file", false},
      {{"decode", "a.vxa", "--i420"}, "--i420 takes a file", false},
      {{"decode", "a.vxa", "--wav-prefix"}, "--wav-prefix takes a prefix", false},
      {{"mix", "a.vxa", "b.vxa", "--wav", "t.wav", "--bogus"}, "unknown option --bogus", true},
      {{"mix", "a.vxa", "--wav", "t.wav"},
       "mix takes INPUT.vxa and OUTPUT.vxa: only a.vxa was given",
       true},
  };
  for (const auto& c : cases) {
    std::string said;
    EXPECT_EQ(Host(c.args, &said), 2) << c.first;
    std::string first = said.substr(0, said.find('\n'));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    EXPECT_EQ(first, "vexahost: " + c.first) << said;
    EXPECT_EQ(Has(said, "usage:") && Has(said, "vexahost decode INPUT.vxa"), c.usage) << said;
  }
}

// mix: a track added to a video-only file, then removed again; the pictures
// stay as they were.
TEST(VexaHost, MixAddsAndRemovesTracks) {
  vexatest::TempDir dir;
  WriteY4m(dir.File("clip.y4m"));
  maketest::Sine tone;
  WriteWav(dir.File("tone.wav"), tone, 22050);
  ASSERT_EQ(Host({"encode", dir.File("clip.y4m"), dir.File("video.vxa")}), 0);
  ASSERT_EQ(Host({"mix", dir.File("video.vxa"), dir.File("sound.vxa"), "--wav",
                  dir.File("tone.wav"), "--track-id", "3", "--delay", "1"}),
            0);
  maketest::Decoded video = maketest::DecodeFile(dir.File("video.vxa"));
  maketest::Decoded sound = maketest::DecodeFile(dir.File("sound.vxa"));
  ASSERT_TRUE(sound.opened) << sound.error;
  EXPECT_EQ(sound.trackIds, std::vector<uint32_t>{3});
  EXPECT_EQ(sound.y, video.y);
  ASSERT_EQ(Host({"mix", dir.File("sound.vxa"), dir.File("again.vxa"), "--remove", "3"}), 0);
  EXPECT_EQ(maketest::ReadFile(dir.File("again.vxa")), maketest::ReadFile(dir.File("video.vxa")));
  EXPECT_NE(Host({"mix", dir.File("sound.vxa"), dir.File("x.vxa")}), 0);  // nothing to do
  EXPECT_NE(Host({"mix", dir.File("clip.y4m"), dir.File("x.vxa"), "--remove", "1"}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.vxa")));
}

uint32_t FileWord(const std::string& name, size_t at) {
  return maketest::Word(maketest::ReadFile(name), at);
}

size_t Y4mHeaderBytes(const std::vector<uint8_t>& y4m) {
  return static_cast<size_t>(std::find(y4m.begin(), y4m.end(), '\n') - y4m.begin()) + 1;
}

TEST(VexaHost, GrayAndAlphaAddTheirOptions) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), out = dir.File("out.vxa");
  WriteY4m(clip, Y4m(3));
  struct Case {
    std::vector<std::string> options;
    uint32_t headerFlags;
  } cases[] = {{{}, 0},
               {{"--gray"}, 0x20000},
               {{"--alpha"}, 0x100000},
               {{"--gray", "--alpha"}, 0x120000},
               {{"--alpha", "--gray"}, 0x120000}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"encode", clip, out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Host(args), 0);
    EXPECT_EQ(FileWord(out, 36), c.headerFlags) << c.options.size();
  }
}

TEST(VexaHost, ReadsOnlyEightBit420Y4mAndNamesWhatItRefuses) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), out = dir.File("out.vxa");
  const struct {
    const char* colour;
    bool read;
  } cases[] = {{"", true},      {"C420jpeg", true}, {"C420paldv", true}, {"C420mpeg2", true},
               {"C420", true},  {"C420p10", false}, {"C420p12", false},  {"C444", false},
               {"C422", false}, {"Cmono", false}};
  for (const auto& c : cases) {
    WriteY4m(clip, Y4m(2, c.colour));
    std::filesystem::remove(out);
    std::string said;
    const int code = Host({"encode", clip, out}, &said);
    if (c.read) {
      EXPECT_EQ(code, 0) << c.colour << ": " << said;
      EXPECT_TRUE(std::filesystem::exists(out)) << c.colour;
    } else {
      EXPECT_EQ(code, 1) << c.colour;  // an input it cannot read: a failure
      EXPECT_TRUE(Has(said, c.colour)) << said;
      EXPECT_FALSE(std::filesystem::exists(out)) << c.colour;
    }
  }
}

// A broken input ends the movie where it breaks, whatever its kind (a frame
// that does not read, or a file cut inside its last picture): the run fails
// and says how many frames the file holds, and the file holds them.
TEST(VexaHost, AFailedInputReadFailsTheEncodeAndKeepsTheFramesBefore) {
  vexatest::TempDir dir;
  std::vector<uint8_t> y4m = Y4m(10);
  y4m[Y4mHeaderBytes(y4m) + 3 * kY4mFrameBytes] = 'X';  // frame 4's marker
  WriteY4m(dir.File("marker.y4m"), y4m);
  y4m = Y4m(5);
  y4m.resize(y4m.size() - 100);  // inside its last picture
  WriteY4m(dir.File("cut.y4m"), y4m);
  std::vector<uint8_t> raw;
  for (uint32_t t = 0; t < 4; ++t) {
    const std::vector<uint8_t> p = maketest::Picture(kW, kH, t);
    raw.insert(raw.end(), p.begin(), p.end());
  }
  raw.resize(raw.size() - 1);
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("cut.bgra"), raw.data(), raw.size()));
  std::filesystem::create_directory(dir.File("cutbmp"));
  for (uint32_t t = 0; t < 5; ++t) {
    std::vector<uint8_t> bmp = Bmp(maketest::Picture(kW, kH, t));
    const std::vector<uint8_t> whole = bmp;
    if (t == 2) bmp.resize(40);  // the third picture is broken
    ASSERT_TRUE(vexatest::WriteFileBytes(BmpName(dir, t), bmp.data(), bmp.size()));
    char name[32];
    std::snprintf(name, sizeof name, "cutbmp/f%03u.bmp", t);
    const size_t size = t == 4 ? whole.size() - 7 : whole.size();  // the last one is cut
    ASSERT_TRUE(vexatest::WriteFileBytes(dir.File(name), whole.data(), size));
  }
  const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
  const struct {
    std::string input;
    uint32_t kept;
    std::vector<std::string> more;
  } cases[] = {{dir.File("marker.y4m"), 3, {}},
               {dir.File("cut.y4m"), 4, {}},
               {dir.File("cut.bgra"), 3, {"--size", size}},
               {dir.File("bmp"), 2, {}},
               {dir.File("cutbmp"), 4, {}}};
  for (const auto& c : cases) {
    const std::string out = dir.File("out.vxa");
    std::string said;
    std::vector<std::string> args = {"encode", c.input, out, "--fps", "24"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(Host(args, &said), 1) << said;
    EXPECT_TRUE(Has(said, "frame " + std::to_string(c.kept + 1))) << said;
    EXPECT_TRUE(Has(said, "holds the " + std::to_string(c.kept) + " frames")) << said;
    maketest::Decoded d = maketest::DecodeFile(out);
    ASSERT_TRUE(d.opened) << d.error;
    EXPECT_EQ(d.frames, c.kept);
  }
}

// An output that is an input is refused, whatever its spelling, and nothing
// is written.
TEST(VexaHost, NoOutputIsOneOfItsInputs) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa"),
                    wav = dir.File("a.wav");
  WriteY4m(clip, Y4m(4));
  maketest::Sine tone;
  WriteWav(wav, tone, 22050);
  ASSERT_EQ(Host({"encode", clip, movie, "--wav", wav, "--track-id", "3"}), 0);
  std::filesystem::create_directory(dir.File("sub"));
  const std::string tmpInput = dir.File("made.vxa.tmp");
  WriteY4m(tmpInput, Y4m(4));
  std::error_code ec;
  std::filesystem::create_hard_link(clip, dir.File("link.y4m"), ec);
  std::vector<std::vector<std::string>> cases = {
      {"encode", clip, clip},
      {"encode", clip, dir.path() + "/sub/../clip.y4m"},
      {"encode", clip, movie, "--wav", movie},
      {"encode", clip, wav, "--wav", wav},
      {"encode", tmpInput, dir.File("made.vxa")},  // written as made.vxa.tmp
      {"decode", movie, "--y4m", movie},
      {"decode", movie, "--i420", dir.path() + "/./movie.vxa"},
      {"decode", movie, "--y4m", dir.File("t3.wav"), "--wav-prefix", dir.File("t")},
      {"mix", movie, wav, "--wav", wav},
      {"mix", dir.File("made.vxa.tmp"), dir.File("made.vxa"), "--remove", "3"},
  };
  if (!ec) cases.push_back({"encode", clip, dir.File("link.y4m")});
  const std::vector<uint8_t> clipBytes = maketest::ReadFile(clip),
                             movieBytes = maketest::ReadFile(movie),
                             wavBytes = maketest::ReadFile(wav);
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
    std::string said;
    EXPECT_EQ(Host(args, &said), 2) << args[0] << " " << args[2];
    EXPECT_TRUE(Has(said, "input") || Has(said, "same file")) << said;
    EXPECT_EQ(maketest::ReadFile(clip), clipBytes);
    EXPECT_EQ(maketest::ReadFile(movie), movieBytes);
    EXPECT_EQ(maketest::ReadFile(wav), wavBytes);
    EXPECT_FALSE(std::filesystem::exists(dir.File("t3.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.y4m")));
  }
  // mix reads its whole input before it replaces its output: in place is fine.
  ASSERT_EQ(Host({"mix", movie, movie, "--remove", "3"}), 0);
  maketest::Decoded d = maketest::DecodeFile(movie);
  ASSERT_TRUE(d.opened) << d.error;
  EXPECT_EQ(d.frames, 4u);
  EXPECT_TRUE(d.trackIds.empty());
}

TEST(VexaHost, MissingFolderOrAFolderAsOutputIsRefusedAtOnce) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa");
  WriteY4m(clip, Y4m(4));
  ASSERT_EQ(Host({"encode", clip, movie}), 0);
  std::filesystem::create_directory(dir.File("sub"));
  const std::string missing = dir.File("none");
  const struct {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {{"encode", clip, missing + "/out.vxa"}, missing},
      {{"encode", clip, dir.File("sub")}, dir.File("sub")},
      {{"decode", movie, "--y4m", missing + "/out.y4m"}, missing},
      {{"decode", movie, "--i420", dir.File("sub")}, dir.File("sub")},
      {{"mix", movie, missing + "/out.vxa", "--remove", "1"}, missing},
      {{"mix", movie, dir.File("sub"), "--remove", "1"}, dir.File("sub")},
  };
  for (const auto& c : cases) {
    std::string said;
    EXPECT_EQ(Host(c.args, &said), 2) << c.args[0] << " " << c.named;
    EXPECT_TRUE(Has(said, c.named)) << said;
    EXPECT_FALSE(std::filesystem::exists(dir.File("sub.tmp")));
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

TEST(VexaHost, EveryTrackHasItsOwnIdAndItsOwnFile) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), a = dir.File("a.wav"), out = dir.File("out.vxa");
  WriteY4m(clip, Y4m(4));
  maketest::Sine tone;
  WriteWav(a, tone, 22050);
  const std::vector<std::vector<std::string>> refused = {
      {"encode", clip, out, "--wav", a, "--track-id", "3", "--wav", a, "--track-id", "3"},
      {"encode", clip, out, "--wav", a, "--track-id", "1", "--wav",
       a},  // the second's default id is 1
      {"mix", clip, out, "--wav", a, "--track-id", "2", "--remove", "2"},
  };
  for (const auto& args : refused) {
    std::string said;
    EXPECT_EQ(Host(args, &said), 2) << said;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // A file that has two tracks of one id (the library takes them): decode
  // writes each into a file of its own.
  maketest::Sine low, high;
  high.hz = 1500;
  const VexaTrackDescriptor tracks[2] = {maketest::Track(&low, 3), maketest::Track(&high, 3)};
  VexaCompressor* h = VexaMake(out.c_str(), 16 * 4, 16, 16, 6, 0, 0, 6, 1, 2, tracks, 4, nullptr);
  ASSERT_NE(h, nullptr);
  for (uint32_t i = 0; i < 6; ++i)
    VexaMakePutVideo(h, 500, 2000, 0, maketest::Picture(16, 16, i).data());
  ASSERT_GT(VexaMakeClose(h, 0), 0u);
  std::string said;
  ASSERT_EQ(Host({"decode", out, "--wav-prefix", dir.File("t")}, &said), 0) << said;
  const maketest::Decoded d = maketest::DecodeFile(out);
  const std::vector<uint8_t> first = maketest::ReadFile(dir.File("t3.wav")),
                             second = maketest::ReadFile(dir.File("t3-1.wav"));
  ASSERT_EQ(first.size(), 44 + d.sound[0].size() * 2);
  ASSERT_EQ(second.size(), 44 + d.sound[1].size() * 2);
  EXPECT_EQ(std::memcmp(&first[44], d.sound[0].data(), d.sound[0].size() * 2), 0);
  EXPECT_EQ(std::memcmp(&second[44], d.sound[1].data(), d.sound[1].size() * 2), 0);
}

// An input that is missing or cannot be read is a failure (1) for every
// command, named in the line; a wrong command line is a refusal (2).
TEST(VexaHost, AMissingInputFailsWithOneAndIsNamed) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa"),
                    none = dir.File("none.y4m"), noMovie = dir.File("none.vxa"),
                    noWav = dir.File("none.wav");
  WriteY4m(clip, Y4m(2));
  ASSERT_EQ(Host({"encode", clip, movie}), 0);
  const struct {
    std::vector<std::string> args;
    int code;
    std::string named;
  } cases[] = {
      {{"encode", none, dir.File("a.vxa")}, 1, none},
      {{"encode", clip, dir.File("a.vxa"), "--wav", noWav}, 1, noWav},
      {{"decode", noMovie, "--y4m", dir.File("a.y4m")}, 1, noMovie},
      {{"mix", noMovie, dir.File("a.vxa"), "--remove", "1"}, 1, noMovie},
      {{"mix", movie, dir.File("a.vxa"), "--wav", noWav}, 1, noWav},
      {{"encode", clip}, 2, "encode takes"},
      {{"decode", movie, "--frobnicate"}, 2, "--frobnicate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::string said;
    EXPECT_EQ(Host(c.args, &said), c.code) << said;
    EXPECT_TRUE(Has(said, c.named)) << said;
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.vxa")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.y4m")));
  }
}

// "-" as the picture output is the standard output: the same bytes as a
// decode to a file, and no file named "-".
TEST(VexaHost, DecodeToTheStandardOutput) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa"),
                    y4m = dir.File("out.y4m");
  WriteY4m(clip, Y4m(3));
  ASSERT_EQ(Host({"encode", clip, movie}), 0);
  ASSERT_EQ(Host({"decode", movie, "--y4m", y4m}), 0);
  const std::vector<uint8_t> want = maketest::ReadFile(y4m);
  ASSERT_FALSE(want.empty());
  std::string said;
  ASSERT_EQ(Host({"decode", movie, "--y4m", "-"}, &said), 0) << said.substr(0, 200);
  // Standard output and standard error come together here: the pictures
  // are one run of bytes in it.
  const std::string bytes(want.begin(), want.end());
  EXPECT_NE(said.find(bytes), std::string::npos) << said.size() << " bytes said";
  EXPECT_FALSE(std::filesystem::exists("-"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("-")));
}

TEST(VexaHost, DecodeSaysWhatItNeedsAndWhatItWrote) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa"),
                    y4m = dir.File("out.y4m");
  WriteY4m(clip);
  ASSERT_EQ(Host({"encode", clip, movie}), 0);
  std::string said;
  EXPECT_EQ(Host({"decode", movie}, &said), 2);
  EXPECT_TRUE(Has(said, "--y4m") && Has(said, "--wav-prefix")) << said;

  // A cut movie: the frames before the cut, and how many they are.
  std::vector<uint8_t> bytes = maketest::ReadFile(movie);
  bytes.resize(bytes.size() * 2 / 3);
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("cut.vxa"), bytes.data(), bytes.size()));
  EXPECT_EQ(Host({"decode", dir.File("cut.vxa"), "--y4m", y4m}, &said), 1);
  const std::vector<uint8_t> back = maketest::ReadFile(y4m);
  const size_t written = (back.size() - Y4mHeaderBytes(back)) / kY4mFrameBytes;
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, kFrames);
  EXPECT_TRUE(Has(
      said, std::to_string(written) + " of " + std::to_string(kFrames) + " frames were written"))
      << said;

  // A gray movie whose header says width 0 holds no picture: no file.
  ASSERT_EQ(Host({"encode", clip, movie, "--gray"}), 0);
  bytes = maketest::ReadFile(movie);
  const uint32_t zero = 0;
  std::memcpy(&bytes[20], &zero, 4);
  ASSERT_TRUE(vexatest::WriteFileBytes(dir.File("empty.vxa"), bytes.data(), bytes.size()));
  std::filesystem::remove(y4m);
  EXPECT_EQ(Host({"decode", dir.File("empty.vxa"), "--y4m", y4m}, &said), 1);
  EXPECT_TRUE(Has(said, "holds no picture")) << said;
  EXPECT_FALSE(std::filesystem::exists(y4m));
}

// Devices, pipes and links are written under their own names, never through
// a temporary beside them: on Windows the device NUL takes the stream;
// elsewhere standard output as /dev/stdout (here a pipe) and a FIFO get the
// stream and stay what they are, and a link to a file writes the file it
// names and stays a link.
TEST(VexaHost, DecodeWritesDevicesPipesAndLinksUnderTheirOwnNames) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa");
  WriteY4m(clip, Y4m(6));
  ASSERT_EQ(Host({"encode", clip, movie}), 0);
  std::string said;
  ASSERT_EQ(Host({"decode", movie, "--y4m", dir.File("whole.y4m")}, &said), 0) << said;
  const std::vector<uint8_t> whole = maketest::ReadFile(dir.File("whole.y4m"));
  ASSERT_GT(whole.size(), 6 * kY4mFrameBytes);
#ifdef _WIN32
  EXPECT_EQ(Host({"decode", movie, "--y4m", "NUL"}, &said), 0) << said;
  EXPECT_EQ(said, "");
#else
  const std::string fifo = dir.File("pipe.y4m"), link = dir.File("link.y4m"),
                    target = dir.File("target.y4m");

  EXPECT_EQ(Host({"decode", movie, "--y4m", "/dev/stdout"}, &said), 0);
  EXPECT_TRUE(said == std::string(whole.begin(), whole.end())) << said.size() << " bytes";

  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> got;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    uint8_t buffer[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
      got.insert(got.end(), buffer, buffer + n);
    if (fd >= 0) close(fd);
  });
  const int code = Host({"decode", movie, "--y4m", fifo}, &said);
  // A host that never opened the FIFO must not leave the reader waiting.
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) close(writer);
  reader.join();
  EXPECT_EQ(code, 0) << said;
  EXPECT_EQ(got, whole);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  WriteY4m(target, Y4m(1));
  std::filesystem::create_symlink(target, link);
  EXPECT_EQ(Host({"decode", movie, "--y4m", link}, &said), 0) << said;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(maketest::ReadFile(target), whole);
  for (const std::string& name : {fifo, link})
    EXPECT_FALSE(std::filesystem::exists(name + ".tmp")) << name;
#endif
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A decode's temporary is a new file of its own: a user's file or a link that
// has the name an earlier version used (OUTPUT.tmp) is neither opened nor
// followed, and the replaced output keeps the mode its user gave it.
TEST(VexaHost, DecodeReplacesAnOutputThroughATemporaryOfItsOwn) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa"),
                    out = dir.File("out.y4m"), planted = dir.File("out.y4m.tmp");
  WriteY4m(clip, Y4m(3));
  ASSERT_EQ(Host({"encode", clip, movie}), 0);
  std::string said;
  ASSERT_EQ(Host({"decode", movie, "--y4m", dir.File("whole.y4m")}, &said), 0) << said;
  const std::vector<uint8_t> whole = maketest::ReadFile(dir.File("whole.y4m"));
  const std::string mine = "a file of the user's own\n";
  WriteY4m(planted, std::vector<uint8_t>(mine.begin(), mine.end()));
  WriteY4m(out, Y4m(1));
  EXPECT_EQ(Host({"decode", movie, "--y4m", out}, &said), 0) << said;
  EXPECT_EQ(maketest::ReadFile(out), whole);
  EXPECT_EQ(maketest::ReadFile(planted), std::vector<uint8_t>(mine.begin(), mine.end()));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"clip.y4m", "movie.vxa", "out.y4m",
                                                         "out.y4m.tmp", "whole.y4m"}));
#ifndef _WIN32
  // A link planted in the temporary's old place leads nowhere the decode goes.
  const std::string victim = dir.File("victim.txt");
  WriteY4m(victim, std::vector<uint8_t>(mine.begin(), mine.end()));
  std::filesystem::remove(planted);
  std::filesystem::create_symlink(victim, planted);
  WriteY4m(out, Y4m(1));
  ASSERT_EQ(chmod(out.c_str(), 0600), 0);
  EXPECT_EQ(Host({"decode", movie, "--y4m", out}, &said), 0) << said;
  EXPECT_EQ(maketest::ReadFile(out), whole);
  EXPECT_FALSE(std::filesystem::is_symlink(out));
  EXPECT_EQ(maketest::ReadFile(victim), std::vector<uint8_t>(mine.begin(), mine.end()));
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << (st.st_mode & 0777);
  // A new output gets the mode any new file gets.
  const mode_t mask = umask(022);
  umask(mask);
  ASSERT_EQ(Host({"decode", movie, "--y4m", dir.File("new.y4m")}, &said), 0) << said;
  ASSERT_EQ(stat(dir.File("new.y4m").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << std::oct << (st.st_mode & 0777);
#endif
}

#ifndef _WIN32
// The encoder library writes OUTPUT.tmp, as its callers know it: a link
// planted under that name is neither followed nor removed by the encode and
// the mix alike; the next free name is used and said.
TEST(VexaHost, EncodeAndMixNeitherFollowNorRemoveALinkPlantedAsTheirTemporary) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa"),
                    victim = dir.File("victim.txt"), planted = dir.File("movie.vxa.tmp");
  WriteY4m(clip, Y4m(3));
  const std::string mine = "a file of the user's own\n";
  const std::vector<uint8_t> victimBytes(mine.begin(), mine.end());
  WriteY4m(victim, victimBytes);
  maketest::Sine tone;
  WriteWav(dir.File("a.wav"), tone, 3);
  const std::vector<std::vector<std::string>> runs = {
      {"encode", clip, movie},
      {"mix", movie, movie, "--wav", dir.File("a.wav"), "--track-id", "4"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    std::filesystem::create_symlink(victim, planted);
    std::string said;
    EXPECT_EQ(Host(args, &said), 0) << said;
    EXPECT_EQ(maketest::ReadFile(victim), victimBytes);
    EXPECT_FALSE(std::filesystem::is_symlink(movie));
    // Not this run's: it stays, and the movie was written as movie.vxa.1.tmp.
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    EXPECT_NE(said.find("movie.vxa.1.tmp"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir.File("movie.vxa.1.tmp")));
    maketest::Decoded d = maketest::DecodeFile(movie);
    ASSERT_TRUE(d.opened) << d.error;
    EXPECT_EQ(d.frames, 3u);
    std::filesystem::remove(planted);
  }
}
#endif

// An output its user may not write is refused, as writing it in place would
// be, and keeps its bytes: the decode does not replace it through a rename.
TEST(VexaHost, DecodeRefusesAWriteProtectedOutput) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa"),
                    out = dir.File("out.y4m");
  WriteY4m(clip, Y4m(2));
  ASSERT_EQ(Host({"encode", clip, movie}), 0);
  WriteY4m(out, Y4m(1));
  const std::vector<uint8_t> before = maketest::ReadFile(out);
  std::filesystem::permissions(out, std::filesystem::perms::owner_read |
                                        std::filesystem::perms::group_read |
                                        std::filesystem::perms::others_read);
  std::vector<std::string> args = {"decode", movie, "--y4m", out};
  std::string program = maketest::HostPath();
#ifndef _WIN32
  if (geteuid() == 0) {
    // Root may write any file: the decode runs as nobody, in a folder anyone
    // may write, over a file of root's.
    const char* setpriv = "/usr/bin/setpriv";
    if (access(setpriv, X_OK) != 0) {
      std::filesystem::permissions(out, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
      GTEST_SKIP() << "run as root, who may write any file, and no setpriv to run as another user";
    }
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = setpriv;
  }
#endif
  std::string said;
  EXPECT_EQ(maketest::RunProgram(program, args, &said), 1) << said;
  EXPECT_TRUE(Has(said, "cannot write " + out)) << said;
  EXPECT_EQ(maketest::ReadFile(out), before);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"clip.y4m", "movie.vxa", "out.y4m"}));
  std::filesystem::permissions(out, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

// Two outputs that are one file are refused by the options that name them.
TEST(VexaHost, DecodeNamesTheOptionsOfTwoOutputsThatAreOneFile) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa"),
                    wav = dir.File("a.wav");
  WriteY4m(clip, Y4m(2));
  maketest::Sine tone;
  WriteWav(wav, tone, 2);
  ASSERT_EQ(Host({"encode", clip, movie, "--wav", wav, "--track-id", "3"}), 0);
  std::string said;
  EXPECT_EQ(
      Host({"decode", movie, "--y4m", dir.File("x3.wav"), "--wav-prefix", dir.File("x")}, &said),
      2);
  EXPECT_TRUE(Has(said, "--y4m " + dir.File("x3.wav") + " and --wav-prefix " + dir.File("x") +
                            " (track 0's sound, " + dir.File("x3.wav") + ") are the same file"))
      << said;
  EXPECT_FALSE(Has(said, ".tmp")) << said;
}

#ifndef _WIN32
// A decode ended by SIGTERM or SIGINT removes its temporaries and ends by the
// signal. The decode is held where it opens its WAV output, a FIFO nobody
// reads, after the pictures' temporary was made.
TEST(VexaHost, AnInterruptedDecodeRemovesItsTemporaries) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa"),
                    wav = dir.File("a.wav");
  WriteY4m(clip, Y4m(2));
  maketest::Sine tone;
  WriteWav(wav, tone, 2);
  ASSERT_EQ(Host({"encode", clip, movie, "--wav", wav, "--track-id", "3"}), 0);
  const std::string sounds = dir.path() + "/sound";
  std::filesystem::create_directory(sounds);
  ASSERT_EQ(mkfifo((sounds + "/s3.wav").c_str(), 0600), 0);
  const std::string host = maketest::HostPath();
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    const std::string out = dir.File("out.y4m");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl(host.c_str(), host.c_str(), "decode", movie.c_str(), "--y4m", out.c_str(),
            "--wav-prefix", (sounds + "/s").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Held: the pictures' temporary made, and the host waiting in the open of
    // the FIFO (its system call, read twice, is the open).
    auto held = [&] {
      bool made = false;
      for (const std::string& n : Names(dir.path())) made = made || n.rfind("out.y4m.", 0) == 0;
      std::ifstream call("/proc/" + std::to_string(child) + "/syscall");
      long number = -1;
      call >> number;
      return made && number == SYS_openat;
    };
    bool waiting = false;
    for (int i = 0; i < 2000 && !waiting; ++i) {
      waiting = held() && (usleep(50000), held());
      if (!waiting) usleep(10000);
    }
    EXPECT_TRUE(waiting);
    kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::string>{"a.wav", "clip.y4m", "movie.vxa", "sound"}));
  }
}
#endif

// What the host leaves out or adds without changing what it writes, it says
// in one warning line; a cut input says where it ends in its failure line.
TEST(VexaHost, WarnsOfWhatItLeavesOutOrAdds) {
  vexatest::TempDir dir;
  const std::string clip = dir.File("clip.y4m"), movie = dir.File("movie.vxa"),
                    wav = dir.File("half.wav");
  std::vector<uint8_t> y4m = Y4m(5);
  y4m.resize(y4m.size() - 100);  // the last frame is cut
  WriteY4m(clip, y4m);
  maketest::Sine tone;
  WriteWav(wav, tone, 22050 / 8);  // 0.125 s for 4 frames at 24 per second
  std::string said;
  // The cut input keeps its whole frames and fails the run, as every input
  // that breaks part-way does.
  ASSERT_EQ(Host({"encode", clip, movie, "--wav", wav}, &said), 1) << said;
  auto warnings = [&] {
    size_t n = 0;
    for (size_t at = 0; (at = said.find("warning:", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(warnings(), 1u) << said;
  EXPECT_TRUE(Has(said, "holds the 4 frames before it")) << said;
  EXPECT_TRUE(Has(said, "0.04 s of silence")) << said;  // 1/6 s of video, 0.125 s of sound
  maketest::Decoded d = maketest::DecodeFile(movie);
  EXPECT_EQ(d.frames, 4u);

  ASSERT_EQ(Host({"mix", movie, dir.File("same.vxa"), "--remove", "9"}, &said), 0) << said;
  EXPECT_EQ(warnings(), 1u) << said;
  EXPECT_TRUE(Has(said, "--remove 9")) << said;
  EXPECT_EQ(maketest::ReadFile(dir.File("same.vxa")), maketest::ReadFile(movie));
}

}  // namespace
